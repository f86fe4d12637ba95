#!/usr/bin/env bash
# check-reproducible.sh: `make check-reproducible`: two clones of the commit checked out here, in two
# folders of different names and depths, each run `make dist` from nothing, one after the other;
# every file of their dist/ must be the same byte for byte. The first builds the Windows programs
# with `make windows` beforehand, outside make dist, as a developer's tree would have them.
#
# Usage: tools/check-reproducible.sh [WORK]   (WORK: where the clones go; a fresh temporary folder)
# Only committed work counts: the clones are of HEAD.
set -euo pipefail
cd "$(dirname "$0")/.."
work=${1:-$(mktemp -d /tmp/pelmora-reproducible.XXXXXX)}
commit=$(git rev-parse HEAD)
first=$work/first
second=$work/second/another/checkout
for tree in "$first" "$second"; do
  git clone --quiet --no-hardlinks . "$tree"
  git -C "$tree" checkout --quiet "$commit"
done

(cd "$first" && make --no-print-directory windows dist >"$work/first.log" 2>&1) ||
  { echo "check-reproducible: make dist failed in $first (see $work/first.log)" >&2; exit 1; }
# Another time of day for the second build: anything that reads the clock shows.
sleep 2
(cd "$second" && make --no-print-directory dist >"$work/second.log" 2>&1) ||
  { echo "check-reproducible: make dist failed in $second (see $work/second.log)" >&2; exit 1; }

echo "commit $commit"
printf '%-34s %-64s  %s\n' file "$first/dist" "$second/dist"
same=1
for file in $( (ls "$first/dist"; ls "$second/dist") | sort -u); do
  a=$(sha256sum "$first/dist/$file" 2>/dev/null | cut -d' ' -f1) || a=missing
  b=$(sha256sum "$second/dist/$file" 2>/dev/null | cut -d' ' -f1) || b=missing
  mark=""
  [ "$a" = "$b" ] || { mark="  DIFFERS"; same=0; }
  printf '%-34s %-64s  %s%s\n' "$file" "${a:-missing}" "${b:-missing}" "$mark"
done
[ $same = 1 ] || { echo "check-reproducible: the two builds differ (clones kept in $work)" >&2; exit 1; }
echo "check-reproducible: both builds gave the same bytes"
rm -rf "$work"
