#!/usr/bin/env bash
# test.sh: everything `make test` runs: native tests (release and sanitizers), then the Windows builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n=== %s\n' "$*"; }

step "release build and tests"
tools/build.sh release
ctest --test-dir build/release --output-on-failure -j "$jobs"

step "sanitizer build and tests"
tools/build.sh asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

if [ -x tools/windows.sh ]; then
  step "Windows builds"
  tools/windows.sh
fi
if [ -x tests/windows/run.sh ]; then
  step "Windows program under Wine"
  tests/windows/run.sh
fi
