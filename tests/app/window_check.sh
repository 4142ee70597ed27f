#!/usr/bin/env bash
# The program in a real window on a virtual X server, and without one.
#
#   window_check.sh QUELBAR XPROBE CASE
#
# CASE is one of
#   rom-escape      a ROM set named on the command line, classic view: the
#                   picture is the portrait screen scaled by 2 and centred;
#                   Escape ends the run with status 0 and the settings saved
#   rom-close       quelbar.zip in the working directory, nothing named:
#                   closing the window ends the run with status 0, settings saved
#   norom-escape    no ROM set anywhere: the ROM-problem window shows the text
#                   at (6, 6) of a 320 x 240 screen scaled by 3, the way out
#                   at its bottom, and sleeps while nothing happens; Escape:
#                   status 1
#   norom-close     the same, closed by the window manager: status 1
#   norom-long      a named archive with a very long name that does not exist:
#                   the text is wrapped inside the window
#   nosound         no sound device (an audio driver that cannot open): the
#                   game runs and says why on one log line; Escape: status 0
#   nosound-alsa    the same through ALSA on a machine without a sound card
#                   (skipped where there is one): still one log line
#   nodisplay       neither DISPLAY nor WAYLAND_DISPLAY: status 1 at once with
#                   the reason on the standard error, nothing saved
#   nodisplay-asked the same with SDL_VIDEODRIVER=offscreen: the program runs
#                   (without a window) until it is told to end
#   fullscreen      F11 twice on an X server without a window manager: nothing
#                   resizes the window, and the picture stays as it was
#   fullscreen-wm   F11 twice under a small window manager: the picture fills
#                   the screen by the scaling rule, then is as before
#   resize          the window resized from outside, larger and smaller than
#                   the picture: the picture follows the scaling rule, shrunk
#                   when it must be, and is as before at the first size again
#   taps            keys tapped with xdotool, down and up with no delay between
#                   (shorter than a tick): a coin, a start and four shots of
#                   the demo game all count in the statistics
#   timing          two minutes of a scripted demo game with SDL's disk audio
#                   driver and the timing log: after the first five seconds no
#                   silence handed out and nothing trimmed, the ring's fill
#                   near its target (and back there soon after the stand-in
#                   device slips), and no gap in the written sound
# The full-screen and resize cases run both presentation paths (renderer and
# window pixels), which must show the same pixels.
#
# Exits 77 (skipped) when Xvfb (or the window manager) is not installed,
# unless CI=true; and, CI or not, when the machine is too busy to keep real
# time (tests/support/realtime.sh): a busy loop given too little of a core
# before the check, or, after a failure, other work that left the check
# less than a core while it ran. Load is no fault of the program.
set -u

quelbar=$1
probe=$2
case=$3
# shellcheck source=../support/realtime.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/realtime.sh"
# shellcheck source=../support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

skip() {
    if [ "${CI:-}" = true ]; then
        echo "$1 is not installed" >&2
        exit 1
    fi
    echo "$1 is not installed: skipped"
    exit 77
}

needs_x=yes
case "$case" in nodisplay*) needs_x=no && unset DISPLAY WAYLAND_DISPLAY ;; esac
[ "$needs_x" = yes ] && ! command -v Xvfb >/dev/null 2>&1 && skip Xvfb
[ "$case" = fullscreen-wm ] && ! command -v openbox >/dev/null 2>&1 && skip openbox
[ "$case" = taps ] && ! command -v xdotool >/dev/null 2>&1 && skip xdotool
if [ "$case" = nosound-alsa ] && [ -r /proc/asound/cards ] && ! grep -q 'no soundcards' /proc/asound/cards; then
    echo "this machine has a sound card: skipped"
    exit 77
fi

# Two minutes against the clock need nearly the whole machine: on two cores
# the timing case passed with other work taking half a core and failed with
# one busy process beside it. The other cases only need to finish in time.
[ "$case" = timing ] && REALTIME_LEFT=150
if [ "$needs_x" = yes ]; then
    realtime_or_skip "before the check"
    realtime_mark
fi

