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
#             minimal 10 ms sender, on the same route; then again with every core of the host busy;
#   ModemManager: without the package's rule, what it sends to the instrument.
# With USB_GUEST_ARCH=arm64 the guest is the arm64 one (tests/usb/run-arm64.sh), the package installed
# in it with dpkg -i first; TCG emulates its processor far slower than a real board runs.
# A benchmark, not a test: it fails only when an update fails. Usage: tools/usb-bench.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/../tests/usb/bench-lib.sh"
source "$(dirname "$0")/tick-lib.sh"
runs=${1:-3}
usb_prepare >/dev/null
transfer_floor_ms=3060
whole_floor_ms=7060

cat >"$usb_work/update.sh" <<'GUEST'
if [ -e /pelmora.deb ]; then
  dpkg -i -F depends /pelmora.deb >/dev/null 2>&1
  export PATH=/usr/bin:/bin
fi
started=$(cut -d ' ' -f 1 /proc/uptime)
pelmora-cli --yes >update.out 2>&1
status=$?
ended=$(cut -d ' ' -f 1 /proc/uptime)
echo "run $started $ended $status"
GUEST

: >"$usb_work/times"
# The yardstick (tools/yardstick) on the same route, a guest of its own after each of pelmora-cli's.
cat >"$usb_work/yardstick.sh" <<'GUEST'
zr614-yardstick /dev/ttyACM0 /firmware-3.01.hex
echo "yardstick exit $?"
GUEST
# Updates a simulated instrument in a guest that runs script $2, whose frame times go to
# $usb_work/$1.ft; fails the benchmark unless the image arrived intact and the guest printed $3.
guest_update() {
  local name=$1
  cp "$usb_work/$2" "$usb_work/$name.sh"
  usb_start_sim "$name" --usb-redir "$usb_work/$name.sock" --timeout 240000 --frame-times "$usb_work/$name.ft" \
    >/dev/null
  usb_run_guest "$name" --redir "$usb_work/$name.sock"
  usb_end_sim "$name"
  if ! grep -q 'image intact' "$usb_work/$name.out" || ! grep -q "$3" "$usb_work/$name.guest"; then
    echo "usb-bench: update $name in the guest failed" >&2
    cat "$usb_work/$name.guest" "$usb_work/$name.out" >&2
    exit 1
  fi
}

# One run on the route, the host loaded as $1 says (idle or busy): pelmora-cli's update in one
# guest, then the yardstick's in another; their frame times go to $usb_work/$1-cli.N.ft and -yard.N.ft.
update_pair() {
  local load=$1 run=$2 name=$1-cli.$2 first last whole transfers
  guest_update "$name" update.sh '^run .* 0$'
  first=$(sed -n 's/^zr614-sim: \([0-9]*\) ms: frame 1 accepted.*/\1/p' "$usb_work/$name.err" | tail -n 1)
  last=$(sed -n 's/^zr614-sim: \([0-9]*\) ms: frame 307 accepted.*/\1/p' "$usb_work/$name.err" | tail -n 1)
  whole=$(awk '/^run / { printf "%.0f", ($3 - $2) * 1000 }' "$usb_work/$name.guest")
  transfers=$(sed -n 's/^zr614-sim: usb: bulk OUT \([0-9]*\) transfers.*/\1/p' "$usb_work/$name.out")
  [ "$load" != idle ] || echo "$((last - first)) $whole $transfers" >>"$usb_work/times"
  echo "real kernel, $load, run $run: transfer $((last - first)) ms, whole $whole ms, $transfers bulk OUT transfers"
  [ "${USB_GUEST_ARCH:-amd64}" != amd64 ] || guest_update "$load-yard.$run" yardstick.sh '^yardstick exit 0$'
}

for run in $(seq "$runs"); do update_pair idle "$run"; done
# Every core busy with a loop of its own, the guests' emulation among them; the loops end with the
# benchmark, also when it fails.
if [ "${USB_GUEST_ARCH:-amd64}" = amd64 ]; then
  trap 'stop_busy; usb_cleanup' EXIT
  start_busy
  for run in $(seq "$runs"); do update_pair busy "$run"; done
  stop_busy
