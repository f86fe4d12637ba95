#!/usr/bin/env bash
# bench-web.sh: the web page's figures in headless Chromium against zr614-sim (make bench calls it):
# transfer time over its floor, bytes loaded, time to an enabled "Choose port". Usage: tools/bench-web.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
tools/ensure-packages.sh chromium
tools/build-web.sh >/dev/null
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target zr614-sim >/dev/null
tests/web/node_modules.sh
node tests/web/bench.mjs "$runs"