tmp=$(mktemp -d)
# The timing case's sound file goes to memory where there is some: the disk
# driver stands in for a device by sleeping a fixed time after each write, so
# a write held up by the disk's write-back becomes a lasting slip of its pace.
fast=$tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    fast=$(mktemp -d /dev/shm/quelbar-check.XXXXXX)
fi
wm_pid=""
app_pid=""
# Asks a process to end, and makes it after two seconds.
stop() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 20); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$1" 2>/dev/null
}
watchdog_pid=""
stop_all() {
    [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
    [ -n "$app_pid" ] && stop "$app_pid"
    [ -n "$wm_pid" ] && stop "$wm_pid"
    xvfb_stop
    watchdog_pid="" app_pid="" wm_pid=""
    wait 2>/dev/null
}
cleanup() {
    stop_all
    rm -rf "$tmp" "$fast"
}
trap cleanup EXIT

# ctest counts a check that runs past its TIMEOUT as failed, whatever kept
# it: the check ends itself a little before (QUELBAR_CHECK_DEADLINE seconds,
# set beside the TIMEOUT), through fail below, which tells a machine too
# busy to finish in time from a program that hangs.
if [ -n "${QUELBAR_CHECK_DEADLINE:-}" ]; then
    trap 'fail "the check did not end within $QUELBAR_CHECK_DEADLINE s"' USR1
    (
        sleep "$QUELBAR_CHECK_DEADLINE" &
        nap=$!
        trap 'kill $nap; exit 0' TERM
        wait $nap && kill -USR1 $$
    ) >/dev/null 2>&1 &
    watchdog_pid=$!
fi

fail() {
    echo "FAIL ($case): $*" >&2
    if [ -s "$tmp/stderr" ]; then
        echo "--- program's standard error:" >&2
        cat "$tmp/stderr" >&2
    fi
    # When the machine's other work left the check too little of the
    # processor, the failure tells nothing about the program. The check's
    # own programs are ended first: their time is theirs, and a program that
    # spins still fails.
    if [ "$needs_x" = yes ]; then
        stop_all
        realtime_since_mark_or_skip "during the check, which failed as above"
    fi
    exit 1
}

if [ "$needs_x" = yes ]; then
    xvfb_start "$tmp" || fail "Xvfb did not start"
fi
if [ "$case" = fullscreen-wm ]; then
    # The manager owns the screen once it has set its check window. A busy
    # machine has seen it give up on connecting now and then: try again.
    for _ in 1 2 3; do
        HOME="$tmp" openbox --sm-disable >>"$tmp/wm.log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 50); do
            "$probe" wm 2>/dev/null && break 2
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop "$wm_pid"
        wm_pid=""
    done
    "$probe" wm || { cat "$tmp/wm.log" >&2; fail "the window manager did not start"; }
fi

# The program runs from a folder of its own, so that the places it searches
# for a ROM set (beside itself, the working directory, the home folder) hold
# only what this case puts there.
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/home" "$tmp/config"
cp "$quelbar" "$tmp/bin/quelbar" || fail "cannot copy the program"
args=()
title="Quelbar"
envs=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy)
case "$case" in
    rom-escape | fullscreen | fullscreen-wm | resize)
        "$probe" roms "$tmp/work/set.zip" || fail "cannot write the ROM set"
        args=(-classic set.zip)
        ;;
    rom-close)
        "$probe" roms "$tmp/work/quelbar.zip" || fail "cannot write the ROM set"
        ;;
    nosound)
        "$probe" roms "$tmp/work/set.zip" || fail "cannot write the ROM set"
        args=(-classic set.zip)
        # The disk driver opens its file when the device opens: a folder
        # that does not exist makes a device that cannot open.
        envs=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/none/out.raw")
        ;;
    nosound-alsa)
        "$probe" roms "$tmp/work/set.zip" || fail "cannot write the ROM set"
        args=(-classic set.zip)
        envs=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=alsa)
        ;;
    nodisplay | nodisplay-asked)
        "$probe" roms "$tmp/work/set.zip" || fail "cannot write the ROM set"
        args=(-classic set.zip)
        envs=(SDL_AUDIODRIVER=dummy)
        [ "$case" = nodisplay-asked ] && envs+=(SDL_VIDEODRIVER=offscreen)
        ;;
    norom-escape | norom-close)
        title="Quelbar - ROM problem"
        ;;
    timing)
        demo="$(dirname "$quelbar")/demo/quelbar-demo.zip"
        [ -f "$demo" ] || fail "no demo set at $demo"
        args=(--timing-log "$tmp/timing.log" "$demo")
        envs=(SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$fast/out.raw")
        ;;
    taps)
        demo="$(dirname "$quelbar")/demo/quelbar-demo.zip"
        [ -f "$demo" ] || fail "no demo set at $demo"
        args=("$demo")
        ;;
    norom-long)
        title="Quelbar - ROM problem"
        args=("a-very-long-archive-name-that-does-not-fit-on-any-line-of-the-window-$(printf 'x%.0s' $(seq 80)).zip")
        ;;
    *)
        echo "unknown case $case" >&2
        exit 2
        ;;
