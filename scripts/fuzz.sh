#!/usr/bin/env bash
# Fuzzes the parsers with AFL++ for a given number of minutes per target:
#   scripts/fuzz.sh MINUTES [TARGET...]     targets: settings request_items safe_web_char text md5
# Builds fuzz/ on its own with afl-g++ (classic gcc mode: the sources need gcc's -fexec-charset)
# and AddressSanitizer plus UndefinedBehaviorSanitizer, so undefined behaviour ends a run as a crash.
# Runs FUZZ_JOBS targets at a time (default 3), each from its seed corpus in fuzz/corpus/<target>,
# and prints executions and findings per target; findings stay in $FUZZ_OUT/<target>/default/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: scripts/fuzz.sh MINUTES [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings request_items safe_web_char text md5)
jobs=${FUZZ_JOBS:-3}
build=${FUZZ_BUILD_DIR:-build-fuzz}
out=${FUZZ_OUT:-$build/findings}

if ! command -v afl-fuzz >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends afl++
fi

sanitizers="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all"
CXX=afl-g++ AFL_QUIET=1 cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
AFL_QUIET=1 cmake --build "$build" -j4 --target "${targets[@]/#/fuzz_}"

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
run() {
  local target=$1
  rm -rf "$out/$target"
  mkdir -p "$out/$target"
  afl-fuzz -i "fuzz/corpus/$target" -o "$out/$target" -m none -t 1000 -V $((minutes * 60)) \
    -- "$build/fuzz_$target" @@ >"$out/$target.log" 2>&1 || true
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
printf '%-15s %12s %8s %6s %6s\n' target executions execs/s crashes hangs
for target in "${targets[@]}"; do
  stats="$out/$target/default/fuzzer_stats"
  if [ ! -f "$stats" ]; then
    echo "$target: no statistics, see $out/$target.log"
    status=1
    continue
  fi
  value() { sed -n "s/^$1 *: *//p" "$stats"; }
  printf '%-15s %12s %8s %6s %6s\n' "$target" "$(value execs_done)" "$(value execs_per_sec)" \
    "$(value saved_crashes)" "$(value saved_hangs)"
  [ "$(value saved_crashes)" = 0 ] || status=1
done
exit $status
