#!/bin/bash
# The Debian packages as a user gets them: built (tools/build-debs.sh, lintian
# clean), then installed, used and purged in a fresh Debian 12 root
# (tests/packages/in-root.sh through tools/fresh-root.sh). Ends with
# "packages: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
tools/build-debs.sh || { echo "packages: 0 passed, 1 failed"; exit 1; }
echo "packages: built and checked by lintian in $((SECONDS - start)) s"
share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT
cp build/debian/*.deb "$share/"
start=$SECONDS
tools/fresh-root.sh --share "$share" tests/packages/in-root.sh
status=$?
echo "packages: fresh-root test in $((SECONDS - start)) s"
exit "$status"
