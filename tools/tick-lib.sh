# tick-lib.sh: sourced by the benchmarks of the tick: figures from zr614-sim --frame-times files,
# whose lines are "K US", the microsecond at which accepted frame K's first byte reached the
# instrument, and a host with every core busy.

# "median p90" of the gaps between frame starts in ms, over all the files given.
frame_gaps() {
  local file
  for file in "$@"; do awk 'NR > 1 { printf "%.3f\n", ($2 - p) / 1000 } { p = $2 }' "$file"; done |
    sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f\n", v[int((NR + 1) / 2)], v[int(NR * 0.9)] }'
}

# The median over the files given of the first frame's start to the last one's, in ms.
frame_span() {
  local file
  for file in "$@"; do awk 'NR == 1 { f = $2 } { l = $2 } END { printf "%.1f\n", (l - f) / 1000 }' "$file"; done |
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# A busy loop on every core; stop_busy ends them, which the caller's exit trap must do too.
busy_pids=()
start_busy() {
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy_pids+=($!)
  done
}

stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  busy_pids=()
}
