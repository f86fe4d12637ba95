#!/usr/bin/env bash
# cross.sh: `make arm64`, `make armhf`: cross-builds every target, tests included, for Linux on an Arm
# processor with Debian's cross compilers and the project's flags, into build/ARCH. The tests run
# there under QEMU's user-mode emulation (tools/test-cross.sh).
#
# Usage: tools/cross.sh arm64|armhf [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: tools/cross.sh arm64|armhf [TARGET...]}
targets=("${@:2}")
case "$arch" in
  arm64) triplet=aarch64-linux-gnu toolchain=cmake/linux-aarch64.cmake ;;
  armhf) triplet=arm-linux-gnueabihf toolchain=cmake/linux-armhf.cmake ;;
  *) echo "cross.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
tools/ensure-packages.sh cmake make "g++-$triplet" "binutils-$triplet" googletest qemu-user pkg-config
cmake -S . -B "build/$arch" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  "$(tools/werror-option.sh)" >/dev/null
cmake --build "build/$arch" -j "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
