#!/usr/bin/env bash
# foreign-debs.sh: fetches Debian packages of another architecture for a guest of the USB bench,
# through an apt state of its own below build/, so that the machine's package lists and its dpkg
# stay as they are.
#
# Usage: tests/usb/foreign-debs.sh ARCH DIR PACKAGE...   (the packages land in DIR/debs; each is
# fetched only when missing; prints the path of each package's file)
set -euo pipefail
arch=$1 dir=$2
shift 2
apt_dir=$(realpath -m "$dir/apt")
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources" "$dir/debs"
cp /etc/apt/sources.list.d/*.sources "$apt_dir/sources/" 2>/dev/null || true
[ ! -f /etc/apt/sources.list ] || cp /etc/apt/sources.list "$apt_dir/sources/main.list"
apt_options=(-o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Dir::State::status=/dev/null
  -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o APT::Sandbox::User=root)
[ -n "$(ls "$apt_dir/lists" | grep -v partial)" ] || apt-get "${apt_options[@]}" update -qq
for package in "$@"; do
  if ! compgen -G "$dir/debs/${package}_*.deb" >/dev/null; then
    echo "usb guest: fetching $package for $arch" >&2
    (cd "$dir/debs" && apt-get "${apt_options[@]}" download -qq "$package" >/dev/null) ||
      { apt-get "${apt_options[@]}" update -qq && (cd "$dir/debs" && apt-get "${apt_options[@]}" download -qq "$package" >/dev/null); }
  fi
  ls "$dir/debs/${package}_"*.deb | tail -n 1
done
