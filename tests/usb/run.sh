#!/usr/bin/env bash
# run.sh: the USB bench's cases: pelmora-cli in a guest of Debian's own kernel under QEMU, the
# simulated ZR614 on the guest's real USB stack (cdc_acm through usb-redir, ftdi_sio through QEMU's
# usb-serial), udev's real systemd-udevd and 70-pelmora.rules, and Debian's ModemManager. Five
# guests boot side by side, as many at once as there are cores; each case is one row of the table
# at the end. Exit status 1 when a case failed.
set -euo pipefail
source "$(dirname "$0")/bench-lib.sh"
usb_prepare
kernel_version=$(cat "$usb_root/build/usb-guest/kernel-version")
serial=ZR614-BENCH-7

# The instrument on cdc_acm: the listing, one update with the automatic port choice, and two other
# programs trying the port meanwhile, root (whom TIOCEXCL would let through to the device) and a
# user, both kept off by the UUCP lock file before their open.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/acm.sh" <<'GUEST'
echo "kernel $(uname -r)"
echo "bus path $(basename "$(readlink -f /sys/class/tty/ttyACM0/device/..)")"
ls -l /dev/ttyACM0
udevadm info /dev/ttyACM0 | grep 'TAGS='
pelmora-cli --list >list.out 2>&1; echo "list exit $?" >>list.out
pelmora-cli --list --json >list.json
pelmora-cli --yes >update.out 2>&1 &
update=$!
wait_for_text update.out 300 'Downloading new firmware' || echo "the transfer never began"
pelmora-cli --port /dev/ttyACM0 --yes >root.out 2>&1; echo "exit $?" >>root.out
chmod 666 /dev/ttyACM0
su bench -s /bin/sh -c 'pelmora-cli --port /dev/ttyACM0 --yes' >user.out 2>&1; echo "exit $?" >>user.out
wait $update; echo "exit $?" >>update.out
for f in list.out list.json update.out root.out user.out; do sed "s/^/$f: /" $f; done
GUEST

# Unplugged at frame 150, plugged in again 3 s later: the failure, then --wait, with the times at
# which the node appeared and pelmora-cli took it.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/unplug.sh" <<'GUEST'
{ timeout 60 pelmora-cli --yes 2>&1; echo "exit $?"; } | stamp >first.out
( for _ in $(seq 600); do [ -e /dev/ttyACM0 ] && break; sleep 0.05; done; cut -d ' ' -f 1 /proc/uptime >appeared ) &
{ timeout 60 pelmora-cli --wait --count 1 --yes 2>&1; echo "exit $?"; } | stamp >wait.out
echo "appeared $(cat appeared)"
for f in first.out wait.out; do sed "s/^/$f: /" $f; done
GUEST

# Unplugged as --wait first opens its port, plugged in again 1.5 s later; the results its log records.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/vanish.sh" <<'GUEST'
{ timeout 60 pelmora-cli --wait --count 1 --yes --log log.jsonl 2>&1; echo "exit $?"; } | stamp >wait.out
sed "s/^/wait.out: /" wait.out
grep -o '"result":"[a-z]*"' log.jsonl | sed "s/^/log.jsonl: /"
GUEST

# Debian's ModemManager on the D-Bus system bus, as a desktop runs it, and the instrument announcing
# AT commands plugged in under it (authorized again) while --wait waits: the package's rule keeps
# ModemManager off the port, and the update goes through.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/mm.sh" <<'GUEST'
usb_device=$(usb_device_of ttyACM0)
echo 0 >"$usb_device/authorized"
start_modem_manager || echo "ModemManager did not start"
{ timeout 60 pelmora-cli --wait --count 1 --yes 2>&1; echo "exit $?"; } >wait.out &
waiter=$!
sleep 1
echo 1 >"$usb_device/authorized"
wait $waiter
grep 'ttyACM0' mm.log | sed 's/^/mm.log: /'
sed 's/^/wait.out: /' wait.out
GUEST

# QEMU's FTDI device, whose product string is its own: the port given, and no uaccess tag.
cat "$usb_root/tests/usb/guest-lib.sh" - >"$usb_work/ftdi.sh" <<'GUEST'
udevadm info /dev/ttyUSB0 | grep -c 'TAGS=.*uaccess' | sed 's/^/uaccess tags /'
pelmora-cli --list >list.out 2>&1
pelmora-cli --port /dev/ttyUSB0 --yes >update.out 2>&1; echo "exit $?" >>update.out
for f in list.out update.out; do sed "s/^/$f: /" $f; done
GUEST

