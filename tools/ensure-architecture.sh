#!/usr/bin/env bash
# ensure-architecture.sh: lets dpkg install packages of the foreign architectures named on the
# command line (i386 for wine32), once; the next tools/ensure-packages.sh reads the archive anew.
set -euo pipefail
missing() {
  local arch
  for arch in "$@"; do
    [ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --print-foreign-architectures | grep -qx "$arch" || echo "$arch"
  done
}
[ -z "$(missing "$@")" ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The same lock as tools/ensure-packages.sh: no architecture comes or goes under an install.
exec 9>/tmp/pelmora-ensure-packages.lock
flock 9
for arch in $(missing "$@"); do
  echo "adding the architecture $arch"
  $sudo dpkg --add-architecture "$arch"
done