esac

start() {
    (cd "$tmp/work" && exec env -u DISPLAY -u WAYLAND_DISPLAY ${DISPLAY:+DISPLAY=$DISPLAY} HOME="$tmp/home" \
        XDG_CONFIG_HOME="$tmp/config" "${envs[@]}" "$@" \
        "$tmp/bin/quelbar" "${args[@]}" >"$tmp/stdout" 2>"$tmp/stderr") &
    app_pid=$!
}

# Waits up to ten seconds for the program to end; sets status.
finish() {
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 10 s"
    wait "$app_pid"
    status=$?
    app_pid=""
}

# Ends the run on one presentation path ($path): the pictures it showed
# (their hashes) must be those the first path showed; Escape ends it with 0.
end_path() {
    [ -z "$first" ] && first=$1
    [ "$1" = "$first" ] || fail "the two presentation paths show different pixels: $first / $1"
    "$probe" key "$title" Escape || fail "cannot send Escape"
    finish
    [ "$status" = 0 ] || fail "$path: exit status $status, want 0"
}

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$2" | head -n1; }

# The first shot of a check that compares pictures over time: once the "F1
# HELP" hint, which covers a strip of the picture for the first four seconds,
# has gone (the portrait picture by 2 in 1278 x 720 is then wholly lit).
settled_shot() {
    local s
    for _ in $(seq 100); do
        s=$("$probe" shot "$title" 10000 2) || return 1
        if [ "$(field ink "$s")" = $((416 * 512)) ]; then
            echo "$s"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# A shot once the picture has the hash $1 again (a toast over it goes after
# two seconds), scaled by $2; the last shot taken and failure after 5 s.
shot_as() {
    local s
    for _ in $(seq 50); do
        s=$("$probe" shot "$title" 10000 "$2") || return 1
        [ "$(field hash "$s")" = "$1" ] && break
        sleep 0.1
    done
    echo "$s"
    [ "$(field hash "$s")" = "$1" ]
}

case "$case" in
    nodisplay)
        start
        finish
        [ "$status" = 1 ] || fail "exit status $status, want 1"
        grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} no display to show the window on' "$tmp/stderr" ||
            fail "the log has no dated line naming the missing display"
        [ -e "$tmp/config/quelbar" ] && fail "files were written: $(ls "$tmp/config/quelbar")"
        echo "$case: ok"
        exit 0
        ;;
    nodisplay-asked)
        start
        sleep 2
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended although the offscreen driver was asked for"
        kill "$app_pid"
        finish
        [ "$status" = 0 ] || fail "exit status $status after the request to end, want 0"
        echo "$case: ok"
        exit 0
        ;;
    fullscreen | fullscreen-wm)
        # Portrait 208 x 256: by 2 in 1278 x 720; by 4 in 1920 x 1080.
        first=""
        for path in renderer surface; do
            start QUELBAR_PRESENT=$path
            before=$(settled_shot) || fail "no window, or no whole picture"
            echo "$case, $path, before: $before"
            [ "$(field box "$before")" = 431,104,416,512 ] || fail "$path: picture at $(field box "$before") before F11"
            "$probe" key "$title" F11 || fail "cannot send F11"
            full=$("$probe" shot "$title" 10000 4) || fail "no window after F11"
            echo "$case, $path, full screen: $full"
            if [ "$case" = fullscreen ]; then
                # Nothing resizes the window: it must say why, and once its
                # toast has gone show what it showed.
                [ "$(field size "$full")" = 1278x720 ] || fail "$path: window size $(field size "$full") after F11"
                grep -q 'full screen: no window manager' "$tmp/stderr" || fail "$path: F11 did not say why nothing happened"
                full=$(shot_as "$(field hash "$before")" 2) || fail "$path: F11 changed the picture: $full"
            else
                [ "$(field size "$full")" = 1920x1080 ] || fail "$path: window size $(field size "$full") in full screen"
                [ "$(field box "$full")" = 544,28,832,1024 ] || fail "$path: picture at $(field box "$full") in full screen"
                [ "$(field blocks "$full")" = yes ] || fail "$path: not scaled by whole pixels in full screen"
            fi
            "$probe" key "$title" F11 || fail "cannot send F11"
            after=$(shot_as "$(field hash "$before")" 2) || fail "no window after the second F11, or another picture: $after"
            echo "$case, $path, back: $after"
            [ "$(field size "$after")" = 1278x720 ] || fail "$path: window size $(field size "$after") back from full screen"
            [ "$(field hash "$after")" = "$(field hash "$before")" ] || fail "$path: the picture differs after F11 twice"
            end_path "$(field hash "$before")"
        done
        echo "$case: ok"
        exit 0
        ;;
    timing)
        start
        "$probe" shot "$title" 10000 >/dev/null || fail "no window"
        "$probe" play "$title" 120 || fail "cannot play"
        "$probe" key "$title" Escape || fail "cannot send Escape"
        finish
        [ "$status" = 0 ] || fail "exit status $status, want 0"
        # The log: after the first 5 s (300 ticks) nothing handed out as
        # silence or trimmed; each second's mean fill within 15 ms (720
        # frames at 48000) of the target, 50 ms (2400) plus the tick just
        # written (800); and the 99.9th percentile of update + draw.
        # The stand-in device slips now and then (a write of its file held
        # up), which moves the fill at once; what the pacing owes then is to
        # bring it back: a second may stray up to 40 ms if the fill is within
        # 15 ms again by the fourth second, at most three times in the run.
        report=$(awk '!/^#/ && $1 >= 300 {
                sil += $6; trim += $7; n++; sum += $5
                if (n % 60 == 0) {
                    m = sum / 60; sum = 0; d = m - 3200; if (d < 0) d = -d; d /= 48
                    if (d > worst) worst = d
                    if (d > 15) { run++; if (run == 1) slips++; if (run > longest) longest = run }
                    else run = 0
                }
                print $2 + $3 > "/dev/stderr"
            }
            END { printf "ticks %d silence %d trimmed %d worst_fill_ms %.1f slips %d longest_s %d\n",
                         n, sil, trim, worst, slips, longest }' \
            "$tmp/timing.log" 2>"$tmp/busy")
        echo "$case: $report"
        # How the ticks were paced, as the log says (under Xvfb the window's
        # own pixels go out at once: the clock).
        grep '^# pacing' "$tmp/timing.log" | sed "s/^# /$case: /"
        p999=$(sort -n "$tmp/busy" | awk '{v[NR] = $1} END {i = int(NR * 0.999); if (i < 1) i = 1; print v[i]}')
        echo "$case: update + draw, 99.9th percentile: $p999 us"
        # The host's part of the latency, for the record: how long input
        # waited for its tick, and from a tick's start to its picture shown.
        for col in 9:"input waited for its tick" 10:"tick start to picture presented"; do
            figures=$(awk -v c="${col%%:*}" '!/^#/ && $c >= 0 { print $c }' "$tmp/timing.log" | sort -n |
                awk '{ v[NR] = $1 } END { if (NR == 0) { print "none"; exit }
                      p = int(NR * 0.99); if (p < 1) p = 1
                      printf "median %d us, 99th percentile %d us, over %d ticks\n", v[int((NR + 1) / 2)], v[p], NR }')
            echo "$case: ${col#*:}: $figures"
        done
        read -r _ ticks _ silence _ trimmed _ worst _ slips _ longest <<<"$report"
        [ "$ticks" -ge 6000 ] || fail "only $ticks ticks logged after the first five seconds"
        [ "$silence" = 0 ] || fail "$silence frames of silence handed out"
        [ "$trimmed" = 0 ] || fail "$trimmed frames trimmed"
        why=""
        if ! awk -v w="$worst" 'BEGIN { exit !(w <= 40) }'; then
            why="the fill strayed $worst ms from its target"
        elif [ "$slips" -gt 3 ]; then
            why="the fill strayed more than 15 ms from its target $slips times"
        elif [ "$longest" -gt 3 ]; then
            why="the fill stayed more than 15 ms from its target for $longest seconds"
        fi
        if [ -n "$why" ]; then
            echo "each second: last tick, mean fill, rate"
            awk '!/^#/ && $1 >= 300 { n++; s += $5; if (n % 60 == 0) { printf "%d %.0f %s\n", $1, s / 60, $8; s = 0 } }' \
                "$tmp/timing.log"
            fail "$why"
        fi
        "$probe" gaps "$fast/out.raw" 5 || fail "gaps in the sound"
        echo "$case: ok"
        exit 0
        ;;
    taps)
        start
        "$probe" shot "$title" 10000 >/dev/null || fail "no window"
        wid=$(xdotool search --name "^$title\$" | head -n1)
        [ -n "$wid" ] || fail "xdotool cannot find the window"
        xdotool windowfocus --sync "$wid" || fail "cannot focus the window"
        # Down and up in one go: over long before the next tick takes the input.
        tap() { xdotool keydown --delay 0 "$1" keyup --delay 0 "$1" || fail "cannot tap $1"; }
        sleep 0.5
        tap 5
        sleep 1
        tap 1
        sleep 3  # the demo game begins
        for _ in 1 2 3 4; do
            tap z
            sleep 0.4
        done
        "$probe" key "$title" Escape || fail "cannot send Escape"
        finish
        [ "$status" = 0 ] || fail "exit status $status, want 0"
        stats="$tmp/config/quelbar/stats.json"
        [ -f "$stats" ] || fail "no statistics written: the tapped coin and start began no game"
        count() { sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p" "$stats"; }
        echo "$case: games $(count Games), shots $(count Shots)"
        [ "$(count Games)" = 1 ] || fail "the tapped coin and start began $(count Games) games, want 1"
        [ "$(count Shots)" = 4 ] || fail "four tapped shots counted as $(count Shots)"
        echo "$case: ok"
        exit 0
        ;;
    resize)
        # Portrait 208 x 256 by the scaling rule: by 2 in 800 x 600, by 3 in
        # 1000 x 880, shrunk by 200/256 in 300 x 200. The window stays inside
        # the screen, where the probe can see all of it.
        steps=("800 600 2 192,44,416,512" "300 200 0 68,0,163,200" "1000 880 3 188,56,624,768")
        first=""
        for path in renderer surface; do
            start QUELBAR_PRESENT=$path
            before=$(settled_shot) || fail "no window, or no whole picture"
            hashes=$(field hash "$before")
            for step in "${steps[@]}"; do
                read -r w h block want <<<"$step"
                "$probe" resize "$title" "$w" "$h" || fail "cannot resize the window"
                got=$("$probe" shot "$title" 10000 "$block") || fail "no window at ${w}x$h"
                echo "$case, $path: $got"
                [ "$(field size "$got")" = "${w}x$h" ] || fail "$path: window size $(field size "$got"), want ${w}x$h"
                [ "$(field box "$got")" = "$want" ] || fail "$path: picture at $(field box "$got") in ${w}x$h, want $want"
                [ "$block" = 0 ] || [ "$(field blocks "$got")" = yes ] || fail "$path: not scaled by whole pixels in ${w}x$h"
                hashes+=" $(field hash "$got")"
            done
            "$probe" resize "$title" 1278 720 || fail "cannot resize the window"
            after=$("$probe" shot "$title" 10000 2) || fail "no window back at 1278x720"
            [ "$(field hash "$after")" = "$(field hash "$before")" ] || fail "$path: the picture differs back at 1278x720"
            end_path "$hashes"
        done
        echo "$case: ok"
        exit 0
        ;;
