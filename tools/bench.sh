#!/usr/bin/env bash
# bench.sh: full updates of the simulated ZR614, timed against their floors (make bench).
#
# Each run takes the application branch (3.00 to 3.01). Every line of pelmora-cli is stamped on
# arrival, and the ratios are measured in the same run:
#   transfer: from the first tick to the success message, over 307 frames at one per 10 ms tick;
#             the first tick comes 600 ms after "Downloading new firmware..." (100 ms before
#             arming, 500 ms after it in this branch);
#   whole run: from the start of pelmora-cli to its end, over the pauses that the sequence
#             mandates (4000 ms) plus the ticks plus the line time at 921,600 baud, 10 bits a byte;
#   parallel: four instruments updated by one pelmora-cli at once, over the whole run of one.
# A benchmark, not a test: it fails only when an update fails. Usage: tools/bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

tools/ensure-packages.sh cmake g++ make libgtest-dev
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target zr614-sim pelmora-cli >/dev/null

# Bytes on the line in the application branch: to the instrument "\r\n", "BOOT\r\n", "BOOT 1\r\n"
# and the image; from it the wake-up answer "ZR614 VER 3.00\r\n", "BOOT 0\r\n", the ready byte
# and one answer per frame.
image_bytes=46524
frames=307
line_bytes=$((2 + 6 + 8 + image_bytes + 16 + 8 + 1 + frames))
transfer_floor_ms=$((frames * 10))
pauses_ms=4000
whole_floor_ms=$(awk -v p="$pauses_ms" -v t="$transfer_floor_ms" -v b="$line_bytes" 'BEGIN { printf "%.1f", p + t + b * 10 * 1000 / 921600 }')

work=$(mktemp -d)
sim_pids=()
cleanup() {
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

stamp_lines() {
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

# Starts a simulator whose report goes to $work/sim-$1.out and prints the device it offers.
start_simulator() {
  build/release/sim/zr614-sim --quiet --timeout 60000 >"$work/sim-$1.out" 2>/dev/null &
  sim_pids+=($!)
  for _ in $(seq 200); do
    [ "$(wc -l <"$work/sim-$1.out")" -ge 1 ] && break
    sleep 0.05
  done
  head -n 1 "$work/sim-$1.out"
}

# Waits for the simulators and fails the benchmark unless each received the image intact.
end_simulators() {
  local name failed=0
  for pid in "${sim_pids[@]}"; do wait "$pid" || failed=1; done
  sim_pids=()
  for name in "$@"; do
    grep -q 'image intact' "$work/sim-$name.out" || failed=1
  done
  return $failed
}

echo "floors: transfer $transfer_floor_ms ms; whole run $whole_floor_ms ms ($pauses_ms ms of pauses, $transfer_floor_ms ms of ticks, $line_bytes bytes on the line)"
for run in $(seq "$runs"); do
  port=$(start_simulator one)
  started=$EPOCHREALTIME
  build/release/cli/pelmora-cli --port "$port" --yes | stamp_lines >"$work/run.log"
  ended=$EPOCHREALTIME
  if ! end_simulators one || ! grep -q ' ZR614 firmware updated to version 3.01$' "$work/run.log"; then
    echo "bench: run $run failed" >&2
    cat "$work/run.log" "$work/sim-one.out" >&2
    exit 1
  fi

  ports=()
  for i in 1 2 3 4; do ports+=(--port "$(start_simulator "four-$i")"); done
  four_started=$EPOCHREALTIME
  build/release/cli/pelmora-cli "${ports[@]}" --yes >"$work/four.log"
  four_ended=$EPOCHREALTIME
  if ! end_simulators four-1 four-2 four-3 four-4; then
    echo "bench: run $run with four instruments failed" >&2
    cat "$work/four.log" "$work"/sim-four-*.out >&2
    exit 1
  fi

  awk -v run="$run" -v started="$started" -v ended="$ended" -v tf="$transfer_floor_ms" -v wf="$whole_floor_ms" \
      -v four_started="$four_started" -v four_ended="$four_ended" '
    / Downloading new firmware\.\.\.$/ { armed = $1 }
    / ZR614 firmware updated to version 3\.01$/ { done = $1 }
    END {
      transfer = (done - armed) * 1000 - 600
      whole = (ended - started) * 1000
      four = (four_ended - four_started) * 1000
      printf "run %d: transfer %.0f ms, ratio %.3f; whole run %.0f ms, ratio %.3f; four at once %.0f ms, ratio %.3f\n",
        run, transfer, transfer / tf, whole, whole / wf, four, four / whole
    }' "$work/run.log" | tee -a "$work/ratios"
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
transfer_ratio=$(awk '{ print $7 }' "$work/ratios" | tr -d ';' | median)
whole_ratio=$(awk '{ print $13 }' "$work/ratios" | tr -d ';' | median)
parallel_ratio=$(awk '{ print $20 }' "$work/ratios" | median)
echo "median of $runs runs: transfer ratio $transfer_ratio, whole-run ratio $whole_ratio (target: at most 1.05 each)"
echo "four instruments at once over one: ratio $parallel_ratio (target: at most 1.1)"
