#!/usr/bin/env bash
# usb-bench.sh: full updates through the guest's real cdc_acm driver, timed against their floors
# (part of make bench). Each run boots a guest of Debian's kernel under QEMU (TCG) with the
# simulated ZR614 as a USB device (zr614-sim --usb-redir) and updates it once, 3.00 to 3.01:
#   transfer: frame 1 to frame 307 as the device receives them, on the simulator's clock, over
#             its floor of 306 ticks of 10 ms;
#   whole run: pelmora-cli's start to its end on the guest's clock (10 ms steps), over the floor
#             of the pauses and ticks (7060 ms);
#   USB transfers: the bulk OUT transfers of the run, one per write of the updater;
#   start-to-start: the gaps between the frames' first bytes as the device received them.
# A benchmark, not a test: it fails only when an update fails. Usage: tools/usb-bench.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/../tests/usb/bench-lib.sh"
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
# The gaps between the frames' first bytes as the device received them, over all runs.
read -r gap_median gap_p90 < <(for run in $(seq "$runs"); do
  awk 'NR > 1 { printf "%.3f\n", ($2 - p) / 1000 } { p = $2 }' "$usb_work/run$run.ft"
done | sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f\n", v[int((NR + 1) / 2)], v[int(NR * 0.9)] }')
echo
echo "medians of $runs runs through cdc_acm in a QEMU guest (TCG); transfer floor $transfer_floor_ms ms, whole-run floor $whole_floor_ms ms"
printf '%-28s %8s %8s %6s %8s %8s %6s\n' link transfer floor ratio whole floor ratio
awk -v t="$transfer" -v tf="$transfer_floor_ms" -v w="$whole" -v wf="$whole_floor_ms" \
  'BEGIN { printf "%-28s %8d %8d %6.3f %8d %8d %6.3f\n", "cdc_acm, guest kernel", t, tf, t / tf, w, wf, w / wf }'
echo "frame start-to-start through cdc_acm: median $gap_median ms, p90 $gap_p90 ms"
