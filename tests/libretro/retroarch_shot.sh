#!/usr/bin/env bash
# RetroArch on a virtual X server, without sound: loads the core with a ROM
# set, runs a number of frames and saves a screenshot of the last one.
#
#   retroarch_shot.sh CORE ARCHIVE FRAMES SHOT.png [SETTING=VALUE...]
#
# Each SETTING=VALUE is added to RetroArch's configuration for the run
# (run_ahead_enabled=true, say). With RETROARCH_HOLD="KEY AFTER FOR", the
# key is held down in RetroArch's window from AFTER seconds after the game
# started running for FOR seconds (xdotool). The log is copied to RETROARCH_LOG
# when that is set.
# Exits 77 (skipped) when RetroArch, Xvfb or dbus-run-session is not
# installed, unless CI=true.
set -u
core=$1
set=$2
frames=$3
shot=$4
shift 4

for tool in retroarch Xvfb dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed"
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

# shellcheck source=../support/xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

tmp=$(mktemp -d)
cleanup() {
    xvfb_stop
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

if ! xvfb_start "$tmp"; then
    echo "Xvfb did not start" >&2
    exit 1
fi

# RetroArch keeps its configuration in a home of its own here, so that
# nothing of the user's is read or written. It needs a D-Bus session, and
# the null audio driver where there is no sound device. The time limit is
# inside the session, so that it ends RetroArch itself. No notifications
# over the picture: the screenshots are compared with the runner's.
mkdir -p "$tmp/home"
cat >"$tmp/append.cfg" <<CFG
audio_driver = "null"
gamemode_enable = "false"
config_save_on_exit = "false"
pause_nonactive = "false"
video_fullscreen = "false"
savefile_directory = "$tmp/saves"
savestate_directory = "$tmp/states"
screenshot_directory = "$tmp"
menu_enable_widgets = "false"
video_font_enable = "false"
CFG
for setting in "$@"; do
    printf '%s = "%s"\n' "${setting%%=*}" "${setting#*=}" >>"$tmp/append.cfg"
done
rm -f "$shot"
HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp" \
    dbus-run-session -- timeout 120 retroarch -v -L "$core" "$set" --appendconfig="$tmp/append.cfg" \
    --max-frames="$frames" --max-frames-ss --max-frames-ss-path="$shot" >"$tmp/retroarch.log" 2>&1 &
pid=$!
if [ -n "${RETROARCH_HOLD:-}" ]; then
    read -r key after hold <<<"$RETROARCH_HOLD"
    # The core is loaded long before its first frame: the video driver and
    # the menu's shaders come between, and take seconds on a busy machine.
    # RetroArch writes its history list as the game starts running.
    for _ in $(seq 600); do
        grep -q "Written to playlist file" "$tmp/retroarch.log" 2>/dev/null && break
        sleep 0.05
    done
    wid=$(xdotool search --sync --name "RetroArch" | head -n1)
    sleep "$after"
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool keydown "$key"
    sleep "$hold"
    xdotool keyup "$key"
fi
wait "$pid"
status=$?
[ -n "${RETROARCH_LOG:-}" ] && cp "$tmp/retroarch.log" "$RETROARCH_LOG"
if [ "$status" -ne 0 ] || [ ! -s "$shot" ]; then
    cat "$tmp/retroarch.log" >&2
    echo "RetroArch ended with status $status and no screenshot" >&2
    exit 1
fi
