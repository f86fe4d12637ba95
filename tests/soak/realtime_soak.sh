#!/usr/bin/env bash
# realtime_soak.sh: a few dozen real-time updates of pelmora-cli against zr614-sim, all at once,
# each with a fault drawn at random (fixed seed); each must end with its fault's message and exit
# status, the simulator must see the line closed (or have hung up itself), and the CLI must leave
# no descriptor open on the device (checked at its exit by the preloaded fd_audit library).
#
# Usage: realtime_soak.sh PELMORA_CLI ZR614_SIM FD_AUDIT_LIBRARY [RUNS] [SEED]
set -uo pipefail
cli=$1
sim=$2
audit=$3
runs=${4:-30}
RANDOM=${5:-614}

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# The CLI of the sanitizer build loads its runtime after the preloaded audit; that is sound here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# Each scenario: the simulator's options | the CLI's answer option | CLI exit status | a line the
# CLI must print | how the simulator's run ends | the frames it must have accepted.
scenarios=(
  "--start-in-bootloader|--no|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
  "|--no|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
  "--start-in-bootloader --noise|--no|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
  "--start-in-bootloader --refuse-frame 3 --refuse-times 2|--no|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
  "--start-in-bootloader --refuse-frame 5 --refuse-times 4|--no|1|Data send = 592. Frames sent = 4|the updater closed the line|4"
  "--start-in-bootloader --silent-at-frame 2|--no|1|ZR614 is not responding.|the updater closed the line|1"
  "--start-in-bootloader --hang-up-at-frame 3|--no|1|ZR614 is not responding.|the instrument hung up|2"
  "--short-reply|--no|1|ZR614 did not respond. Make sure unit is turned on|the updater closed the line|0"
  "--version-text 2.50|--no|1|Error, firmware can not be updated. Invalid ZR614 bootloader version.|the updater closed the line|0"
  "--version-text 3.10|--no|1|Are you sure you want to down grade to version 3.01?|the updater closed the line|0"
  "--version-text 3.10|--yes|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
  "--start-in-bootloader --no-ready|--no|1|ZR614 bootloader not responding.|the updater closed the line|0"
  "--restart-time 400|--no|0|ZR614 firmware updated to version 3.01|the updater closed the line|307"
)

# One update: writes "ok" or the reason of failure to $work/$1.result.
run_one() {
  local n=$1 scenario=$2
  local sim_options answer status expected sim_end frames
  IFS='|' read -r sim_options answer status expected sim_end frames <<<"$scenario"
  local dir="$work/$n"
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  # Not --quiet: the simulator's log on standard error ends with how its run ended.
  "$sim" --timeout 60000 $sim_options >"$dir/sim.out" 2>"$dir/sim.err" &
  local sim_pid=$!
  local device=""
  for _ in $(seq 100); do
    device=$(head -n 1 "$dir/sim.out" 2>/dev/null)
    [ -n "$device" ] && break
    sleep 0.05
  done
  if [ -z "$device" ]; then
    echo "the simulator gave no device" >"$dir/result"
    return
  fi
  PELMORA_FD_AUDIT_DEVICE="$device" LD_PRELOAD="$audit" timeout 90 \
    "$cli" --port "$device" --quiet "$answer" </dev/null >"$dir/cli.out" 2>"$dir/cli.err"
  local cli_status=$?
  wait "$sim_pid"
  local reason=""
  [ "$cli_status" = "$status" ] || reason+="exit status $cli_status, not $status; "
  grep -qF -- "$expected" "$dir/cli.out" || reason+="no line '$expected'; "
  grep -q '^fd-audit: nothing left open' "$dir/cli.err" || reason+="$(grep '^fd-audit' "$dir/cli.err" || echo 'the fd audit did not run'); "
  grep -qF -- "zr614-sim: $sim_end" "$dir/sim.err" || reason+="the simulator's run did not end with '$sim_end'; "
  grep -q "in $frames frames;" "$dir/sim.out" || reason+="the simulator did not accept $frames frames; "
  echo "${reason:-ok}" >"$dir/result"
}

start=$SECONDS
for n in $(seq "$runs"); do
  scenario=${scenarios[$((RANDOM % ${#scenarios[@]}))]}
  echo "$scenario" >"$work/scenario.$n"
  run_one "$n" "$scenario" &
done
wait

failed=0
for n in $(seq "$runs"); do
  result=$(cat "$work/$n/result" 2>/dev/null || echo "no result")
  if [ "$result" != ok ]; then
    failed=1
    echo "run $n ($(cut -d'|' -f1,2 "$work/scenario.$n")): $result"
    sed 's/^/  cli: /' "$work/$n/cli.out" "$work/$n/cli.err" 2>/dev/null | head -n 20
    sed 's/^/  sim: /' "$work/$n/sim.out" "$work/$n/sim.err" 2>/dev/null | head -n 10
  fi
done
echo "realtime soak: $runs updates in $((SECONDS - start)) s, $([ $failed = 0 ] && echo 'all as expected' || echo 'FAILURES above')"
exit "$failed"