started=$EPOCHREALTIME
usb_start_sim acm --usb-redir "$usb_work/acm.sock" --serial "$serial" --timeout 240000 >/dev/null
usb_start_sim unplug --usb-redir "$usb_work/unplug.sock" --unplug-at-frame 150 --replug-after 3000 \
  --timeout 240000 >/dev/null
usb_start_sim vanish --usb-redir "$usb_work/vanish.sock" --unplug-at-open --replug-after 1500 \
  --timeout 240000 >/dev/null
usb_start_sim mm --usb-redir "$usb_work/mm.sock" --at-commands --record "$usb_work/mm" --timeout 240000 >/dev/null
ftdi_pty=$(usb_start_sim ftdi --timeout 240000)
# Each guest's emulated processor takes a core of its own: no more guests at once than cores.
guests=(acm "--redir $usb_work/acm.sock" unplug "--redir $usb_work/unplug.sock"
        vanish "--redir $usb_work/vanish.sock" mm "--redir $usb_work/mm.sock" ftdi "--ftdi $ftdi_pty")
guest_pids=()
for ((i = 0; i < ${#guests[@]}; i += 2)); do
  while [ ${#guest_pids[@]} -ge "$(nproc)" ]; do
    wait -n "${guest_pids[@]}" || true
    running=()
    for pid in "${guest_pids[@]}"; do ! kill -0 "$pid" 2>/dev/null || running+=("$pid"); done
    guest_pids=("${running[@]}")
  done
  # shellcheck disable=SC2086 # the options are words
  usb_run_guest "${guests[i]}" ${guests[i + 1]} &
  guest_pids+=($!)
done
wait "${guest_pids[@]}" || true
for name in acm unplug vanish mm ftdi; do usb_end_sim "$name"; done
elapsed=$(awk -v s="$started" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')

# The first SET_CONTROL_LINE_STATE after the line coding of the update: both lines dropped.
lines_after_coding() {
  awk '/SET_LINE_CODING 921600 8N1/ { coded = 1; next } coded && /SET_CONTROL_LINE_STATE/ { print; exit }' \
    "$usb_work/acm.out" | grep -q 'DTR off, RTS off'
}
# From the update's line coding to the coding put back at its close, only pelmora-cli's own drop of
# DTR and RTS: the second programs' opens never reached the device.
no_lines_raised_meanwhile() {
  awk '/SET_LINE_CODING 921600 8N1/ { coded = 1; next }
       coded && /SET_LINE_CODING/ { exit }
       coded && /SET_CONTROL_LINE_STATE/ { print }' "$usb_work/acm.out" | grep -vq 'DTR off, RTS off' && return 1
  has acm.out "SET_LINE_CODING 921600 8N1"
}
json_port_matches() {
  local bus
  bus=$(sed -n 's/^bus path //p' "$usb_work/acm.guest")
  [ -n "$bus" ] || return 1
  sed -n 's/^list.json: //p' "$usb_work/acm.guest" | python3 -c '
import json, sys
ports = json.load(sys.stdin)["ports"]
acm = [p for p in ports if p["port"] == "/dev/ttyACM0"][0]
want = {"vendor_id": "1209", "product_id": "0001", "serial_number": sys.argv[1], "usb_location": sys.argv[2],
        "instrument": True, "taken_without_port": True}
sys.exit(0 if all(acm[k] == v for k, v in want.items()) else 1)' "$serial" "$bus"
}
# --wait took the plugged-in instrument a settle time (1 s) after its node appeared, at the least.
settled() {
  local appeared found
  appeared=$(sed -n 's/^appeared //p' "$usb_work/unplug.guest")
  found=$(sed -n 's/^wait.out: \([0-9.]*\) ZR614 found on .*/\1/p' "$usb_work/unplug.guest")
  [ -n "$appeared" ] && [ -n "$found" ] && awk -v a="$appeared" -v f="$found" 'BEGIN { exit !(f - a >= 0.95) }'
}

echo "USB bench: five guests of Linux $kernel_version side by side, $elapsed s"
check "the guest runs Debian's kernel $kernel_version" has acm.guest "^kernel $kernel_version$"
check "--list marks /dev/ttyACM0, the instrument, taken without --port" \
  has acm.guest "^list.out: \* /dev/ttyACM0 .*ZR614 USB UART .*USB .*$serial .*taken without --port"
check "--list --json: 1209:0001, the serial number and the bus path from sysfs" json_port_matches
check "the automatic port choice takes /dev/ttyACM0 and updates it through cdc_acm" \
  has acm.guest "^update.out: ZR614 firmware updated to version 3.01"
check "the image arrived intact" has acm.out "image intact"
check "the device received the line coding 921600 8N1, and no byte at another" \
  lacks acm.out "garbled"
check "SET_LINE_CODING 921600 8N1 reached the device" has acm.out "SET_LINE_CODING 921600 8N1"
check "after the kernel raised DTR and RTS at open, pelmora-cli dropped both" lines_after_coding
check "udev: the instrument's node has the uaccess tag" has acm.guest "TAGS=.*:uaccess:"
check "root opening the held port: in use, the holder named" \
  has acm.guest "^root.out: Error: /dev/ttyACM0 is in use by another program: pelmora-cli (process [0-9]*)"
check "a user opening the held port: the lock file, in use, the holder named" \
  has acm.guest "^user.out: Error: /dev/ttyACM0 is in use by another program: pelmora-cli (process [0-9]*)"
check "neither second program's open reached the device: no DTR or RTS raised mid-update" \
  no_lines_raised_meanwhile
check "the second programs end with exit status 1" \
  bash -c "[ \"\$(grep -c '^\\(root\\|user\\).out: exit 1$' '$usb_work/acm.guest')\" = 2 ]"
check "unplugged at frame 150: the update fails and says so, no hang" \
  bash -c "grep -q '^first.out: [0-9.]* ZR614 is not responding.$' '$usb_work/unplug.guest' &&
           grep -q '^first.out: [0-9.]* exit 1$' '$usb_work/unplug.guest'"
check "unplugged at frame 150: the last line tells the unplug and the next step" \
  grep -q '^first.out: [0-9.]* The ZR614 was unplugged during the update and waits in its bootloader: plug it in again and run the update again to finish it\.$' "$usb_work/unplug.guest"
check "plugged in again: --wait finishes the update from the bootloader" \
  bash -c "grep -q '^wait.out: [0-9.]* exit 0$' '$usb_work/unplug.guest' && grep -q 'image intact' '$usb_work/unplug.out' &&
           ! grep -q '^wait.out: .*Initializing bootloader' '$usb_work/unplug.guest'"
check "--wait takes the new node only after its settle time" settled
check "a node that goes as --wait opens it is taken again when back, not counted as failed" \
  bash -c "grep -q '^wait.out: [0-9.]* 1 updated, 0 failed$' '$usb_work/vanish.guest' &&
           grep -q '^wait.out: [0-9.]* exit 0$' '$usb_work/vanish.guest' && grep -q 'image intact' '$usb_work/vanish.out'"
check "the node that went as it opened leaves no record: the log holds the one update" \
  bash -c "[ \"\$(grep '^log.jsonl: ' '$usb_work/vanish.guest')\" = 'log.jsonl: \"result\":\"updated\"' ]"
check "the node that went as it opened is told as unplugged" \
  bash -c "grep -q '^wait.out: [0-9.]* Error: /dev/ttyACM0 went away as it was opened (unplugged)\\.$' '$usb_work/vanish.guest' &&
           grep -q '^wait.out: [0-9.]* Plug the instrument in again; with --wait' '$usb_work/vanish.guest'"
check "ModemManager, Debian's on the system bus, leaves the port that announces AT commands alone: the rule's mark" \
  has mm.guest "^mm.log: .*(tty/ttyACM0): port filtered: device is blocklisted"
check "nothing reached the device before pelmora-cli's wake-up, and --wait right after the plug updated it" \
  bash -c "[ \"\$(head -c 8 '$usb_work/mm.in' | od -An -c | tr -s ' ')\" = ' \\r \\n B O O T \\r \\n' ] &&
           grep -q '^wait.out: exit 0$' '$usb_work/mm.guest' && grep -q 'image intact' '$usb_work/mm.out' &&
           ! grep -q garbled '$usb_work/mm.out'"
check "ftdi_sio: a whole update with --port /dev/ttyUSB0" \
  bash -c "grep -q '^update.out: exit 0$' '$usb_work/ftdi.guest' && grep -q 'image intact' '$usb_work/ftdi.out'"
check "udev: the FTDI node of another product has no uaccess tag, and --list marks no port" \
  bash -c "grep -q '^uaccess tags 0$' '$usb_work/ftdi.guest' && ! grep -q '^list.out: \*' '$usb_work/ftdi.guest'"
echo "usb: $passed passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  usb_show_guests acm unplug vanish mm ftdi
  exit 1
fi
