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
# The service worker's cache is named after the digest of every other file.
digest=$(cd "$out" && find . -type f ! -name sw.js -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
sed -i "s/@BUILD_DIGEST@/$digest/" "$out/sw.js"
echo "web page in $out ($(du -sb "$out" | cut -f1) bytes)"
