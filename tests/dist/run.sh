#!/usr/bin/env bash
# run.sh: the tests of the release files: make dist (reusing the builds that make test made), then
# the checks of the zips, the Debian package (lintian, dpkg -i and -r), the manual pages, the
# completion and the udev rule.
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/ensure-packages.sh lintian mandoc groff-base man-db bash-completion tmux udev util-linux python3
tools/dist.sh
# The tests install the package on this machine and remove it again: one run at a time.
flock /tmp/pelmora-dist-tests.lock \
  python3 -B -m unittest discover --start-directory tests/dist --pattern '*_test.py' --verbose
