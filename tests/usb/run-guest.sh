#!/usr/bin/env bash
# run-guest.sh: boots the USB bench's guest under QEMU (TCG, no network device), runs one shell
# script in it and prints what the script printed; its exit status is the script's.
#
# Usage: tests/usb/run-guest.sh [--redir SOCKET] [--ftdi PTY [--ftdi-serial TEXT]] SCRIPT
#   --redir SOCKET  a usb-redir device on the xHCI controller, its chardev a client of SOCKET
#                   (zr614-sim --usb-redir SOCKET)
#   --ftdi PTY      QEMU's own FTDI usb-serial device, its chardev the serial device PTY
#                   (zr614-sim's pseudo-terminal), with the serial number TEXT
# The guest is tests/usb/build-guest.sh's; the kernel's console goes to $USB_GUEST_CONSOLE when set.
# Exit status 125 when the guest never said how the script ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
guest=$here/../../build/usb-guest
[ "${USB_GUEST_ARCH:-amd64}" = amd64 ] || guest=$guest-$USB_GUEST_ARCH
devices=()
ftdi_serial=FTDISIM1
while [ $# -gt 1 ]; do
  case $1 in
    --redir) devices+=(-chardev "socket,id=redir,path=$2" -device usb-redir,chardev=redir,bus=xhci.0); shift 2 ;;
    --ftdi) ftdi_path=$2; shift 2 ;;
    --ftdi-serial) ftdi_serial=$2; shift 2 ;;
    *) echo "run-guest.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
script=$1
if [ -n "${ftdi_path:-}" ]; then
  devices+=(-chardev "serial,id=ftdi,path=$ftdi_path" -device "usb-serial,chardev=ftdi,bus=xhci.0,serial=$ftdi_serial")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/case"
cp "$script" "$work/case/case.sh"
# The script rides in a second archive after the cached one; the kernel unpacks both.
(cd "$work/case" && echo case.sh | cpio -o -H newc --quiet) | gzip -1 >"$work/case.gz"
cat "$guest/initrd.gz" "$work/case.gz" >"$work/initrd.gz"

# nested KVM hangs on this kind of machine: TCG, always. The arm64 guest (USB_GUEST_ARCH=arm64)
# is Arm's virt board, whose one UART is the console; the case's port is a PCI serial port there.
machine=(qemu-system-x86_64 -accel tcg -m 384) console=ttyS0 result=(-serial chardev:result) result_tty="" limit=300
if [ "${USB_GUEST_ARCH:-amd64}" = arm64 ]; then
  machine=(qemu-system-aarch64 -M virt -cpu cortex-a57 -accel tcg -m 512) console=ttyAMA0
  result=(-device pci-serial,chardev=result) result_tty=" result_tty=/dev/ttyS0" limit=600
fi
timeout "$limit" "${machine[@]}" -nodefaults -no-user-config -display none -no-reboot -nic none \
  -kernel "$guest/vmlinuz" -initrd "$work/initrd.gz" -append "console=$console loglevel=4 panic=-1$result_tty" \
  -chardev "file,id=console,path=$work/console.log" -serial chardev:console \
  -chardev "file,id=result,path=$work/result.log" "${result[@]}" \
  -device qemu-xhci,id=xhci "${devices[@]}" </dev/null || true
[ -z "${USB_GUEST_CONSOLE:-}" ] || cp "$work/console.log" "$USB_GUEST_CONSOLE"
tr -d '\r' <"$work/result.log" | grep -v '^guest: exit [0-9]*$' || true
status=$(tr -d '\r' <"$work/result.log" | sed -n 's/^guest: exit \([0-9]*\)$/\1/p' | tail -n 1)
if [ -z "$status" ]; then
  echo "run-guest.sh: the guest never finished the script; its console ends:" >&2
  tail -n 30 "$work/console.log" >&2
  exit 125
fi
exit "$status"
