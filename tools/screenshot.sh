#!/usr/bin/env bash
# screenshot.sh: a picture of the updater window during a transfer, under Wine on a virtual display.
#
# Usage: tools/screenshot.sh [OUTPUT.png]   (default: docs/pelmora-transfer.png)
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$ROOT/build/wine-screenshot
OUTPUT=${1:-$ROOT/docs/pelmora-transfer.png}
# shellcheck source=../tests/windows/wine_env.sh
. "$ROOT/tests/windows/wine_env.sh"

main() {
  wine_env_prepare || return 1
  "$ROOT/tools/ensure-packages.sh" python3
  trap wine_env_stop EXIT
  trap 'exit 130' INT TERM
  wine_env_start || return 1
  sim_start "$WORK/sim" --quiet || return 1

  local bmp=$WORK/window.bmp
  rm -f "$bmp"
  timeout -k 5 120 wine "$PELMORA" >"$WORK/pelmora.log" 2>&1 &
  local app=$!
  timeout -k 5 120 wine "$UI_DRIVER" >"$WORK/driver.log" 2>&1 <<SCRIPT
main Tavrin ZR614 Strain Gauge Readout Firmware Update Version
box press=OK | ZR614 USB communication port not found.\r\nCheck USB connection to ZR614 and restart program.
visible Tavrin ZR614 Strain Gauge Readout Firmware Update Version 3.01
type 1000 5
click 1007
progress 1004 >= 40
screenshot $(windows_path "$bmp")
box press=OK | ZR614 firmware updated to version 3.01
click 57665
closed
SCRIPT
  local driver_status=$?
  wait_for_exit "$app" 30
  if [ "$driver_status" -ne 0 ] || [ ! -s "$bmp" ]; then
    echo "screenshot.sh: no picture; see $WORK/driver.log" >&2
    return 1
  fi
  mkdir -p "$(dirname "$OUTPUT")"
  python3 "$ROOT/tools/bmp_to_png.py" "$bmp" "$OUTPUT" && echo "$OUTPUT"
}

main
