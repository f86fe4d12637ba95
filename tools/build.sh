#!/usr/bin/env bash
# build.sh: configures and builds one native flavour: release (hardened), asan (address, undefined
# behaviour and leak sanitizers) or tsan (thread sanitizer); every target, or only those named after it.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-release}
targets=("${@:2}")
tools/ensure-packages.sh cmake g++ make libgtest-dev pkg-config libusbredirparser-dev
jobs=$(nproc)
werror=$(tools/werror-option.sh)
case "$flavour" in
  release) cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "$werror" >/dev/null ;;
  asan) cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DPELMORA_SANITIZE=ON "$werror" >/dev/null ;;
  tsan) cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZE_THREADS=ON "$werror" >/dev/null ;;
  *) echo "build.sh: unknown flavour $flavour" >&2; exit 2 ;;
esac
cmake --build "build/$flavour" -j "$jobs" ${targets[@]:+--target "${targets[@]}"}
