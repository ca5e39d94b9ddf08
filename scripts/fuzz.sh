#!/usr/bin/env bash
# Fuzzes the parsers with AFL++ for a given number of minutes per target:
#   scripts/fuzz.sh MINUTES [TARGET...]     targets: those registered in fuzz/CMakeLists.txt (default all)
# Configures the whole project with VELMOR_AFL (GCC's coverage instrumentation and AFL++'s runtime:
# the sources need gcc's -fexec-charset) and AddressSanitizer plus UndefinedBehaviorSanitizer, so
# undefined behaviour ends a run as a crash, and builds only the fuzz targets and the core they link.
# Runs FUZZ_JOBS targets at a time (default 3), each in persistent mode from its seed corpus in
# fuzz/corpus/<target>, and prints per target the executions (per second, and per second of processor
# time that afl-fuzz and the target used, which a loaded machine does not lower), the stability (under
# 100% when an input's path depends on the inputs before it) and findings; findings
# stay in $FUZZ_OUT/<target>/default/crashes and replay with: $FUZZ_BUILD_DIR/fuzz/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}
shift
jobs=${FUZZ_JOBS:-3}
build=${FUZZ_BUILD_DIR:-build-fuzz}
out=${FUZZ_OUT:-$build/findings}

bash scripts/setup.sh
if ! command -v afl-fuzz >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends afl++
fi

export CCACHE_BASEDIR="$PWD"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_AFL=ON "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets <"$build/fuzz/targets.txt"
cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}"

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
# afl-fuzz's default here has every allocation record its stack with the slow unwinder, which makes the
# targets several times slower; the fast one keeps the stacks.
export LSAN_OPTIONS=symbolize=0:fast_unwind_on_malloc=1
run() {
  local target=$1
  rm -rf "$out/$target"
  mkdir -p "$out/$target"
  # The processor time of afl-fuzz and the target together, as on a machine of its own.
  local TIMEFORMAT='%3U %3S'
  { time afl-fuzz -i "fuzz/corpus/$target" -o "$out/$target" -m none -t 1000 -V $((minutes * 60)) \
    -- "$build/fuzz/fuzz_$target" >"$out/$target.log" 2>&1 || true; } 2>"$out/$target.cpu"
}
running=0
for target in "${targets[@]}"; do
  run "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-15s %12s %8s %12s %9s %6s %6s\n' target executions execs/s 'per cpu-s' stability crashes hangs
for target in "${targets[@]}"; do
  stats="$out/$target/default/fuzzer_stats"
  if [ ! -f "$stats" ]; then
    echo "$target: no statistics, see $out/$target.log"
    status=1
    continue
  fi
  value() { sed -n "s/^$1 *: *//p" "$stats"; }
  per_cpu=$(awk -v n="$(value execs_done)" '{ s = $1 + $2; printf "%.0f", (s > 0 ? n / s : 0) }' "$out/$target.cpu")
  printf '%-15s %12s %8s %12s %9s %6s %6s\n' "$target" "$(value execs_done)" "$(value execs_per_sec)" "$per_cpu" \
    "$(value stability)" "$(value saved_crashes)" "$(value saved_hangs)"
  [ "$(value saved_crashes)" = 0 ] || status=1
done
exit $status
