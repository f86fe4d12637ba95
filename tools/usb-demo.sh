#!/usr/bin/env bash
# usb-demo.sh: one whole update of the simulated ZR614 as a USB device (zr614-sim --usb-redir)
# by pelmora-cli in a guest of Debian's own kernel under QEMU, its port found by cdc_acm, udev and
# sysfs (make usb-demo). Prints what the guest sees and the simulator's report of what reached the
# device: every line coding and modem-line change with its time, and the bulk transfers.
set -euo pipefail
source "$(dirname "$0")/../tests/usb/bench-lib.sh"
usb_prepare

# The arm64 guest (make usb-demo ARCH=arm64) carries the package, installed as a user installs it.
cat >"$usb_work/demo.sh" <<'GUEST'
if [ -e /pelmora.deb ]; then
  echo "\$ dpkg -i pelmora_1.0-1_arm64.deb"
  dpkg -i -F depends /pelmora.deb
  export PATH=/usr/bin:/bin
  udevadm control --reload && udevadm trigger --action=add && udevadm settle --timeout=20
fi
echo "\$ uname -rm"
uname -rm
echo "\$ pelmora-cli --list"
pelmora-cli --list
echo "\$ pelmora-cli --list --json"
pelmora-cli --list --json
echo "\$ pelmora-cli --yes | cat"
pelmora-cli --yes | cat
GUEST
usb_start_sim demo --usb-redir "$usb_work/demo.sock" --serial ZR614SIM0001 --timeout 240000 >/dev/null
started=$EPOCHREALTIME
usb_run_guest demo --redir "$usb_work/demo.sock"
ended=$EPOCHREALTIME
usb_end_sim demo
echo "--- in the guest (Debian's kernel under QEMU, TCG, no network device)"
cat "$usb_work/demo.guest"
echo "--- zr614-sim's report"
tail -n +2 "$usb_work/demo.out"
awk -v s="$started" -v e="$ended" 'BEGIN { printf "--- QEMU ran %.1f s from power-on to power-off\n", e - s }'
exit "$(cat "$usb_work/demo.status")"
