#!/usr/bin/env bash
# dist.sh: `make dist`: the release files in dist/, the same bytes from every build of one commit.
#
#   pelmora-VERSION-windows-x86_64.zip, pelmora-VERSION-windows-i686.zip
#       pelmora.exe, pelmora-cli.exe and README.txt, as `make windows` builds them
#   pelmora_VERSION-1_amd64.deb, pelmora_VERSION-1_arm64.deb, pelmora_VERSION-1_armhf.deb
#       pelmora-cli and zr614-sim with their manual pages, bash completion, udev rule and documents;
#       the Arm programs cross-built (tools/cross.sh)
#   pelmora-web-VERSION.tar.gz
#       the web page of `make web`, when the Makefile has that target
#   SHA256SUMS
#
# Usage: tools/dist.sh [--pack-only]
# The builds in build/ are reused; what is missing or out of date is built, unless --pack-only
# says to pack what is there. Every time stamp is SOURCE_DATE_EPOCH, the time of the last commit
# unless it is set.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022
export LC_ALL=C TZ=UTC
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "dist.sh: not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

version=$(sed -n 's/^project(pelmora VERSION \([0-9]*\)\.\([0-9]*\).*/\1.\2/p' CMakeLists.txt)
[ -n "$version" ] || { echo "dist.sh: no product version in CMakeLists.txt" >&2; exit 1; }

tools/ensure-packages.sh dpkg-dev binutils python3 gzip xz-utils

has_web=0
grep -q '^web:' Makefile && has_web=1
if [ "${1:-}" != --pack-only ]; then
  tools/build.sh release pelmora-cli zr614-sim
  tools/cross.sh arm64 pelmora-cli zr614-sim
  tools/cross.sh armhf pelmora-cli zr614-sim
  tools/windows.sh
  [ $has_web = 0 ] || make --no-print-directory web
fi

rm -rf dist build/dist
mkdir -p dist build/dist

# Each package from the build for its architecture: this machine's and the cross build's.
for build in release arm64 armhf; do
  arch=$(dpkg --print-architecture)
  [ $build = release ] || arch=$build
  DESTDIR=build/dist/deb-$arch cmake --install "build/$build" --prefix /usr >/dev/null
  tools/make_deb.sh "build/dist/deb-$arch" "$version-1" "dist/pelmora_${version}-1_$arch.deb" "$arch"
done

for arch in x86_64 i686; do
  cmake --install "build/windows-$arch" --prefix "build/dist/windows-$arch" >/dev/null
  tools/make_zip.py "dist/pelmora-$version-windows-$arch.zip" "build/dist/windows-$arch"
done

if [ $has_web = 1 ]; then
  mkdir -p build/dist/web
  cp -a build/web "build/dist/web/pelmora-web-$version"
  tar -C build/dist/web --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
      --mode='u+rwX,go=rX' --format=gnu -cf - "pelmora-web-$version" | gzip -9n >"dist/pelmora-web-$version.tar.gz"
else
  echo "dist.sh: the Makefile has no web target, so there is no web page to pack"
fi

(cd dist && sha256sum -- * >SHA256SUMS)
echo "dist/:"
(cd dist && for file in *; do
  printf '  %-40s %9d bytes  %s\n' "$file" "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)"
done)