esac

start
block=3
case "$case" in rom-* | nosound*) block=2 ;; esac
shot=$("$probe" shot "$title" 10000 "$block") || fail "no window"
echo "$case: $shot"

case "$case" in
    rom-escape | nosound*)
        # Portrait 208 x 256 in 1278 x 720: the largest whole factor is 2,
        # the picture 416 x 512 centred at (431, 104), every pixel lit.
        [ "$(field size "$shot")" = 1278x720 ] || fail "window size $(field size "$shot"), want 1278x720"
        [ "$(field box "$shot")" = 431,104,416,512 ] || fail "picture at $(field box "$shot"), want 431,104,416,512"
        # (At first a toast darkens a few of them: "F1 HELP", or without
        # sound the one saying so; the hint's strip is 35 x 11 canvas pixels.)
        [ "${case%-alsa}" = nosound ] || [ "$(field ink "$shot")" -ge $((416 * 512 - 4 * 35 * 11)) ] ||
            fail "$(field ink "$shot") lit pixels, want the whole picture but the hint's strip"
        [ "$(field blocks "$shot")" = yes ] || fail "the picture is not scaled by whole pixels"
        [ "$(field colours "$shot")" -ge 3 ] || fail "only $(field colours "$shot") colours"
        ;;
    rom-close)
        [ "$(field size "$shot")" = 1278x720 ] || fail "window size $(field size "$shot"), want 1278x720"
        [ "$(field ink "$shot")" -gt 100000 ] || fail "only $(field ink "$shot") lit pixels"
        ;;
    norom-*)
        # The first line starts with a letter whose top left pixel is ink
        # ("R", "C"): the text begins exactly at (6, 6) x 3. The footer's
        # "p" reaches the last row above the bottom margin: 240 - 6 rows.
        # Nothing reaches the right margin.
        [ "$(field size "$shot")" = 960x720 ] || fail "window size $(field size "$shot"), want 960x720"
        IFS=, read -r bx by bw bh <<<"$(field box "$shot")"
        [ "$bx,$by" = 18,18 ] || fail "text at $(field box "$shot"), want it to start at 18,18"
        [ $((by + bh)) = $(((240 - 6) * 3)) ] || fail "text ends at row $((by + bh)), want the footer at the bottom"
        [ $((bx + bw)) -le $(((320 - 6) * 3)) ] || fail "text reaches column $((bx + bw)), past the margin"
        [ "$(field white "$shot")" = yes ] || fail "the text is not white on black"
        [ "$(field blocks "$shot")" = yes ] || fail "the text is not scaled by whole pixels"
        # Shown and left alone, the window sleeps: a loop drawing 60 times a
        # second would wake well over a hundred times in two seconds.
        switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$app_pid/status"; }
        s0=$(switches)
        sleep 2
        s1=$(switches)
        [ $((s1 - s0)) -lt 40 ] || fail "the idle window woke $((s1 - s0)) times in 2 s"
        ;;
