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

# The end-to-end tests spend their time waiting on the 10 ms tick of real serial lines, not on the
# processor: on a small machine several run to a core.
e2e_jobs=$((jobs < 4 ? 4 * jobs : jobs))
run_ctest() {  # DIR [ctest options]: the unit tests one to a core, then the end-to-end tests
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE e2e "$@"
  ctest --test-dir "$dir" --output-on-failure -j "$e2e_jobs" -L e2e "$@"
}

# Each step says how long the one before it took, so that a slow machine shows where its time goes.
step_started=$SECONDS
step() {
  [ -z "${step_name:-}" ] || printf '=== %s: %d s\n' "$step_name" $((SECONDS - step_started))
  step_name=$*
  step_started=$SECONDS
  printf '\n=== %s\n' "$*"
}
trap '[ $? -ne 0 ] || step "all steps passed"' EXIT

step "release build and tests"
tools/build.sh release
# The end-to-end tests drive pelmora-cli in a terminal window of tmux, and read its JSON with python3.
tools/ensure-packages.sh tmux python3
run_ctest build/release

step "sanitizer build and tests"
tools/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build/asan

step "thread sanitizer over the updates that run side by side"
# Only the programs and test binaries that hold those updates: the rest would be built for nothing.
tools/build.sh tsan pelmora-cli zr614-sim engine_tests pelmora_e2e_tests pelmora_serial_posix_tests pelmora_cli_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_ctest build/tsan -R 'SideBySide|Fleet|Signals'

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
