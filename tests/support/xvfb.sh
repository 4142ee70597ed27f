# shellcheck shell=bash
# A virtual X server for the checks and scripts that need a display. Sourced;
# it gives two functions:
#
#   xvfb_start DIR   starts Xvfb (1920x1080, 24 bits, no TCP) on a display
#                    number the server picks itself, so that checks running
#                    side by side never take the same one; exports DISPLAY
#                    and sets XVFB_PID. The server's messages go to
#                    DIR/xvfb.log, which is printed on standard error when
#                    the server has not started within ten seconds; the
#                    status is then 1 and nothing is left running.
#   xvfb_stop        asks the server to end, ends it after two seconds, and
#                    waits for it; does nothing when none was started.

XVFB_PID=""

xvfb_start() {
    local dir=$1
    : >"$dir/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        cat "$dir/xvfb.log" >&2
        xvfb_stop
        return 1
    fi
    DISPLAY=":$(head -n1 "$dir/display")"
    export DISPLAY
}

xvfb_stop() {
    local pid=$XVFB_PID
    [ -n "$pid" ] || return 0
    XVFB_PID=""
    if kill "$pid" 2>/dev/null; then
        for _ in $(seq 20); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}
