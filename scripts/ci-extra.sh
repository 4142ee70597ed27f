#!/usr/bin/env bash
# Extra CI checks, run after the normal build and tests, each in a build
# folder of its own:
#   (a) every test under the address and undefined-behaviour sanitizers;
#   (b) the audio ring's concurrency test under the thread sanitizer;
#   (c) each fuzz target for a short while on its seed corpus (clang).
# Usage: scripts/ci-extra.sh [asan|tsan|fuzz]...   (no argument: all three)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${FUZZ_SECONDS:-20}
# Sanitizer findings end the run with a report; leaks count as findings.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }
seconds() { echo $(( $(date +%s) - $1 )); }

asan() {
  step "address and undefined-behaviour sanitizers: all tests"
  local t0; t0=$(date +%s)
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBAR_SANITIZE=address,undefined \
        -DQUELBAR_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  # The window tests need a display (the normal test run has them). The
  # page's check runs the page's own build (make web, later), which these
  # sanitizers do not reach. The processor exercisers stay: under the
  # sanitizers they take about a second.
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'xvfb|chromium'
  echo "asan: $(seconds "$t0") s"
}

tsan() {
  step "thread sanitizer: the audio ring's and the file writer's concurrency tests"
  local t0; t0=$(date +%s)
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBAR_SANITIZE=thread \
        -DQUELBAR_APP=OFF -DQUELBAR_BENCH=OFF \
        -DQUELBAR_ONLY="archive;utf8;i8085;assets;board;video;dipui;files;places;stats;cabinet;script" >/dev/null
  cmake --build build-tsan -j "$jobs" --target cabinet_test
  ctest --test-dir build-tsan --output-on-failure -R 'Ring\.Concurrent|Writer' --no-tests=error
  echo "tsan: $(seconds "$t0") s"
}

fuzz() {
  step "fuzz targets, ${fuzz_seconds} s each"
  local t0; t0=$(date +%s)
  local cc=${FUZZ_CC:-clang-14} cxx=${FUZZ_CXX:-clang++-14}
  CC=$cc CXX=$cxx cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DQUELBAR_FUZZ=ON \
        -DQUELBAR_APP=OFF -DQUELBAR_TESTS=OFF -DQUELBAR_BENCH=OFF >/dev/null
  local targets=(fuzz_roms fuzz_zip fuzz_stats fuzz_board fuzz_text fuzz_settings)
  targets+=(fuzz_board_state fuzz_cabinet_state fuzz_script fuzz_sound_script fuzz_libretro)
  cmake --build build-fuzz -j "$jobs" --target "${targets[@]}"
  # Options per target: the ROM loader and the archive reader must never
  # size anything after a claimed entry size; the board's inputs are its 4-byte header and a program of up to
  # 4 KiB, taken at full length from the start (a short program is
  # followed by NOPs).
  declare -A opts=(
    [fuzz_roms]="-malloc_limit_mb=8 -max_len=32768"
    [fuzz_zip]="-malloc_limit_mb=8 -max_len=32768"
    [fuzz_stats]="-max_len=4096"
    [fuzz_board]="-len_control=0 -max_len=4100 -timeout=10"
    [fuzz_text]="-max_len=4096"
    [fuzz_settings]="-max_len=4096"
  )
  # States are about 9 KB, and a state that loads runs a frame (in the
  # libretro core only when the answers are handed to it).
  opts+=([fuzz_board_state]="-max_len=16384 -timeout=10" [fuzz_cabinet_state]="-max_len=16384 -timeout=10"
         [fuzz_script]="-max_len=4096" [fuzz_sound_script]="-max_len=4096" [fuzz_libretro]="-max_len=16384 -timeout=10")
  mkdir -p build-fuzz/artifacts
  for t in "${targets[@]}"; do
    # New inputs go to a scratch folder; the checked-in seeds stay as they are.
    local scratch log rc=0
    scratch=$(mktemp -d)
    log=build-fuzz/artifacts/$t.log
    # shellcheck disable=SC2086
    build-fuzz/fuzz/$t ${opts[$t]} -max_total_time="$fuzz_seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/$t- "$scratch" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
    rm -rf "$scratch"
    echo "$t: $(grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | tr '\n' ' ')"
    if [ "$rc" -ne 0 ]; then
      grep -E -A30 'ERROR|runtime error|^fuzz_' "$log" | head -60 || true
      echo "$t: finding (exit $rc); the input is in build-fuzz/artifacts/, the log in $log"
      return 1
    fi
  done
  echo "fuzz: $(seconds "$t0") s"
}

total0=$(date +%s)
parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(asan tsan fuzz)
for p in "${parts[@]}"; do
  case $p in
    asan|tsan|fuzz) "$p" ;;
    *) echo "unknown part '$p' (asan, tsan or fuzz)" >&2; exit 2 ;;
  esac
done
echo "ci-extra: $(seconds "$total0") s"
