# Whether this machine can keep real time for a check that paces itself by
# the clock (a window at 60 frames a second, a sound device's pace): sourced
# by those checks, which skip rather than fail where other work leaves them
# too little of the processor. A fault of the program still fails them on a
# machine with time to spare.
#
#   realtime_or_skip [WHEN]     before the check: a busy loop runs for one
#                               second; exits with the skip status 77, saying
#                               what it measured, when the loop is given less
#                               than REALTIME_NEED percent of a core (default
#                               50), or when the machine's other work leaves
#                               less than REALTIME_LEFT hundredths of its cores
#                               (default 75) meanwhile
#   realtime_mark               at the start of the check: notes the time the
#                               machine's processors have spent so far
#   realtime_since_mark_or_skip [WHEN]
#                               after the check has failed and its own
#                               programs have been waited for: exits 77 when
#                               other work left the check less than
#                               REALTIME_LEFT hundredths of a core on average
#                               since the mark
#
# What is measured is what the check needs, processor time as it passes,
# rather than the load average, which counts how many wait and not for how
# long, and counts processes waiting for the disk. Load that comes and goes
# during a long check is caught by the second measurement. The check's own
# programs' time is the check's: a program that spins still fails.

# Busy processor time of the whole machine, in clock ticks: every core's
# time but idle and waiting for the disk (steal too: time a host takes away
# is as missing to the check).
realtime_busy_ticks() {
    local name user nice system idle iowait irq softirq steal rest
    read -r name user nice system idle iowait irq softirq steal rest </proc/stat || { echo 0; return; }
    echo $((user + nice + system + irq + softirq + ${steal:-0}))
}

# Processor time of the process $1 (this script when empty) and of the
# children it has waited for, in clock ticks.
realtime_own_ticks() {
    local stat
    read -r -a stat </proc/${1:-$$}/stat || { echo 0; return; }
    echo $((stat[13] + stat[14] + stat[15] + stat[16]))
}

realtime_hz() { getconf CLK_TCK 2>/dev/null || echo 100; }
realtime_cores() { nproc 2>/dev/null || echo 1; }
realtime_machine() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null), $(realtime_cores) cores"; }
# Hundredths as a decimal: 137 -> 1.37.
realtime_dec() { printf '%d.%02d' $(($1 / 100)) $(($1 % 100)); }

# Prints "SHARE LEFT": the percentage of one core a busy loop was given over
# one second of wall time (about 100 on an idle machine, 30 with six busy
# processes on two cores), and the hundredths of the machine's cores other
# work left meanwhile. Without a clock to tell, "100 CORES*100".
realtime_probe() {
    [ -n "${EPOCHREALTIME:-}" ] || { echo "100 $(($(realtime_cores) * 100))"; return; }
    local hz cores busy0
    hz=$(realtime_hz)
    cores=$(realtime_cores)
    busy0=$(realtime_busy_ticks)
    (
        local me=$BASHPID t0 now end own0 own1 others
        own0=$(realtime_own_ticks $me)
        t0=${EPOCHREALTIME/[.,]/}
        end=$((t0 + 1000000))
        now=$t0
        while ((now < end)); do now=${EPOCHREALTIME/[.,]/}; done
        own1=$(realtime_own_ticks $me)
        others=$((($(realtime_busy_ticks) - busy0 - (own1 - own0)) * 100000000 / hz / (now - t0)))
        ((others > 0)) || others=0
        echo "$(((own1 - own0) * 100000000 / hz / (now - t0))) $((cores * 100 - others))"
    )
}

realtime_or_skip() {
    local need=${REALTIME_NEED:-50} left=${REALTIME_LEFT:-75} share got
    read -r share got < <(realtime_probe)
    if [ "$share" -lt "$need" ] || [ "$got" -lt "$left" ]; then
        echo "skipped: machine too busy${1:+ $1} (measured over 1 s: a busy loop was given $share % of a core," \
             "$need % needed; other work left $(realtime_dec "$got") of the $(realtime_cores) cores," \
             "$(realtime_dec "$left") needed; $(realtime_machine))"
        exit 77
    fi
}

realtime_mark() {
    realtime_mark_busy=$(realtime_busy_ticks)
    realtime_mark_own=$(realtime_own_ticks)
    realtime_mark_wall=${EPOCHREALTIME/[.,]/}
}

realtime_since_mark_or_skip() {
    [ -n "${realtime_mark_wall:-}" ] && [ -n "${EPOCHREALTIME:-}" ] || return 0
    local hz cores wall busy own others got left=${REALTIME_LEFT:-75}
    hz=$(realtime_hz)
    cores=$(realtime_cores)
    wall=$(((${EPOCHREALTIME/[.,]/} - realtime_mark_wall) / 1000))  # milliseconds
    ((wall > 0)) || return 0
    busy=$((($(realtime_busy_ticks) - realtime_mark_busy) * 1000 / hz))
    own=$((($(realtime_own_ticks) - realtime_mark_own) * 1000 / hz))
    others=$(((busy - own) * 100 / wall))  # hundredths of a core, on average
    ((others > 0)) || others=0
    got=$((cores * 100 - others))
    if [ "$got" -lt "$left" ]; then
        echo "skipped: machine too busy${1:+ $1} (measured over the $((wall / 1000)) s of the check: other work" \
             "took $(realtime_dec "$others") of the $cores cores, leaving $(realtime_dec "$got"), $(realtime_dec "$left") needed;" \
             "$(realtime_machine))"
        exit 77
    fi
}
