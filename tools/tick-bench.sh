#!/usr/bin/env bash
# tick-bench.sh: pelmora-cli's 10 ms tick against a yardstick, a minimal 10 ms sender written from
# the protocol alone (tools/yardstick), on the same pseudo-terminal links (part of make bench).
# Each run updates a simulated ZR614 (zr614-sim --frame-times) once with each sender; the figures
# come from the times at which each frame's first byte reached the instrument:
#   start-to-start: the median and the 90th percentile of the gaps between frames, over all runs;
#   transfer: the first frame's start to the last one's, pelmora-cli's over the yardstick's
#             (medians of the runs).
# Then all again with every core of the host kept busy by a busy loop of its own.
# A benchmark, not a test: it fails only when an update fails. Usage: tools/tick-bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/tick-lib.sh
runs=${1:-3}

tools/ensure-packages.sh cmake g++ make libgtest-dev pkg-config libusbredirparser-dev
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target zr614-sim pelmora-cli zr614-yardstick >/dev/null

work=$(mktemp -d)
cleanup() {
  stop_busy
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One update by sender $1 (cli or yardstick) on the link whose simulator options follow; its frame
# times go to $work/$1.N.
update_once() {
  local sender=$1 n=$2 device sim status=0
  shift 2
  build/release/sim/zr614-sim --quiet --timeout 60000 --frame-times "$work/$sender.$n" "$@" >"$work/sim.out" &
  sim=$!
  for _ in $(seq 200); do
    [ -s "$work/sim.out" ] && break
    sleep 0.05
  done
  device=$(head -n 1 "$work/sim.out")
  case $sender in
    cli) build/release/cli/pelmora-cli --port "$device" --yes >"$work/sender.out" 2>&1 || status=$? ;;
    yardstick) build/release/tools/yardstick/zr614-yardstick "$device" res/firmware-3.01.hex >"$work/sender.out" 2>&1 ||
      status=$? ;;
  esac
  wait "$sim" || status=1
  if [ "$status" != 0 ] || ! grep -q 'image intact' "$work/sim.out"; then
    echo "tick-bench: an update by $sender with simulator options '$*' failed" >&2
    cat "$work/sender.out" "$work/sim.out" >&2
    exit 1
  fi
}

links=("bare pseudo-terminal|" "921600 baud, 1 ms USB frames|--line-rate 921600 --usb-frame-us 1000")
rows=()
for load in idle busy; do
  [ "$load" != busy ] || start_busy
  for link in "${links[@]}"; do
    IFS='|' read -r label options <<<"$link"
    rm -f "$work"/cli.* "$work"/yardstick.*
    for run in $(seq "$runs"); do
      # shellcheck disable=SC2086 # the options are words
      update_once yardstick "$run" $options
      # shellcheck disable=SC2086
      update_once cli "$run" $options
    done
    read -r cli_median cli_p90 <<<"$(frame_gaps "$work"/cli.*)"
    read -r yard_median yard_p90 <<<"$(frame_gaps "$work"/yardstick.*)"
    cli_transfer=$(frame_span "$work"/cli.*)
    yard_transfer=$(frame_span "$work"/yardstick.*)
    rows+=("$(awk -v l="$label" -v load="$load" -v cm="$cli_median" -v cp="$cli_p90" -v ym="$yard_median" \
      -v yp="$yard_p90" -v ct="$cli_transfer" -v yt="$yard_transfer" 'BEGIN {
      printf "%-28s %-4s %7.3f %7.3f %7.3f %7.3f %8.1f %8.1f %6.3f", l, load, cm, cp, ym, yp, ct, yt, ct / yt }')")
    echo "${rows[-1]}" | sed 's/^/tick: /'
  done
  stop_busy
done

echo
echo "the 10 ms tick, $runs runs each of pelmora-cli and the yardstick (a minimal 10 ms sender); frame"
echo "start-to-start gaps in ms (median, p90) and transfer (first frame to last, ms) as the instrument saw them;"
echo "busy: a busy loop on each of the $(nproc) cores"
printf '%-28s %-4s %7s %7s %7s %7s %8s %8s %6s\n' link load cli p90 yard p90 cli yard ratio
printf '%s\n' "${rows[@]}"
echo "targets: start-to-start median within 0.05 ms of 10, transfer ratio at most 1.01 idle and 1.03 busy"
