#!/usr/bin/env bash
# The program in a real window on a virtual X server.
#
#   window_check.sh QUELBAR XPROBE CASE
#
# CASE is one of
#   rom-escape     a ROM set named on the command line, classic view: the
#                  picture is the portrait screen scaled by 2 and centred;
#                  Escape ends the run with status 0 and the settings saved
#   rom-close      quelbar.zip in the working directory, nothing named:
#                  closing the window ends the run with status 0, settings saved
#   norom-escape   no ROM set anywhere: the ROM-problem window shows the text
#                  at (6, 6) of a 320 x 240 screen scaled by 3; Escape: status 1
#   norom-close    the same, closed by the window manager: status 1
#
# Exits 77 (skipped) when Xvfb is not installed, unless CI=true.
set -u

quelbar=$1
probe=$2
case=$3

if ! command -v Xvfb >/dev/null 2>&1; then
    if [ "${CI:-}" = true ]; then
        echo "Xvfb is not installed" >&2
        exit 1
    fi
    echo "Xvfb is not installed: skipped"
    exit 77
fi

tmp=$(mktemp -d)
xvfb_pid=""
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
cleanup() {
    [ -n "$app_pid" ] && stop "$app_pid"
    [ -n "$xvfb_pid" ] && stop "$xvfb_pid"
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($case): $*" >&2
    if [ -s "$tmp/stderr" ]; then
        echo "--- program's standard error:" >&2
        cat "$tmp/stderr" >&2
    fi
    exit 1
}

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$tmp/display" ] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n1 "$tmp/display")"

# The program runs from a folder of its own, so that the places it searches
# for a ROM set (beside itself, the working directory, the home folder) hold
# only what this case puts there.
mkdir -p "$tmp/bin" "$tmp/work" "$tmp/home" "$tmp/config"
cp "$quelbar" "$tmp/bin/quelbar" || fail "cannot copy the program"
args=()
title="Quelbar"
case "$case" in
    rom-escape)
        "$probe" roms "$tmp/work/set.zip" || fail "cannot write the ROM set"
        args=(-classic set.zip)
        ;;
    rom-close)
        "$probe" roms "$tmp/work/quelbar.zip" || fail "cannot write the ROM set"
        ;;
    norom-escape | norom-close)
        title="Quelbar - ROM problem"
        ;;
    *)
        echo "unknown case $case" >&2
        exit 2
        ;;
esac

(cd "$tmp/work" && exec env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" \
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$tmp/bin/quelbar" "${args[@]}" >"$tmp/stdout" 2>"$tmp/stderr") &
app_pid=$!

shot=$("$probe" shot "$title" 10000 "$([ "${case%%-*}" = rom ] && echo 2 || echo 3)") || fail "no window"
echo "$case: $shot"
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$shot" | head -n1; }

case "$case" in
    rom-escape)
        # Portrait 208 x 256 in 1278 x 720: the largest whole factor is 2,
        # the picture 416 x 512 centred at (431, 104), every pixel lit.
        [ "$(field size)" = 1278x720 ] || fail "window size $(field size), want 1278x720"
        [ "$(field box)" = 431,104,416,512 ] || fail "picture at $(field box), want 431,104,416,512"
        [ "$(field ink)" = $((416 * 512)) ] || fail "$(field ink) lit pixels, want the whole picture"
        [ "$(field blocks)" = yes ] || fail "the picture is not scaled by whole pixels"
        [ "$(field colours)" -ge 3 ] || fail "only $(field colours) colours"
        ;;
    rom-close)
        [ "$(field size)" = 1278x720 ] || fail "window size $(field size), want 1278x720"
        [ "$(field ink)" -gt 100000 ] || fail "only $(field ink) lit pixels"
        ;;
    norom-*)
        # The first line starts with "R", whose top left pixel is ink: the
        # text begins exactly at (6, 6) x 3.
        [ "$(field size)" = 960x720 ] || fail "window size $(field size), want 960x720"
        [ "$(field box | cut -d, -f1,2)" = 18,18 ] || fail "text at $(field box), want it to start at 18,18"
        [ "$(field white)" = yes ] || fail "the text is not white on black"
        [ "$(field blocks)" = yes ] || fail "the text is not scaled by whole pixels"
        ;;
esac

case "$case" in
    *-escape) "$probe" key "$title" Escape || fail "cannot send Escape" ;;
    *-close) "$probe" close "$title" || fail "cannot close the window" ;;
esac

for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not end within 10 s"
wait "$app_pid"
status=$?
app_pid=""

case "$case" in
    rom-*)
        [ "$status" = 0 ] || fail "exit status $status, want 0"
        [ -s "$tmp/config/quelbar/settings.json" ] || fail "settings.json was not written"
        [ -s "$tmp/stderr" ] && fail "the program wrote to its standard error"
        ;;
    norom-*)
        [ "$status" = 1 ] || fail "exit status $status, want 1"
        grep -Eq '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ROM set not found\.' "$tmp/stderr" ||
            fail "the log has no dated line with the ROM problem"
        [ "$(wc -l <"$tmp/stderr")" = 1 ] || fail "the log entry is not one line"
        ;;
esac
echo "$case: ok (status $status)"
exit 0
