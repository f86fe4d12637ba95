# wine_env.sh: the world of the Windows program under Wine: a private prefix, a virtual display and
# the simulated ZR614 on COM5. Sourced by tests/windows/run.sh and tools/screenshot.sh, which set
# ROOT to the repository and WORK to a folder of their own under build/.
#
# Everything started here is recorded and ended by wine_env_stop, also when the caller fails.

NATIVE_BUILD=$ROOT/build/win-native
SIM=$NATIVE_BUILD/sim/zr614-sim

# The programs of one architecture, x86_64 or i686, each with the UI driver of its own build: a
# 32-bit window is driven by a 32-bit driver.
wine_env_use() {
  WIN_ARCH=$1
  WIN_BUILD=$ROOT/build/windows-$WIN_ARCH
  PELMORA=$WIN_BUILD/app/pelmora.exe
  UI_DRIVER=$WIN_BUILD/tests/windows/ui-driver.exe
}
wine_env_use x86_64

XVFB_PID=
SIM_PID=
SIM_OUT=

# Installs what is missing and builds the Windows programs of the architectures named (x86_64
# when none is) and the simulator. The 32-bit programs run in the same 64-bit prefix, through
# Debian's wine32, which is of the architecture i386.
wine_env_prepare() {
  local archs=("$@")
  [ ${#archs[@]} -gt 0 ] || archs=(x86_64)
  local packages=(wine wine64 xvfb cmake g++ make)
  if [[ " ${archs[*]} " == *" i686 "* ]]; then
    "$ROOT/tools/ensure-architecture.sh" i386
    packages+=(wine32:i386)
  fi
  "$ROOT/tools/ensure-packages.sh" "${packages[@]}"
  "$ROOT/tools/windows.sh" "${archs[@]}" >/dev/null
  cmake -S "$ROOT" -B "$NATIVE_BUILD" -DPELMORA_TESTS=OFF >/dev/null
  cmake --build "$NATIVE_BUILD" --target zr614-sim -j "$(nproc)" >/dev/null
}

# Waits up to $2 seconds for process $1 to end; its exit status, or 124 after killing it.
wait_for_exit() {
  local pid=$1 seconds=$2 waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt $((seconds * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 124
  fi
  wait "$pid"
}

# A display, a fresh prefix in $WORK/prefix, and a wine server that stays for the whole run.
wine_env_start() {
  mkdir -p "$WORK"
  local display_file=$WORK/display
  : >"$display_file"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local waited=0
  while [ ! -s "$display_file" ]; do
    [ "$waited" -lt 100 ] && kill -0 "$XVFB_PID" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=:$(cat "$display_file")

  export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko: the prefix is made without asking to download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  rm -rf "$WINEPREFIX"
  timeout 180 wineboot --init >"$WORK/wineboot.log" 2>&1 || { echo "wineboot failed" >&2; return 1; }
  timeout 60 wineserver -w
  wineserver -p >"$WORK/wineserver.log" 2>&1
  # Without a window manager the window would have no title bar: Wine draws its own.
  wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f
}

wine_env_stop() {
  sim_stop
  if [ -n "${WINEPREFIX:-}" ]; then
    timeout 30 wineserver -k 2>/dev/null || true
  fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

wine_reg() {
  timeout 60 wine reg "$@" >/dev/null 2>&1
}

# Starts the simulator with COM5 of the prefix linked to its line; options go to the simulator.
# Output in $1.out (the first line is the line's device, the last the report) and $1.log.
sim_start() {
  local out=$1
  shift
  SIM_OUT=$out.out
  : >"$SIM_OUT"
  "$SIM" --link "$WINEPREFIX/dosdevices/com5" --timeout 90000 "$@" >"$SIM_OUT" 2>"$out.log" &
  SIM_PID=$!
  local waited=0
  until [ -L "$WINEPREFIX/dosdevices/com5" ] && [ -s "$SIM_OUT" ]; do
    [ "$waited" -lt 100 ] && kill -0 "$SIM_PID" 2>/dev/null || { echo "zr614-sim did not start" >&2; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Waits for the simulator's run to end (the updater has closed the line); its exit status.
sim_finish() {
  local pid=$SIM_PID
  SIM_PID=
  [ -n "$pid" ] || return 1
  wait_for_exit "$pid" 20
}

sim_stop() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  fi
}

# The Windows form of a path, for the programs that run in the prefix.
windows_path() {
  local path
  path=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  echo "Z:${path//\//\\}"
}
