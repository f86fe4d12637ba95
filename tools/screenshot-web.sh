#!/usr/bin/env bash
# screenshot-web.sh: pictures of the web page during a transfer to its simulated ZR614, 1280 and
# 390 px wide, light and dark, in headless Chromium. Usage: tools/screenshot-web.sh [DIRECTORY]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure-packages.sh chromium
tools/build-web.sh >/dev/null
tests/web/node_modules.sh
node tests/web/screenshot.mjs "${1:-docs}"
