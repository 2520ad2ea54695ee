#!/bin/bash
# Builds the Debian packages (debian/) the Debian way, dpkg-buildpackage -b,
# from a copy of the checkout's files in build/debian/source, so that the
# checkout stays clean; the .deb files, .changes and .buildinfo go to
# build/debian. lintian must then report no error and no warning.
# The packages are built once per state of the files: a second call with
# nothing changed only says where they are.
#   tools/build-debs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/debian
# The state of the files: the commit, the changes to it, the untracked files.
state=$( (git rev-parse HEAD; git diff HEAD; git ls-files --others --exclude-standard) | sha256sum | cut -d' ' -f1)
if [ "$(cat "$out/state" 2>/dev/null)" = "$state" ] && ls "$out"/*.deb >/dev/null 2>&1; then
  echo "build-debs: up to date in $out"
  exit 0
fi
rm -rf "$out" && mkdir -p "$out/source"
git ls-files -z --cached --others --exclude-standard | tar cf - --null -T - --ignore-failed-read | tar xf - -C "$out/source"
# Two jobs, no test run, no -dbgsym packages, no documentation beyond the manual page.
start=$SECONDS
(cd "$out/source" && DEB_BUILD_OPTIONS="parallel=2 nocheck noddebs nodoc" dpkg-buildpackage -us -uc -b) \
  >"$out/build.log" 2>&1 || { tail -40 "$out/build.log"; echo "build-debs: failed (log: $out/build.log)" >&2; exit 1; }
echo "build-debs: built in $((SECONDS - start)) s"
rm -rf "$out/source"
changes=$(ls "$out"/*.changes)
lintian --fail-on error,warning --display-level '>=warning' "$changes"
echo "$state" >"$out/state"
ls "$out"/*.deb
