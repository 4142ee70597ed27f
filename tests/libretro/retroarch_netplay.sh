#!/usr/bin/env bash
# Two RetroArch instances play the core in netplay over 127.0.0.1 on a
# virtual X server: one hosts (--host), one joins (--connect). After both are
# in, a scripted game (coins, start, moves, shots, the shield) is typed into
# the host's window until both have run SECONDS seconds of the game's time
# (60 frames a second, however fast the front ends run them); they compare
# the machine's state every 30 frames. Neither log may tell of a desync,
# both must have played together to the end, and the statistics the host's
# core kept must count the games played.
#
#   retroarch_netplay.sh CORE ARCHIVE INFO_DIR [SECONDS]
#
# Exits 77 (skipped) when RetroArch, Xvfb, xdotool or dbus-run-session is not
# installed, unless CI=true.
set -u
core=$1
set=$2
infodir=$3
seconds=${4:-120}

for tool in retroarch Xvfb xdotool dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

# shellcheck source=../support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

tmp=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    xvfb_stop
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    for side in host client; do
        echo "== $side's log (netplay lines)"
        grep -i "netplay\|ran for" "$tmp/$side/log.txt" 2>/dev/null | tail -20
    done
    echo "netplay: $*" >&2
    exit 1
}

xvfb_start "$tmp" || { echo "Xvfb did not start" >&2; exit 1; }

# Each instance keeps its configuration in a home of its own; the core's
# information file tells RetroArch its states are deterministic (RetroArch
# reads it for cores in its cores folder only). The
# machines' states are compared every 30 frames.
frames=$((seconds * 60 + 600))
start() {
    local side=$1
    shift
    mkdir -p "$tmp/$side/home"
    cat >"$tmp/$side/append.cfg" <<CFG
audio_driver = "null"
gamemode_enable = "false"
config_save_on_exit = "false"
pause_nonactive = "false"
video_fullscreen = "false"
libretro_directory = "$(dirname "$core")"
libretro_info_path = "$infodir"
netplay_nickname = "$side"
netplay_check_frames = "30"
netplay_public_announce = "false"
netplay_nat_traversal = "false"
CFG
    HOME="$tmp/$side/home" XDG_CONFIG_HOME="$tmp/$side/home/.config" XDG_RUNTIME_DIR="$tmp/$side" \
        dbus-run-session -- timeout $((seconds * 3 + 120)) retroarch -v -L "$core" "$set" \
        --appendconfig="$tmp/$side/append.cfg" --max-frames="$frames" "$@" >"$tmp/$side/log.txt" 2>&1 &
    pids+=($!)
}
start host --host
for _ in $(seq 100); do
    grep -q "You have joined as player 1" "$tmp/host/log.txt" 2>/dev/null && break
    sleep 0.2
done
start client --connect 127.0.0.1
for _ in $(seq 150); do
    grep -q "has joined as player 2" "$tmp/host/log.txt" 2>/dev/null && break
    sleep 0.2
done
grep -q "has joined as player 2" "$tmp/host/log.txt" || fail "the client did not join"
grep -q "Connected to" "$tmp/client/log.txt" || fail "the client did not connect"

# The host's window: the one RetroArch opened first.
wid=$(xdotool search --sync --name "RetroArch" | head -n1)
[ -n "$wid" ] || fail "no RetroArch window"
tap() { xdotool keydown --delay 0 "$1"; sleep 0.1; xdotool keyup --delay 0 "$1"; }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
tap Shift_R; sleep 0.5; tap Shift_R; sleep 0.5; tap Return; sleep 2
while kill -0 "${pids[0]}" 2>/dev/null; do
    xdotool windowfocus "$wid" 2>/dev/null || true
    xdotool keydown Left; sleep 0.4; tap z; sleep 0.3; xdotool keyup Left
    tap x; sleep 0.3
    xdotool keydown Right; sleep 0.5; tap z; sleep 0.2; xdotool keyup Right
    tap z; sleep 0.4
    # A game over: coin and start again.
    tap Shift_R; sleep 0.2; tap Return; sleep 0.2
done
for p in "${pids[@]}"; do wait "$p"; done
pids=()
for side in host client; do
    if grep -qi "desync\|mismatch" "$tmp/$side/log.txt"; then
        grep -i "desync\|mismatch" "$tmp/$side/log.txt" | head -5
        fail "the $side tells of a desync"
    fi
    grep -q "Content ran for a total of" "$tmp/$side/log.txt" || fail "the $side did not run to its end"
done
grep -q "has left\|disconnected" "$tmp/host/log.txt" && ! grep -q "Got connection" "$tmp/host/log.txt" &&
    fail "the host lost the client"
stats=$(find "$tmp/host/home" -name stats.json | head -n1)
[ -n "$stats" ] || fail "the host's core kept no statistics"
games=$(sed -n 's/.*"Games": *\([0-9]*\).*/\1/p' "$stats" | head -n1)
[ "${games:-0}" -ge 1 ] || { cat "$stats"; fail "no game was played"; }
echo "netplay: $seconds s of a scripted game ($games games), host and client in step, no desync"
echo "host: $(grep -o 'Content ran for a total of.*' "$tmp/host/log.txt")"
echo "client: $(grep -o 'Content ran for a total of.*' "$tmp/client/log.txt")"
