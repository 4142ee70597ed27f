# Whether this machine can keep real time for a check that paces itself by
# the clock (a window at 60 frames a second, a sound device's pace): sourced
# by those checks, which skip rather than fail where other work leaves them
# too little of the processor. A fault of the program still fails them on a
# machine with time to spare.
#
#   realtime_or_skip [WHEN]     before the check: exits with the skip status
#                               77, saying what it measured, when a busy loop
#                               is given less than REALTIME_NEED percent
#                               (default 50) of a core over one second
#   realtime_mark               at the start of the check: notes the
#                               processor time the machine has spent so far
#   realtime_since_mark_or_skip [WHEN]
#                               after the check has failed and its own
#                               programs have been waited for: exits 77 when
#                               the machine's other work took so much of the
#                               processor since the mark that less than
#                               REALTIME_CORES (default 1) of its cores were
#                               left to the check on average
#
# Both measure what the check needs, processor time as it passes, rather
# than the load average, which counts how many wait and not for how long,
# and counts processes that wait for the disk. Load that comes and goes
# during a long check is caught by the second.

# The percentage of one core a busy loop was given over SECONDS (default 1)
# of wall time: about 100 on an idle machine, 30 with six busy processes on
# two cores.
realtime_share() {
    local secs=${1:-1}
    [ -n "${EPOCHREALTIME:-}" ] || { echo 100; return; }  # no clock to tell: assume it keeps time
    (
        local hz stat t0 now end cpu0 cpu1
        hz=$(getconf CLK_TCK 2>/dev/null || echo 100)
        read -r -a stat </proc/$BASHPID/stat || { echo 100; exit; }
        cpu0=$((stat[13] + stat[14]))
        t0=${EPOCHREALTIME/[.,]/}
        end=$((t0 + secs * 1000000))
        now=$t0
        while ((now < end)); do now=${EPOCHREALTIME/[.,]/}; done
        read -r -a stat </proc/$BASHPID/stat || { echo 100; exit; }
        cpu1=$((stat[13] + stat[14]))
        echo $(((cpu1 - cpu0) * 1000000 / hz * 100 / (now - t0)))
    )
}

realtime_machine() {
    echo "load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null), $(nproc 2>/dev/null) cores"
}

realtime_or_skip() {
    local need=${REALTIME_NEED:-50} share
    share=$(realtime_share 1)
    if [ "$share" -lt "$need" ]; then
        echo "skipped: machine too busy${1:+ $1} (measured: a busy loop was given $share % of a core over 1 s," \
             "$need % needed; $(realtime_machine))"
        exit 77
    fi
}

# Busy processor time of the whole machine, in clock ticks: every core's
# time but idle and waiting for the disk (steal too: a host that takes the
# time away leaves the check as short of it).
realtime_busy_ticks() {
    local name user nice system idle iowait irq softirq steal rest
    read -r name user nice system idle iowait irq softirq steal rest </proc/stat || { echo 0; return; }
    echo $((user + nice + system + irq + softirq + ${steal:-0}))
}

# Processor time of this script and the children it has waited for (and
# theirs), in clock ticks.
realtime_own_ticks() {
    local stat
    read -r -a stat </proc/$$/stat || { echo 0; return; }
    echo $((stat[13] + stat[14] + stat[15] + stat[16]))
}

realtime_mark() {
    realtime_mark_busy=$(realtime_busy_ticks)
    realtime_mark_own=$(realtime_own_ticks)
    realtime_mark_wall=${EPOCHREALTIME/[.,]/}
}

realtime_since_mark_or_skip() {
    [ -n "${realtime_mark_wall:-}" ] && [ -n "${EPOCHREALTIME:-}" ] || return 0
    local hz cores wall busy own others left need=${REALTIME_CORES:-1}
    hz=$(getconf CLK_TCK 2>/dev/null || echo 100)
    cores=$(nproc 2>/dev/null || echo 1)
    wall=$(((${EPOCHREALTIME/[.,]/} - realtime_mark_wall) / 1000))  # milliseconds
    ((wall > 0)) || return 0
    busy=$((($(realtime_busy_ticks) - realtime_mark_busy) * 1000 / hz))
    own=$((($(realtime_own_ticks) - realtime_mark_own) * 1000 / hz))
    others=$((busy - own))
    ((others > 0)) || others=0
    # Hundredths of a core, on average over the check.
    left=$((cores * 100 - others * 100 / wall))
    if ((left < need * 100)); then
        printf 'skipped: machine too busy%s (measured: other work took %d.%02d of the %d cores over the %d s of the check,' \
            "${1:+ $1}" $((others * 100 / wall / 100)) $((others * 100 / wall % 100)) "$cores" $((wall / 1000))
        echo " leaving it less than $need; $(realtime_machine))"
        exit 77
    fi
}
