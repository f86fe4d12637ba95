#!/usr/bin/env bash
# make_deb.sh: makes the Debian package from a tree that `cmake --install --prefix /usr` filled,
# as debhelper would: programs stripped, manual pages and long documents compressed, the changelog,
# the control data with the libraries the programs need, checksums, and every time set to
# SOURCE_DATE_EPOCH.
#
# Usage: tools/make_deb.sh TREE VERSION OUT.deb [ARCH]   (VERSION is the Debian version, e.g. 1.0-1;
# ARCH the Debian architecture of the programs, this machine's unless given: arm64 for a cross
# build, whose programs are stripped by the target's binutils and whose libraries are the cross
# sysroot's)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$1 version=$2 out=$3
arch=${4:-$(dpkg --print-architecture)}
: "${SOURCE_DATE_EPOCH:?make_deb.sh needs SOURCE_DATE_EPOCH}"
maintainer=${PELMORA_MAINTAINER:-Pelmora developers <pelmora@example.com>}
doc=$tree/usr/share/doc/pelmora

strip=strip libdirs=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)
  strip=$triplet-strip
  libdirs=(-l"/usr/$triplet/lib")
fi
"$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$tree"/usr/bin/*
gzip -9nf "$tree"/usr/share/man/man1/*.1
# Debian keeps documents of more than 4 KiB compressed, the copyright never.
find "$doc" -type f ! -name copyright -size +4k -exec gzip -9nf {} +
sed -e "s|@VERSION@|$version|" -e "s|@MAINTAINER@|$maintainer|" \
    -e "s|@DATE@|$(date -u -R -d "@$SOURCE_DATE_EPOCH")|" packaging/debian/changelog |
  gzip -9n >"$doc/changelog.Debian.gz"
install -D -m 0644 packaging/debian/lintian-overrides "$tree/usr/share/lintian/overrides/pelmora"

# dpkg-shlibdeps reads the package's name from a source tree's control file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: pelmora\n\nPackage: pelmora\nArchitecture: any\n' >"$work/debian/control"
programs=("$(realpath "$tree")"/usr/bin/*)
# The cross sysroot's packages name the target's libraries with their architecture (libc6:arm64,
# libgcc-s1-arm64-cross), which the package, being of that architecture, leaves out.
if ! shlibs=$(cd "$work" && DEB_HOST_ARCH=$arch dpkg-shlibdeps "${libdirs[@]}" -O "${programs[@]}" 2>"$work/errors"); then
  echo "make_deb.sh: dpkg-shlibdeps failed:" >&2
  cat "$work/errors" >&2
  exit 1
fi
depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$shlibs" | sed -e "s/:$arch\b//g" -e "s/-$arch-cross\b//g")
[ -n "$depends" ] || { echo "make_deb.sh: dpkg-shlibdeps found no libraries" >&2; cat "$work/errors" >&2; exit 1; }

# Installed-Size as dpkg counts it: each file's KiB rounded up, and one for each folder.
installed_size=$(find "$tree" -path "$tree/DEBIAN" -prune -o -mindepth 1 -printf '%y %s\n' |
  awk '$1 == "f" { kib += int(($2 + 1023) / 1024) } $1 == "d" { kib += 1 } END { print kib }')

mkdir -p "$tree/DEBIAN"
sed -e "s|@VERSION@|$version|" -e "s|@MAINTAINER@|$maintainer|" -e "s|@DEPENDS@|$depends|" \
    -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s|@ARCH@|$arch|" packaging/debian/control >"$tree/DEBIAN/control"
(cd "$tree" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$tree/DEBIAN/md5sums"

chmod 0644 "$tree/DEBIAN/control" "$tree/DEBIAN/md5sums"
find "$tree" -type d -exec chmod 0755 {} +
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$tree" "$out" >/dev/null
