#!/usr/bin/env bash
# run.sh: runs the Windows program for real under Wine, against the simulated ZR614, and checks
# what its window shows and what arrived at the instrument.
#
# Usage: tests/windows/run.sh [SCENARIO...]   (default: all; names as in tests/windows/scenarios)
# Each scenario is a script of tests/windows/ui-driver.exe (see ui_driver.cpp) and what the
# simulator must report at its end. Output of each in build/wine-tests/NAME/.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
HERE=$ROOT/tests/windows
WORK=$ROOT/build/wine-tests
# shellcheck source=wine_env.sh
. "$HERE/wine_env.sh"

PROGRAM_TIMEOUT=120
passed=0
failed=0
failures=()
selected=("$@")

wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local name
  for name in "${selected[@]}"; do
    [ "$name" = "$1" ] && return 0
  done
  return 1
}

record() {
  local name=$1 problem=$2
  if [ -z "$problem" ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name: $problem"
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

# scenario NAME SIMULATOR [OPTIONS...]
#   SIMULATOR: intact (the whole image must arrive), incomplete (the update must not end in a
#   complete image), or none (no instrument); OPTIONS go to the simulator.
scenario() {
  local name=$1 expect=$2
  shift 2
  wanted "$name" || return 0
  local dir=$WORK/$name problem=
  rm -rf "$dir"
  mkdir -p "$dir"
  rm -f "$WINEPREFIX/dosdevices/com5"
  if [ "$expect" != none ] && ! sim_start "$dir/sim" --quiet "$@"; then
    record "$name" "the simulator did not start"
    return
  fi

  timeout -k 5 "$PROGRAM_TIMEOUT" wine "$PELMORA" >"$dir/pelmora.log" 2>&1 &
  local app=$!
  timeout -k 5 "$PROGRAM_TIMEOUT" wine "$UI_DRIVER" <"$HERE/scenarios/$name.txt" >"$dir/driver.log" 2>&1
  local driver_status=$?
  # A script that failed leaves the window open: no use waiting for it.
  [ "$driver_status" -eq 0 ] || kill "$app" 2>/dev/null
  wait_for_exit "$app" 30
  local app_status=$?

  if [ "$driver_status" -ne 0 ]; then
    problem="the window did not do what $name.txt expects:"$'\n'$(grep -A40 -E '^(FAIL|script error)' "$dir/driver.log")
  elif [ "$app_status" -ne 0 ]; then
    problem="pelmora.exe ended with status $app_status"
  fi

  if [ "$expect" != none ]; then
    [ "$driver_status" -eq 0 ] || sim_stop
    sim_finish
    local sim_status=$?
    local report
    report=$(tail -n 1 "$SIM_OUT")
    if [ -z "$problem" ]; then
      case "$expect" in
        intact)
          [ "$sim_status" -eq 0 ] && [[ "$report" == *"image intact" ]] ||
            problem="the simulator reports: $report (status $sim_status)" ;;
        incomplete)
          [ "$sim_status" -eq 1 ] && [[ "$report" != *"image intact" ]] ||
            problem="the simulator reports: $report (status $sim_status)" ;;
      esac
    fi
  fi
  record "$name" "$problem"
}

# The discovery's own list under the Windows version in force: port-list.exe against a file of
# tests/windows/expected.
port_list() {
  local name=$1
  wanted "$name" || return 0
  local dir=$WORK/$name
  mkdir -p "$dir"
  timeout -k 5 60 wine "$WIN_BUILD/tests/windows/port-list.exe" 2>/dev/null | tr -d '\r' >"$dir/ports.txt"
  if diff -u "$HERE/expected/$name.txt" "$dir/ports.txt" >"$dir/ports.diff"; then
    record "$name" ""
  else
    record "$name" "the port list differs:"$'\n'"$(cat "$dir/ports.diff")"
  fi
}

