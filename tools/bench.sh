#!/usr/bin/env bash
# bench.sh: full updates of the simulated ZR614, timed against their floors (make bench).
#
# Every run takes the application branch (3.00 to 3.01), once with one instrument and once with
# four updated by one pelmora-cli at once, on two links: the bare pseudo-terminal, where bytes
# cross at once, and the line of a USB adapter (zr614-sim --line-rate 921600 --usb-frame-us 1000),
# where each byte takes 10 bits at 921,600 baud and data crosses the bus in 1 ms frames. Every line
# of pelmora-cli is stamped on arrival, and the ratios are measured in the same run:
#   transfer: from the first tick to the success message, over 307 frames at one per 10 ms tick;
#             the first tick comes 600 ms after "Downloading new firmware..." (100 ms before
#             arming, 500 ms after it in this branch); with four, the slowest port's;
#   whole run: from the start of pelmora-cli to its end, over its floor: the pauses that the
#             sequence mandates (4000 ms), 306 ticks to the last frame, and what no pause or tick
#             covers: the wake-up, the bootloader query and the last frame, each with its answer,
#             on the line and 1 ms for the instrument to answer each;
#   four/one: the whole run of four instruments at once over that of one, on the same link.
# Then the same update through the real kernel's cdc_acm in a QEMU guest (tools/usb-bench.sh), and
# the web page's figures in headless Chromium (tools/bench-web.sh).
# A benchmark, not a test: it fails only when an update fails. Usage: tools/bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

tools/ensure-packages.sh cmake g++ make libgtest-dev pkg-config libusbredirparser-dev
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target zr614-sim pelmora-cli >/dev/null

frames=307
transfer_floor_ms=$((frames * 10))
pauses_ms=4000
ticks_ms=$(((frames - 1) * 10))
# Bytes of the exchanges outside the pauses and ticks: "\r\n" and "ZR614 VER 3.00\r\n"; "BOOT\r\n"
# and "BOOT 0\r\n"; the last frame of 212 bytes and its answer.
exchange_bytes=$((2 + 16 + 6 + 8 + 212 + 1))
answer_ms=3

# The whole-run floor on a link of this many baud; 0 for bytes that take no time.
whole_floor() {
  awk -v p="$pauses_ms" -v t="$ticks_ms" -v a="$answer_ms" -v b="$exchange_bytes" -v rate="$1" \
    'BEGIN { printf "%.1f", p + t + a + (rate ? b * 10 * 1000 / rate : 0) }'
}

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

# Starts a simulator with the link's options, whose report goes to $work/sim-$1.out, and prints
# the device it offers.
start_simulator() {
  local name=$1
  shift
  build/release/sim/zr614-sim --quiet --timeout 60000 "$@" >"$work/sim-$name.out" 2>/dev/null &
  sim_pids+=($!)
  for _ in $(seq 200); do
    [ "$(wc -l <"$work/sim-$name.out")" -ge 1 ] && break
    sleep 0.05
  done
  head -n 1 "$work/sim-$name.out"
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

# Updates $1 instruments at once on the link whose simulator options follow, and appends
# "instruments transfer_ms whole_ms" to $work/times.
measure() {
  local count=$1 ports=() names=() i started ended
  shift
  for i in $(seq "$count"); do
    ports+=(--port "$(start_simulator "$i" "$@")")
    names+=("$i")
  done
  started=$EPOCHREALTIME
  build/release/cli/pelmora-cli "${ports[@]}" --yes | stamp_lines >"$work/run.log"
  ended=$EPOCHREALTIME
  if ! end_simulators "${names[@]}" ||
      [ "$(grep -c 'ZR614 firmware updated to version 3.01$' "$work/run.log")" -lt "$count" ]; then
    echo "bench: an update of $count instrument(s) with simulator options '$*' failed" >&2
    cat "$work/run.log" "$work"/sim-*.out >&2
    exit 1
  fi
  # With one port the lines are the bare texts; with several each follows its port's name.
  awk -v count="$count" -v started="$started" -v ended="$ended" '
    count > 1 && $2 !~ /:$/ { next }
    { port = count > 1 ? $2 : "one" }
    / Downloading new firmware\.\.\.$/ { armed[port] = $1 }
    / ZR614 firmware updated to version 3\.01$/ { done[port] = $1 }
    END {
      for (p in done) {
        t = (done[p] - armed[p]) * 1000 - 600
        if (t > transfer) transfer = t
      }
      printf "%d %.0f %.0f\n", count, transfer, (ended - started) * 1000
    }' "$work/run.log" >>"$work/times"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Prints the table rows of one link from $work/times, medians of the runs.
report_link() {
  local label=$1 floor=$2 count transfer whole one_whole
  one_whole=$(awk '$1 == 1 { print $3 }' "$work/times" | median)
  for count in 1 4; do
    transfer=$(awk -v c="$count" '$1 == c { print $2 }' "$work/times" | median)
    whole=$(awk -v c="$count" '$1 == c { print $3 }' "$work/times" | median)
    awk -v label="$label" -v c="$count" -v t="$transfer" -v tf="$transfer_floor_ms" -v w="$whole" -v wf="$floor" \
        -v one="$one_whole" 'BEGIN {
      printf "%-28s %11d %8d %6.3f %8d %8.1f %6.3f", label, c, t, t / tf, w, wf, w / wf
      if (c > 1) printf " %8.3f", w / one
      printf "\n"
    }'
  done
}

links=("bare pseudo-terminal|0|" "921600 baud, 1 ms USB frames|921600|--line-rate 921600 --usb-frame-us 1000")
rows=()
for link in "${links[@]}"; do
  IFS='|' read -r label rate options <<<"$link"
  floor=$(whole_floor "$rate")
  : >"$work/times"
  for run in $(seq "$runs"); do
    # shellcheck disable=SC2086 # the options are words
    measure 1 $options
    # shellcheck disable=SC2086
    measure 4 $options
    echo "$label, run $run: $(tail -n 2 "$work/times" | awk '{ printf "%s%d at once: transfer %d ms, whole %d ms", (NR > 1 ? "; " : ""), $1, $2, $3 }')"
  done
  rows+=("$(report_link "$label" "$floor")")
done

echo
echo "medians of $runs runs; transfer floor $transfer_floor_ms ms (307 ticks of 10 ms); whole-run floor:"
echo "$pauses_ms ms of pauses + $ticks_ms ms of ticks + $answer_ms ms of answers + $exchange_bytes bytes on the line"
printf '%-28s %11s %8s %6s %8s %8s %6s %8s\n' link instruments transfer ratio whole floor ratio four/one
printf '%s\n' "${rows[@]}"
echo "targets with the line model: transfer ratio at most 1.02, whole-run ratio at most 1.03"

echo
tools/tick-bench.sh "$runs"

echo
tools/usb-bench.sh "$runs"
echo
USB_GUEST_ARCH=arm64 tools/usb-bench.sh "$runs"

echo
tools/bench-web.sh "$runs"
