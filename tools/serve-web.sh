#!/usr/bin/env bash
# serve-web.sh: serves the built page on http://127.0.0.1:8000 (make web-serve), a secure context
# in which Chromium offers Web Serial.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/web/index.html ] || tools/build-web.sh
echo "Pelmora for the web on http://127.0.0.1:8000/"
exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web
