#!/usr/bin/env bash
# run.sh: the web page's tests in headless Chromium (make test): the demonstration, the page
# against zr614-sim behind a pseudo-terminal, and the bytes on the line against pelmora-cli's.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/ensure-packages.sh chromium
tools/build-web.sh >/dev/null
tools/build.sh release >/dev/null
# playwright-core only, as the lock file pins it; it drives Debian's Chromium.
(cd tests/web && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --silent; })
node --test --test-reporter=spec tests/web/*.test.mjs