# cli_case NAME "PORTS" STATUS ARGS...: pelmora-cli.exe ARGS against a simulator on each COM port
# numbered in PORTS ("5 6"; "" for none). It must end with STATUS, every simulator must report an
# intact image when STATUS is 0, and each line of tests/windows/expected/NAME.txt, an extended
# regular expression, must match a whole line of the output, and none after a "!" may match anywhere
# in it. With CLI_EVENT set (close, logoff,
# shutdown, window-logoff, window-shutdown), console-event.exe delivers that event once a line holds
# CLI_EVENT_AFTER.
CLI_EVENT=
CLI_EVENT_AFTER="Downloading new firmware..."
cli_case() {
  local name=$1 sim_ports=$2 expected_status=$3
  shift 3
  wanted "$name" || return 0
  local dir=$WORK/$name problem= port pids=()
  rm -rf "$dir"
  mkdir -p "$dir"
  for port in $sim_ports; do
    rm -f "$WINEPREFIX/dosdevices/com$port"
    "$SIM" --quiet --link "$WINEPREFIX/dosdevices/com$port" --timeout 90000 >"$dir/sim$port.out" 2>"$dir/sim$port.log" &
    pids+=($!)
  done
  for port in $sim_ports; do
    local waited=0
    until [ -L "$WINEPREFIX/dosdevices/com$port" ] && [ -s "$dir/sim$port.out" ] || [ "$waited" -ge 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
  done
  local program=("$WIN_BUILD/cli/pelmora-cli.exe")
  [ -z "$CLI_EVENT" ] ||
    program=("$WIN_BUILD/tests/windows/console-event.exe" "$CLI_EVENT" "$CLI_EVENT_AFTER"
             "$(windows_path "$WIN_BUILD/cli/pelmora-cli.exe")")
  timeout -k 5 "$PROGRAM_TIMEOUT" wine "${program[@]}" "$@" 2>&1 | tr -d '\r' >"$dir/cli.log"
  local status=${PIPESTATUS[0]}
  local pid
  for pid in "${pids[@]}"; do
    # Its report below says how it ended; only a hang matters here.
    wait_for_exit "$pid" 20
    [ $? -ne 124 ] || problem="a simulator did not end"
  done
  for port in $sim_ports; do
    rm -f "$WINEPREFIX/dosdevices/com$port"
  done
  if [ -z "$problem" ] && [ "$status" -ne "$expected_status" ]; then
    problem="pelmora-cli.exe ended with status $status:"$'\n'"$(tail -n 8 "$dir/cli.log")"
  fi
  for port in $sim_ports; do
    [ -n "$problem" ] || [ "$expected_status" -ne 0 ] && break
    grep -q 'image intact' "$dir/sim$port.out" || problem="COM$port: $(tail -n 1 "$dir/sim$port.out")"
  done
  local line
  while IFS= read -r line && [ -z "$problem" ]; do
    if [ "${line:0:1}" = '!' ]; then
      ! grep -Eq -- "${line:1}" "$dir/cli.log" || problem="the output says ${line:1}:"$'\n'"$(tail -n 8 "$dir/cli.log")"
    else
      grep -Eqx -- "$line" "$dir/cli.log" || problem="no line matches $line in:"$'\n'"$(tail -n 8 "$dir/cli.log")"
    fi
  done <"$HERE/expected/$name.txt"
  record "$name" "$problem"
}

# log_case NAME: pelmora-cli.exe --log on a file that ends inside another writer's line, for a port
# that is not there: the failed attempt's record starts a line of its own and parses.
log_case() {
  local name=$1
  wanted "$name" || return 0
  local dir=$WORK/$name log=$WINEPREFIX/drive_c/pelmora-fragment.jsonl fragment='{"time":"2026-12-24T14:'
  rm -rf "$dir"
  mkdir -p "$dir"
  printf '%s' "$fragment" >"$log"
  timeout -k 5 "$PROGRAM_TIMEOUT" wine "$WIN_BUILD/cli/pelmora-cli.exe" --port COM13 --log 'C:\pelmora-fragment.jsonl' \
    >"$dir/cli.log" 2>&1
  local problem=
  python3 - "$log" "$fragment" >"$dir/check.log" 2>&1 <<'CHECK' || problem="the log is not as it should be:"$'\n'"$(cat "$log")"
import json, sys
lines = open(sys.argv[1], "rb").read().decode().split("\n")
assert lines[0] == sys.argv[2] and lines[2] == "" and len(lines) == 3, lines
assert json.loads(lines[1])["port"] == "COM13"
CHECK
  rm -f "$log"
  record "$name" "$problem"
}

# log_port_case NAME: pelmora-cli.exe --port 7 --log COM7, with COM7 a file that stands for the
# instrument's line: refused before anything is written, as the log would go down that line.
log_port_case() {
  local name=$1
  wanted "$name" || return 0
  local dir=$WORK/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  : >"$dir/line"
  rm -f "$WINEPREFIX/dosdevices/com7"
  ln -s "$dir/line" "$WINEPREFIX/dosdevices/com7"
  timeout -k 5 "$PROGRAM_TIMEOUT" wine "$WIN_BUILD/cli/pelmora-cli.exe" --port 7 --log COM7 2>&1 | tr -d '\r' >"$dir/cli.log"
  local status=${PIPESTATUS[0]} problem=
  rm -f "$WINEPREFIX/dosdevices/com7"
  if [ "$status" -ne 2 ]; then
    problem="pelmora-cli.exe ended with status $status:"$'\n'"$(tail -n 8 "$dir/cli.log")"
  elif [ -s "$dir/line" ]; then
    problem="the record went down the line: $(head -c 200 "$dir/line")"
  elif ! grep -qxF 'pelmora-cli: the log COM7 is the same file as the port COM7; give --log a file of its own' "$dir/cli.log"; then
    problem="no refusal of the log in:"$'\n'"$(cat "$dir/cli.log")"
  fi
  record "$name" "$problem"
}

windows_version() {
  if [ "$1" = default ]; then
    wine_reg delete 'HKCU\Software\Wine' /v Version /f
  else
    wine_reg add 'HKCU\Software\Wine' /v Version /d "$1" /f
  fi
}

main() {
  wine_env_prepare || { echo "run.sh: the programs could not be built" >&2; return 1; }
  trap wine_env_stop EXIT
  trap 'exit 130' INT TERM
  wine_env_start || return 1

  scenario no-instrument none
  scenario application-branch intact
  scenario bootloader-branch intact --start-in-bootloader
  scenario downgrade-declined incomplete --version-text 3.10
  scenario wrong-port intact
  scenario close-declined intact
  scenario close-confirmed incomplete
  scenario about-during-transfer intact
  scenario retry-after-failure intact --sessions 2 --refuse-frame 10 --refuse-times 4
  # Two instruments at once, each engine on its own thread.
  cli_case cli-two-ports "5 6" 0 --port 5 --port 6 --yes
  # COM10 and up open only under their device name, which the updater forms from COMn.
  cli_case cli-com12 "12" 0 --port com12 --yes
  cli_case cli-absent-port "" 1 --port COM13 --yes
  cli_case cli-absent-port-by-number "" 1 --port 14
  # The help of the Windows build speaks of COM ports, the console and the session.
  cli_case cli-help "" 0 --help
  # A transcript that would overwrite the log (the same file in another letter case) or the port.
  cli_case cli-trace-is-the-log "" 2 --port 5 --log 'C:\pelmora-log.jsonl' --trace 'c:\PELMORA-LOG.jsonl'
  cli_case cli-trace-is-the-port "" 2 --port 5 --trace 'com5:'
  log_case cli-log-after-a-fragment
  # The log and two --port texts checked against the names the ports open under, COMn.
  log_port_case cli-log-is-the-port
  cli_case cli-port-twice "" 2 --port 7 --port '\\.\COM7'
  # Closing the console or logging off: each transfer stops between frames and releases its port.
  CLI_EVENT=close cli_case cli-console-closed "5 6" 1 --port 5 --port 6
  CLI_EVENT=logoff cli_case cli-logoff "5" 1 --port 5
  CLI_EVENT=close CLI_EVENT_AFTER="Waiting for a ZR614" cli_case cli-console-closed-waiting "" 0 --wait --yes
  # With user32 loaded, logoff and shutdown come as messages to the program's hidden window.
  CLI_EVENT=window-logoff cli_case cli-window-logoff "5 6" 1 --port 5 --port 6

  windows_version nt40
  port_list ports-nt40
  windows_version win98
  wine_reg add 'HKLM\Enum\USBPORTS\ZR614UART\0000' /v PORTNAME /d COM5 /f
  wine_reg add 'HKLM\Enum\USBPORTS\ZR614UART\0000' /v FRIENDLYNAME /d 'ZR614 USB UART (COM5)' /f
  port_list ports-win98
  scenario instrument-in-registry none
  # Without --port the command line takes the instrument that port discovery finds.
  cli_case cli-found-in-registry "5" 0 --yes
  cli_case cli-list-registry "" 0 --list
  wine_reg delete 'HKLM\Enum' /f
  windows_version default

  echo "wine: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

main
