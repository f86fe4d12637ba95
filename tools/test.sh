#!/usr/bin/env bash
# test.sh: everything `make test` runs: native tests (release, address and thread sanitizers), the web page in
# headless Chromium, Valgrind over the demo's update, a short run of every fuzz target, the Windows
# builds and their tests under Wine, the release files of make dist, and the hardening of the
# shipped binaries; and pelmora-cli on the real Linux USB stack in a QEMU guest.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# Each fuzz target runs this long in make test; make fuzz runs them for as long as asked.
fuzz_seconds=${PELMORA_TEST_FUZZ_SECONDS:-60}

step() { printf '\n=== %s\n' "$*"; }

step "release build and tests"
tools/build.sh release
# The end-to-end tests drive pelmora-cli in a terminal window of tmux, and read its JSON with python3.
tools/ensure-packages.sh tmux python3
ctest --test-dir build/release --output-on-failure -j "$jobs"

step "sanitizer build and tests"
tools/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "thread sanitizer over the updates that run side by side"
tools/build.sh tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R 'SideBySide|Fleet|Signals'

step "arm64 cross build, its tests under QEMU's user-mode emulation"
tools/test-cross.sh arm64

step "the real Linux USB stack: pelmora-cli in a guest of Debian's kernel under QEMU"
tests/usb/run.sh

step "the real Linux USB stack on arm64: the arm64 package in a guest of Debian's arm64 kernel"
tests/usb/run-arm64.sh

step "web page in headless Chromium"
tests/web/run.sh

step "one complete update under Valgrind memcheck"
tools/valgrind-demo.sh

step "fuzz targets, ${fuzz_seconds} s each"
tools/fuzz.sh "$fuzz_seconds"

step "Windows builds"
tools/windows.sh

step "Windows program under Wine"
tests/windows/run.sh

step "release files: make dist, the zips, the Debian package installed and removed, manual pages, udev rule"
tests/dist/run.sh

step "hardened binaries"
tools/check-hardening.sh --require-windows
