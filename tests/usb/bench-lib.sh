# bench-lib.sh: sourced by the USB bench's scripts: builds what the bench needs, starts simulators
# and boots guests. Sets usb_work, a scratch directory removed at exit with every simulator left.
usb_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
usb_sim=$usb_root/build/release/sim/zr614-sim
usb_work=$(mktemp -d)
usb_sim_pids=()
usb_cleanup() {
  local pid
  for pid in "${usb_sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$usb_work"
}
trap usb_cleanup EXIT
trap 'exit 130' INT TERM

# The simulator, the guest and QEMU, each built or installed only when missing or out of date.
usb_prepare() {
  (cd "$usb_root" && tools/ensure-packages.sh qemu-system-x86 qemu-system-arm python3 &&
    tools/build.sh release zr614-sim >/dev/null && tests/usb/build-guest.sh)
}

# Starts zr614-sim with the options given, its standard output to $usb_work/NAME.out and its log to
# NAME.err, and waits for its first line (the socket or the pseudo-terminal); prints that line.
usb_start_sim() {
  local name=$1
  shift
  "$usb_sim" "$@" >"$usb_work/$name.out" 2>"$usb_work/$name.err" &
  usb_sim_pids+=($!)
  echo $! >"$usb_work/$name.pid"
  for _ in $(seq 200); do
    [ -s "$usb_work/$name.out" ] && break
    sleep 0.05
  done
  head -n 1 "$usb_work/$name.out"
}

# Waits for simulator NAME to end, which it does when QEMU has gone, and stops it with SIGTERM
# (its report comes all the same) when it has not ended 5 s later: a guest that never started, or
# a simulator behind a pseudo-terminal that QEMU held, which never sees the line closed.
usb_end_sim() {
  local pid
  pid=$(cat "$usb_work/$1.pid")
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Boots a guest with the devices given (tests/usb/run-guest.sh's options) and runs the script
# $usb_work/NAME.sh; its output goes to NAME.guest, its exit status to NAME.status.
usb_run_guest() {
  local name=$1 status=0
  shift
  USB_GUEST_CONSOLE=$usb_work/$name.console "$usb_root/tests/usb/run-guest.sh" "$@" "$usb_work/$name.sh" \
    >"$usb_work/$name.guest" 2>&1 || status=$?
  echo "$status" >"$usb_work/$name.status"
}

# The table of a run's cases: check NAME CONDITION... is one row, PASS when the condition's command
# succeeds; passed and failed count them. has and lacks: whether $usb_work/$1 holds the text $2.
passed=0
failed=0
# check NAME CONDITION...: one row of the table, PASS when the condition's command succeeds.
check() {
  local name=$1
  shift
  if "$@" >/dev/null 2>&1; then
    printf 'PASS  %s\n' "$name"
    passed=$((passed + 1))
  else
    printf 'FAIL  %s\n' "$name"
    failed=$((failed + 1))
  fi
}
has() { grep -q -e "$2" "$usb_work/$1"; }
lacks() { ! grep -q -e "$2" "$usb_work/$1"; }

# What each guest NAME... printed, its status, and the ends of its simulator's log and its console.
usb_show_guests() {
  local name
  for name in "$@"; do
    echo "--- $name: guest (status $(cat "$usb_work/$name.status")), simulator"
    cat "$usb_work/$name.guest" "$usb_work/$name.out"
    tail -n 5 "$usb_work/$name.err"
    tail -n 10 "$usb_work/$name.console"
  done
}
