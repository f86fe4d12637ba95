#!/usr/bin/env bash
# ensure-packages.sh: installs the Debian packages named on the command line that are missing.
set -euo pipefail
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing() {
  local pkg
  for pkg in "$@"; do installed "$pkg" || echo "$pkg"; done
}
[ -z "$(missing "$@")" ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Several build and test scripts may install at once; one at a time, each waiting for dpkg's lock
# rather than failing on it, and looking again once it has the lock.
exec 9>/tmp/pelmora-ensure-packages.lock
flock 9
mapfile -t todo < <(missing "$@")
[ ${#todo[@]} -eq 0 ] && exit 0
echo "installing: ${todo[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${todo[@]}" >/dev/null
