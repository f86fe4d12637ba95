#!/usr/bin/env bash
# demo.sh: one firmware update of the simulated ZR614 from 3.00 to 3.01, no hardware needed (make demo).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/ensure-packages.sh cmake g++ make libgtest-dev pkg-config libusbredirparser-dev
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target zr614-sim pelmora-cli >/dev/null

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The simulator runs the application firmware 3.00; its first line names its pseudo-terminal.
build/release/sim/zr614-sim --quiet --timeout 60000 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do
  [ "$(wc -l <"$work/sim.out")" -ge 1 ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
port=$(head -n 1 "$work/sim.out")
if [ -z "$port" ]; then
  echo "demo: the simulator did not start" >&2
  cat "$work/sim.err" >&2
  exit 1
fi
echo "Simulated ZR614 with firmware 3.00 on $port"
echo "\$ pelmora-cli --port $port --yes"

cli_status=0
build/release/cli/pelmora-cli --port "$port" --yes || cli_status=$?

# The simulator ends its run when the updater has closed the line, and reports what arrived.
sim_status=0
wait "$sim_pid" || sim_status=$?
sim_pid=""
tail -n +2 "$work/sim.out"
[ "$cli_status" -eq 0 ] && [ "$sim_status" -eq 0 ]