esac

case "$case" in
    *-close) "$probe" close "$title" || fail "cannot close the window" ;;
    *) "$probe" key "$title" Escape || fail "cannot send Escape" ;;
esac
finish

case "$case" in
    rom-* | nosound*)
        [ "$status" = 0 ] || fail "exit status $status, want 0"
        [ -s "$tmp/config/quelbar/settings.json" ] || fail "settings.json was not written"
        ;;
    norom-*)
        [ "$status" = 1 ] || fail "exit status $status, want 1"
        [ "$(wc -l <"$tmp/stderr")" = 1 ] || fail "the log entry is not one line"
        ;;
esac
case "$case" in
    rom-*)
        [ -s "$tmp/stderr" ] && fail "the program wrote to its standard error"
        ;;
    nosound*)
        reason='.*out\.raw'
        [ "$case" = nosound-alsa ] && reason='audio: .+'
        grep -Eq "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} no sound device, playing without sound: $reason" \
            "$tmp/stderr" || fail "the log has no dated line naming the missing sound device"
        [ "$(wc -l <"$tmp/stderr")" = 1 ] || fail "the log is not one line"
        ;;
    norom-escape | norom-close)
        grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ROM set not found\.' "$tmp/stderr" ||
            fail "the log has no dated line with the ROM problem"
        # The build's demo set is offered, on the screen as in the log.
        demo="$(dirname "$quelbar")/demo/quelbar-demo.zip"
        if [ -f "$demo" ]; then
            grep -Fq "To play the demo: quelbar $demo" "$tmp/stderr" || fail "the log does not offer the demo set $demo"
        fi
        ;;
    norom-long)
        grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} Could not load the ROMs: a-very-long' "$tmp/stderr" ||
            fail "the log has no dated line with the ROM problem"
        ;;
esac
echo "$case: ok (status $status)"
exit 0
