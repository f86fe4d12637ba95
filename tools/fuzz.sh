#!/usr/bin/env bash
# fuzz.sh: builds the libFuzzer targets with clang (build/fuzz) and runs all of them in parallel
# for SECONDS each (default 60), starting from the seed corpora in tests/fuzz/corpus/<target>/.
#
# Usage: tools/fuzz.sh [SECONDS]
# New inputs that reach new code go to build/fuzz/corpus/<target>/; a crash is kept as
# build/fuzz/artifacts/<target>-crash-* and reproduced with build/fuzz/tests/fuzz/<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

tools/ensure-packages.sh clang cmake make libgtest-dev
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
tools/ensure-packages.sh "libclang-rt-${clang_major}-dev"

build=build/fuzz
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DPELMORA_SANITIZE=ON -DPELMORA_FUZZ=ON "$(tools/werror-option.sh)" >/dev/null
cmake --build "$build" --target fuzzers -j "$(nproc)"

# The longest input that each target is given: enough for its structure, small enough to stay fast.
declare -A max_len=(
  [image_fuzzer]=4096
  [dialogue_fuzzer]=2048
  [update_fuzzer]=4096
  [friendly_name_fuzzer]=1024
  [port_enumeration_fuzzer]=2048
  [json_text_fuzzer]=512
)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/logs" "$build/artifacts"
declare -A pids=()
for target in "${!max_len[@]}"; do
  binary="$build/tests/fuzz/$target"
  [ -x "$binary" ] || continue
  mkdir -p "$build/corpus/$target"
  "$binary" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len="${max_len[$target]}" \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "tests/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1 &
  pids[$target]=$!
done

failed=0
for target in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$target]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$target.log")
    echo "fuzz: $target: ok, ${runs:-?} runs in ${seconds} s"
  else
    failed=1
    echo "fuzz: $target: FAILED (log: $build/logs/$target.log)" >&2
    grep -E 'fuzz check failed|ERROR: (Address|Undefined|Leak)Sanitizer|runtime error|deadly signal|timeout|out-of-memory' \
      "$build/logs/$target.log" | head -n 5 >&2 || true
    ls "$build/artifacts/$target-"* 2>/dev/null | sed "s|^|  reproduce: $build/tests/fuzz/$target |" >&2 || true
  fi
done
exit "$failed"