fi

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
transfer=$(awk '{ print $1 }' "$usb_work/times" | median)
whole=$(awk '{ print $2 }' "$usb_work/times" | median)
echo
label="cdc_acm, guest kernel"
if [ "${USB_GUEST_ARCH:-amd64}" != amd64 ]; then
  label="cdc_acm, $USB_GUEST_ARCH guest kernel"
  echo "the $USB_GUEST_ARCH guest: TCG emulates its processor far slower than a real board runs, so its ratios are an upper bound"
fi
echo "medians of $runs runs through cdc_acm in a QEMU guest (TCG); transfer floor $transfer_floor_ms ms, whole-run floor $whole_floor_ms ms"
printf '%-28s %8s %8s %6s %8s %8s %6s\n' link transfer floor ratio whole floor ratio
awk -v label="$label" -v t="$transfer" -v tf="$transfer_floor_ms" -v w="$whole" -v wf="$whole_floor_ms" \
  'BEGIN { printf "%-28s %8d %8d %6.3f %8d %8d %6.3f\n", label, t, tf, t / tf, w, wf, w / wf }'

# The amd64 guest alone carries the yardstick and ModemManager.
if [ "${USB_GUEST_ARCH:-amd64}" = amd64 ]; then
echo
echo "the 10 ms tick through cdc_acm, $runs runs each: frame start-to-start gaps in ms (median, p90) and transfer"
echo "(first frame to last, ms) of pelmora-cli and the yardstick; busy: a busy loop on each of the $(nproc) cores"
printf '%-28s %-4s %7s %7s %7s %7s %8s %8s %6s\n' link load cli p90 yard p90 cli yard ratio
for load in idle busy; do
  read -r cli_gap cli_p90 <<<"$(frame_gaps "$usb_work/$load"-cli.*.ft)"
  read -r yard_gap yard_p90 <<<"$(frame_gaps "$usb_work/$load"-yard.*.ft)"
  cli_span=$(frame_span "$usb_work/$load"-cli.*.ft)
  yard_span=$(frame_span "$usb_work/$load"-yard.*.ft)
  awk -v l="$load" -v cm="$cli_gap" -v cp="$cli_p90" -v ym="$yard_gap" -v yp="$yard_p90" -v ct="$cli_span" \
    -v yt="$yard_span" 'BEGIN { printf "%-28s %-4s %7.3f %7.3f %7.3f %7.3f %8.1f %8.1f %6.3f\n", "cdc_acm, guest kernel",
      l, cm, cp, ym, yp, ct, yt, ct / yt }'
done

# ModemManager without the package's rule. Debian's release filters a lone ttyACM out ("port
# filtered: forbidden") unless the device has more ports or is marked for it; here a rule marks it
# (ID_MM_DEVICE_PROCESS), as the releases before that filter took every port that announces AT
# commands. It opens the port and writes AT commands, which the device records.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/mmopen.sh" <<'GUEST'
usb_device=$(usb_device_of ttyACM0)
echo 0 >"$usb_device/authorized"
: >/etc/udev/rules.d/70-pelmora.rules
echo 'SUBSYSTEM=="tty", ATTRS{product}=="*ZR614*", ENV{ID_MM_DEVICE_PROCESS}="1"' >/etc/udev/rules.d/60-take.rules
udevadm control --reload
start_modem_manager || echo "ModemManager did not start"
echo 1 >"$usb_device/authorized"
wait_for_text mm.log 600 'ttyACM0/probe\] port is not AT-capable' || echo "ModemManager never gave up the port"
grep -c "ttyACM0/at\] --> 'AT<CR>'" mm.log | sed 's/^/AT commands logged: /'
GUEST
usb_start_sim mmopen --usb-redir "$usb_work/mmopen.sock" --at-commands --record "$usb_work/mmopen" \
  --timeout 240000 >/dev/null
usb_run_guest mmopen --redir "$usb_work/mmopen.sock"
usb_end_sim mmopen
at_bytes=$(grep -a -o $'AT\r' "$usb_work/mmopen.in" | wc -l)
echo
echo "ModemManager without the package's rule, the port marked for it: $(sed -n 's/^AT commands logged: //p' \
  "$usb_work/mmopen.guest") AT commands in its log; the device received $(wc -c <"$usb_work/mmopen.in") bytes \
before any update, $at_bytes of them AT<CR>"
fi
