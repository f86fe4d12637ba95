#!/usr/bin/env bash
# run-arm64.sh: the USB bench's cases on arm64: Debian's arm64 kernel, busybox and udev in QEMU's
# virt board (qemu-system-aarch64, TCG, a Cortex-A57), the arm64 package of the cross build
# installed with dpkg -i in the guest, then the simulated ZR614 through the real cdc_acm (usb-redir)
# with the automatic port choice, and through ftdi_sio (QEMU's usb-serial) with --port; in the
# second guest also an instrument unplugged at frame 150 and plugged in again 3 s later, finished
# by --wait. Two guests side by side; each case is one row of the table at the end. Exit status 1
# when a case failed.
set -euo pipefail
export USB_GUEST_ARCH=arm64
source "$(dirname "$0")/bench-lib.sh"
usb_prepare
kernel_version=$(cat "$usb_root/build/usb-guest-arm64/kernel-version")
serial=ZR614-ARM-7

# Put before each case: the package installed as a user installs it, and udev told of its rule.
install_package='
dpkg -i -F depends /pelmora.deb >dpkg.out 2>&1; echo "dpkg exit $?" >>dpkg.out
export PATH=/usr/bin:/bin
udevadm control --reload
udevadm trigger --action=add
udevadm settle --timeout=20
'
{ cat "$usb_root/tests/usb/guest-lib.sh"; echo "$install_package"; cat <<'GUEST'
echo "kernel $(uname -r) $(uname -m)"
echo "cli $(command -v pelmora-cli)"
udevadm info /dev/ttyACM0 | grep 'TAGS='
pelmora-cli --list >list.out 2>&1; echo "list exit $?" >>list.out
pelmora-cli --yes >update.out 2>&1; echo "exit $?" >>update.out
for f in dpkg.out list.out update.out; do sed "s/^/$f: /" $f; done
GUEST
} >"$usb_work/acm.sh"
{ cat "$usb_root/tests/usb/guest-lib.sh"; echo "$install_package"; cat <<'GUEST'
pelmora-cli --port /dev/ttyUSB0 --yes >update.out 2>&1; echo "exit $?" >>update.out
{ timeout 90 pelmora-cli --yes 2>&1; echo "exit $?"; } >first.out
{ timeout 90 pelmora-cli --wait --count 1 --yes 2>&1; echo "exit $?"; } >wait.out
for f in dpkg.out update.out first.out wait.out; do sed "s/^/$f: /" $f; done
GUEST
} >"$usb_work/ftdi.sh"

started=$EPOCHREALTIME
usb_start_sim acm --usb-redir "$usb_work/acm.sock" --serial "$serial" --timeout 400000 >/dev/null
ftdi_pty=$(usb_start_sim ftdi --timeout 400000)
usb_start_sim unplug --usb-redir "$usb_work/unplug.sock" --unplug-at-frame 150 --replug-after 3000 \
  --timeout 400000 >/dev/null
usb_run_guest acm --redir "$usb_work/acm.sock" &
acm_guest=$!
usb_run_guest ftdi --ftdi "$ftdi_pty" --redir "$usb_work/unplug.sock" &
wait $acm_guest $! || true
for name in acm ftdi unplug; do usb_end_sim "$name"; done
elapsed=$(awk -v s="$started" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')

echo "USB bench on arm64: two guests of Linux $kernel_version under qemu-system-aarch64 side by side, $elapsed s"
check "the guest runs Debian's arm64 kernel $kernel_version" has acm.guest "^kernel $kernel_version aarch64$"
check "dpkg -i installs pelmora_1.0-1_arm64.deb" \
  bash -c "grep -q '^dpkg.out: dpkg exit 0$' '$usb_work/acm.guest' && grep -q '^cli /usr/bin/pelmora-cli$' '$usb_work/acm.guest'"
check "udev: the package's rule tags the instrument's node uaccess" has acm.guest "TAGS=.*:uaccess:"
check "--list marks /dev/ttyACM0, the instrument, taken without --port" \
  has acm.guest "^list.out: \* /dev/ttyACM0 .*ZR614 USB UART .*USB .*$serial .*taken without --port"
check "the automatic port choice updates the instrument through cdc_acm, image intact" \
  bash -c "grep -q '^update.out: exit 0$' '$usb_work/acm.guest' && grep -q 'image intact' '$usb_work/acm.out'"
check "SET_LINE_CODING 921600 8N1 reached the device" has acm.out "SET_LINE_CODING 921600 8N1"
check "ftdi_sio: a whole update with --port /dev/ttyUSB0, image intact" \
  bash -c "grep -q '^update.out: exit 0$' '$usb_work/ftdi.guest' && grep -q 'image intact' '$usb_work/ftdi.out'"
check "unplugged at frame 150: the update fails and says so" \
  bash -c "grep -q '^first.out: ZR614 is not responding.$' '$usb_work/ftdi.guest' &&
           grep -q '^first.out: exit 1$' '$usb_work/ftdi.guest'"
check "plugged in again: --wait finishes the update, image intact" \
  bash -c "grep -q '^wait.out: exit 0$' '$usb_work/ftdi.guest' && grep -q 'image intact' '$usb_work/unplug.out'"
echo "usb arm64: $passed passed, $failed failed"
if [ "$failed" -gt 0 ]; then
  usb_show_guests acm ftdi
  tail -n 5 "$usb_work/unplug.out" "$usb_work/unplug.err"
  exit 1
fi
