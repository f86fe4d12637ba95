#!/usr/bin/env bash
# carried_image_files.sh: res/firmware-3.01.hex and res/firmware-3.01.sha256 are exactly what
# tools/make_image.py writes, and the digest is that of the text's bytes.
set -euo pipefail
python=$1
root=$2
"$python" "$root/tools/make_image.py" | cmp - "$root/res/firmware-3.01.hex"
"$python" "$root/tools/make_image.py" --sha256 | cmp - "$root/res/firmware-3.01.sha256"
digest=$("$python" -c 'import hashlib, sys; print(hashlib.sha256(bytes.fromhex(open(sys.argv[1]).read())).hexdigest())' \
  "$root/res/firmware-3.01.hex")
[ "$digest" = "$(cat "$root/res/firmware-3.01.sha256")" ]
