#!/usr/bin/env bash
# The program's processor use in a real window on a virtual X server (not a
# test: the figure depends on the machine).
#
#   window_cpu.sh QUELBAR XPROBE ROMSET [SECONDS] [renderer|surface] [OPTION...]
#
# Starts Xvfb, runs the program on ROMSET in the landscape view with fresh
# settings and SDL's dummy audio, lets it settle for two seconds, then plays
# for SECONDS (30 by default) with keys sent through XTest: a coin, a start,
# left and right with shots. Prints the program's user + system time over
# the play as a share of one core, from /proc/PID/stat. The last argument
# forces a presentation path (the program chooses by itself otherwise; ""
# for that); options after it go to the program (--run-ahead 2,
# --timing-log FILE for the host's latency figures). SETTINGS, when set in
# the environment, is the settings.json the program starts with
# ('{"Scale": "fill", "CRT": true}' for the tube's look).
set -eu

quelbar=$1
probe=$2
roms=$3
seconds=${4:-30}
path=${5:-}
shift $(( $# < 5 ? $# : 5 ))

# shellcheck source=../../tests/support/xvfb.sh
. "$(dirname "$0")/../../tests/support/xvfb.sh"

tmp=$(mktemp -d)
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    xvfb_stop
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

xvfb_start "$tmp" || { echo "Xvfb did not start" >&2; exit 1; }
if [ -n "${SETTINGS:-}" ]; then
    mkdir -p "$tmp/config/quelbar"
    printf '%s' "$SETTINGS" >"$tmp/config/quelbar/settings.json"
fi

env HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" SDL_AUDIODRIVER=dummy ${path:+QUELBAR_PRESENT=$path} \
    "$quelbar" "$@" "$roms" >/dev/null 2>"$tmp/stderr" &
app_pid=$!
"$probe" shot Quelbar 10000 >/dev/null
sleep 2

ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s.%N)
"$probe" play Quelbar "$seconds"
t1=$(ticks)
s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v p="${path:-chosen}" \
    'BEGIN { printf "presentation %s: %.1f %% of one core over %.1f s of play\n", p, 100 * t / hz / (s1 - s0), s1 - s0 }'
kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
app_pid=""
