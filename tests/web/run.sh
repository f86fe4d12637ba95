#!/usr/bin/env bash
# run.sh: the web page's tests (make test): its Windows calls on a virtual clock in node, then in
# headless Chromium the demonstration, the page against zr614-sim behind a pseudo-terminal, and
# the bytes on the line against pelmora-cli's.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/ensure-packages.sh chromium
tools/build-web.sh >/dev/null
tools/build.sh release >/dev/null
tests/web/node_modules.sh
node build/web-wasm/tests-web/web_platform_test.js
node --test --test-reporter=spec tests/web/*.test.mjs
