#!/usr/bin/env bash
# build-web.sh: builds the web page into build/web/ (make web): the engine and the simulated
# instrument as WebAssembly with Debian's Emscripten, beside the page's own files from web/page/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure-packages.sh cmake make emscripten
# Debian's Emscripten finds its JavaScript tools there when node comes from elsewhere.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build/web-wasm -DCMAKE_BUILD_TYPE=MinSizeRel "$(tools/werror-option.sh)" >/dev/null
cmake --build build/web-wasm -j "$(nproc)"

out=build/web
rm -rf "$out"
mkdir -p "$out"
cp web/page/* "$out/"
cp build/web-wasm/web/pelmora.js build/web-wasm/web/pelmora.wasm \
   build/web-wasm/web/zr614-model.js build/web-wasm/web/zr614-model.wasm "$out/"
# The heading and the description name the carried firmware's version before the engine loads.
version=$(sed -n 's/^const double FIRMWARE_VERSION = \([0-9.]*\);/\1/p' update/update_engine.h)
[ -n "$version" ] || { echo "build-web.sh: no FIRMWARE_VERSION in update/update_engine.h" >&2; exit 1; }
sed -i "s/@FIRMWARE_VERSION@/$version/g" "$out/index.html"
# The service worker's cache is named after the digest of every other file.
digest=$(cd "$out" && find . -type f ! -name sw.js -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
sed -i "s/@BUILD_DIGEST@/$digest/" "$out/sw.js"
echo "web page in $out ($(du -sb "$out" | cut -f1) bytes)"
