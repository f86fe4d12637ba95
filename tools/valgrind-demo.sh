#!/usr/bin/env bash
# valgrind-demo.sh: the demo's update (pelmora-cli against zr614-sim: the application firmware
# answers, the instrument restarts into its bootloader and takes the whole carried image) with the
# CLI under Valgrind memcheck. Fails on any memory error, on a definite leak, and on a descriptor
# left open on the device at exit. Takes about ten seconds.
#
# Usage: tools/valgrind-demo.sh [SIMULATOR OPTION]...   (e.g. --start-in-bootloader, --noise)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure-packages.sh valgrind cmake g++ make libgtest-dev pkg-config libusbredirparser-dev

build=build/valgrind
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target pelmora-cli zr614-sim

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/zr614-sim" --quiet --timeout 120000 "$@" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
device=""
for _ in $(seq 100); do
  device=$(head -n 1 "$work/sim.out" 2>/dev/null || true)
  [ -n "$device" ] && break
  sleep 0.05
done
[ -n "$device" ] || { echo "valgrind-demo: zr614-sim gave no device" >&2; cat "$work/sim.err" >&2; exit 1; }

status=0
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite --track-fds=yes \
  --log-file="$work/valgrind.log" "$build/cli/pelmora-cli" --port "$device" --yes </dev/null ||
  status=$?
wait "$sim_pid" || true
sim_pid=""
tail -n +2 "$work/sim.out"

problems=()
[ "$status" = 0 ] || problems+=("pelmora-cli ended with status $status")
grep -q 'ERROR SUMMARY: 0 errors' "$work/valgrind.log" || problems+=("memcheck reported errors")
grep -q 'definitely lost: [1-9]' "$work/valgrind.log" && problems+=("memory definitely lost")
grep -Eq "Open file descriptor [0-9]+: $device\$" "$work/valgrind.log" && problems+=("a descriptor left open on $device")
grep -q 'image intact' "$work/sim.out" || problems+=("the instrument did not receive the image intact")
if [ ${#problems[@]} -gt 0 ]; then
  cat "$work/valgrind.log" >&2
  printf 'valgrind-demo: %s\n' "${problems[@]}" >&2
  exit 1
fi
grep -E 'ERROR SUMMARY|definitely lost|in use at exit' "$work/valgrind.log" | sed 's/^==[0-9]*== /valgrind-demo: /'
echo "valgrind-demo: one complete update under memcheck, clean"
