#!/usr/bin/env bash
# usb-bench.sh: full updates through the guest's real cdc_acm driver, timed against their floors
# (part of make bench). Each run boots a guest of Debian's kernel under QEMU (TCG) with the
# simulated ZR614 as a USB device (zr614-sim --usb-redir) and updates it once, 3.00 to 3.01:
#   transfer: frame 1 to frame 307 as the device receives them, on the simulator's clock, over
#             its floor of 306 ticks of 10 ms;
#   whole run: pelmora-cli's start to its end on the guest's clock (10 ms steps), over the floor
#             of the pauses and ticks (7060 ms);
#   USB transfers: the bulk OUT transfers of the run, one per write of the updater;
#   the tick: the gaps between the frames' first bytes as the device received them, and the
#             transfer from the first one to the last, beside the yardstick's (tools/yardstick), a
#             minimal 10 ms sender, on the same route.
# A benchmark, not a test: it fails only when an update fails. Usage: tools/usb-bench.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/../tests/usb/bench-lib.sh"
source "$(dirname "$0")/frame-times.sh"
runs=${1:-3}
usb_prepare >/dev/null
transfer_floor_ms=3060
whole_floor_ms=7060

cat >"$usb_work/update.sh" <<'GUEST'
started=$(cut -d ' ' -f 1 /proc/uptime)
pelmora-cli --yes >update.out 2>&1
status=$?
ended=$(cut -d ' ' -f 1 /proc/uptime)
echo "run $started $ended $status"
GUEST

: >"$usb_work/times"
for run in $(seq "$runs"); do
  cp "$usb_work/update.sh" "$usb_work/run$run.sh"
  usb_start_sim "run$run" --usb-redir "$usb_work/run$run.sock" --timeout 240000 --frame-times "$usb_work/run$run.ft" \
    >/dev/null
  usb_run_guest "run$run" --redir "$usb_work/run$run.sock"
  usb_end_sim "run$run"
  if ! grep -q 'image intact' "$usb_work/run$run.out" || ! grep -q '^run .* 0$' "$usb_work/run$run.guest"; then
    echo "usb-bench: update $run in the guest failed" >&2
    cat "$usb_work/run$run.guest" "$usb_work/run$run.out" >&2
    exit 1
  fi
  first=$(sed -n 's/^zr614-sim: \([0-9]*\) ms: frame 1 accepted.*/\1/p' "$usb_work/run$run.err" | tail -n 1)
  last=$(sed -n 's/^zr614-sim: \([0-9]*\) ms: frame 307 accepted.*/\1/p' "$usb_work/run$run.err" | tail -n 1)
  whole=$(awk '/^run / { printf "%.0f", ($3 - $2) * 1000 }' "$usb_work/run$run.guest")
  transfers=$(sed -n 's/^zr614-sim: usb: bulk OUT \([0-9]*\) transfers.*/\1/p' "$usb_work/run$run.out")
  echo "$((last - first)) $whole $transfers" >>"$usb_work/times"
  echo "real kernel, run $run: transfer $((last - first)) ms, whole $whole ms, $transfers bulk OUT transfers"
done

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
transfer=$(awk '{ print $1 }' "$usb_work/times" | median)
whole=$(awk '{ print $2 }' "$usb_work/times" | median)
echo
echo "medians of $runs runs through cdc_acm in a QEMU guest (TCG); transfer floor $transfer_floor_ms ms, whole-run floor $whole_floor_ms ms"
printf '%-28s %8s %8s %6s %8s %8s %6s\n' link transfer floor ratio whole floor ratio
awk -v t="$transfer" -v tf="$transfer_floor_ms" -v w="$whole" -v wf="$whole_floor_ms" \
  'BEGIN { printf "%-28s %8d %8d %6.3f %8d %8d %6.3f\n", "cdc_acm, guest kernel", t, tf, t / tf, w, wf, w / wf }'

# The yardstick (tools/yardstick) on the same route, one guest a run: the gaps between the frames'
# first bytes as the device received them, and the first frame's start to the last one's.
cat >"$usb_work/yardstick.sh" <<'GUEST'
zr614-yardstick /dev/ttyACM0 /firmware-3.01.hex
echo "yardstick exit $?"
GUEST
for run in $(seq "$runs"); do
  cp "$usb_work/yardstick.sh" "$usb_work/yard$run.sh"
  usb_start_sim "yard$run" --usb-redir "$usb_work/yard$run.sock" --timeout 240000 \
    --frame-times "$usb_work/yard$run.ft" >/dev/null
  usb_run_guest "yard$run" --redir "$usb_work/yard$run.sock"
  usb_end_sim "yard$run"
  if ! grep -q 'image intact' "$usb_work/yard$run.out" || ! grep -q '^yardstick exit 0$' "$usb_work/yard$run.guest"; then
    echo "usb-bench: the yardstick's update $run in the guest failed" >&2
    cat "$usb_work/yard$run.guest" "$usb_work/yard$run.out" >&2
    exit 1
  fi
done
read -r cli_gap cli_p90 <<<"$(frame_gaps "$usb_work"/run*.ft)"
read -r yard_gap yard_p90 <<<"$(frame_gaps "$usb_work"/yard*.ft)"
cli_span=$(frame_span "$usb_work"/run*.ft)
yard_span=$(frame_span "$usb_work"/yard*.ft)
echo
echo "the 10 ms tick through cdc_acm: frame start-to-start gaps in ms (median, p90) and transfer (first frame to last, ms)"
printf '%-28s %7s %7s %7s %7s %8s %8s %6s\n' link cli p90 yard p90 cli yard ratio
awk -v cm="$cli_gap" -v cp="$cli_p90" -v ym="$yard_gap" -v yp="$yard_p90" -v ct="$cli_span" -v yt="$yard_span" \
  'BEGIN { printf "%-28s %7.3f %7.3f %7.3f %7.3f %8.1f %8.1f %6.3f\n", "cdc_acm, guest kernel", cm, cp, ym, yp, ct, yt, ct / yt }'
