#!/usr/bin/env bash
# test-cross.sh: the cross build's tests (tools/cross.sh) on this machine under QEMU's user-mode
# emulation: the unit tests all, the end-to-end tests but for the long real-time tables that the
# native builds run in full. The programs that the tests start (zr614-sim, pelmora-cli, through
# tmux too) run through binfmt_misc, which hands them to the emulator with the target's loader.
# Each test that user mode cannot serve is left out with its reason printed.
#
# Usage: tools/test-cross.sh arm64|armhf
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: tools/test-cross.sh arm64|armhf}
case "$arch" in
  arm64) triplet=aarch64-linux-gnu qemu=aarch64 ;;
  armhf) triplet=arm-linux-gnueabihf qemu=arm ;;
  *) echo "test-cross.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
tools/ensure-packages.sh qemu-user qemu-user-binfmt binfmt-support tmux python3 util-linux
tools/cross.sh "$arch"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The emulator looks for the target's loader and libraries below /etc/qemu-binfmt/ARCH, which
# Debian leaves for the machine's owner to point at a sysroot: there, the cross compiler's.
if [ ! -e "/etc/qemu-binfmt/$qemu" ]; then
  $sudo mkdir -p /etc/qemu-binfmt
  $sudo ln -s "/usr/$triplet" "/etc/qemu-binfmt/$qemu"
fi
if [ ! -e "/proc/sys/fs/binfmt_misc/qemu-$qemu" ]; then
  [ -e /proc/sys/fs/binfmt_misc/register ] || $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  $sudo update-binfmts --enable "qemu-$qemu"
fi

# NAME|REASON: the tests that user-mode emulation cannot serve, each for its reason.
excluded=(
  "SerialLineSettingsTest.LineIsRawEightBitsNoParityOneStopBit|the emulator's terminal settings know no rate above 460800 baud"
  "Rates/SerialSpeedTest.OpenSetsTheLineSpeed/Baud921600|the emulator's terminal settings know no rate above 460800 baud"
  "SerialExclusiveTest.AnotherDescriptorGetsNeitherOpenNorLock|the emulator does not pass TIOCGEXCL on"
  "PortRefusal.OwnControllingTerminalIsRefused|the emulator's /proc/self/stat gives tty_nr 0: no controlling terminal is seen"
)
exclude_regex=""
for entry in "${excluded[@]}"; do
  echo "left out under emulation: ${entry%%|*}: ${entry#*|}"
  exclude_regex+="${exclude_regex:+|}^${entry%%|*}( |$)"
done
# The long real-time tables, which the native builds run in full: of the recovery table the case
# of an updater killed mid-transfer, which leaves the device exclusive; of the fleet none.
echo "left out under emulation: the real-time recovery table but for Frame150_Sigkill, and the fleet tests: whole updates in real time that the native builds run in full"
exclude_regex+='|^Table/RealTimeRecovery\..*/(AfterRestartCommand|AfterWakeUp|Frame0|Frame1_|Frame306|Frame150_CtrlC|Frame150_Sigterm)|^Fleet'
# The end-to-end tests wait on real lines more than they compute, even emulated: on a small machine
# two run to a core.
jobs=$(nproc)
e2e_jobs=$((jobs < 4 ? 2 * jobs : jobs))
ctest --test-dir "build/$arch" --output-on-failure -j "$jobs" -LE e2e -E "$exclude_regex"
ctest --test-dir "build/$arch" --output-on-failure -j "$e2e_jobs" -L e2e -E "$exclude_regex"
