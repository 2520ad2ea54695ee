#!/bin/sh
# The browser tests of the web viewer:  tests/web/run.sh [NAME-SUBSTRING...]
# in Chromium, Firefox and WebKit (FC_WEB_ENGINES=chromium,firefox,webkit
# picks some). Expects the native build (tools/build.sh native: fcview and
# the writers' libraries) and web/build.sh's output in build/web/; builds
# only the small tool that dumps the hostile corpus into a folder. Prints a
# line "web-ENGINE: N passed, M failed, K skipped (T s)" per engine and ends
# with the line "web: N passed, M failed, K skipped"; a non-zero status on any failure.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
native=${FC_NATIVE_BUILD:-$root/build/native}
out=$root/build/web
logs=$root/build/test-logs/web
mkdir -p "$logs" "$out"

fail_setup() {
  echo "web tests: $*"
  echo "web: 0 passed, 1 failed, 0 skipped"
  exit 1
}

[ -x "$native/fcview/fcview" ] || fail_setup "$native/fcview/fcview is missing (tools/build.sh native)"
engines=,${FC_WEB_ENGINES:-chromium,firefox,webkit},
case $engines in *,chromium,*) [ -x "${FC_CHROMIUM:-/usr/bin/chromium}" ] || fail_setup "Chromium is missing (Debian package chromium)";; esac
case $engines in *,firefox,*) [ -x "${FC_FIREFOX:-/usr/bin/firefox-esr}" ] || fail_setup "Firefox is missing (Debian package firefox-esr)";; esac
case $engines in *,webkit,*)
  [ -x "${FC_WEBKIT_DRIVER:-/usr/bin/WebKitWebDriver}" ] || fail_setup "WebKitWebDriver is missing (Debian package webkit2gtk-driver)"
  command -v Xvfb >/dev/null || fail_setup "Xvfb is missing (Debian package xvfb)";;
esac
# The drivers, the accessibility checker and the ZIP reader: the tests' own npm packages, pinned.
if ! (cd "$root/web" && for m in fflate playwright-core puppeteer-core selenium-webdriver axe-core; do [ -d node_modules/$m ] || exit 1; done); then
  (cd "$root/web" && npm ci --no-audit --no-fund) || fail_setup "npm ci in web/ failed"
fi
if [ ! -f "$out/fc-viewer.html" ]; then
  nice "$root/web/build.sh" "$out" || fail_setup "web/build.sh failed"
fi

# The hostile corpus as files, made again when its sources change.
dump=$out/dump_hostile
if [ ! -x "$dump" ] || [ -n "$(find "$root/tests/hostile" "$root/tests/web/dump_hostile.cpp" -newer "$dump" -type f 2>/dev/null | head -1)" ]; then
  nice c++ -std=c++17 -O1 -I"$root" "$root/tests/web/dump_hostile.cpp" "$root/tests/hostile/hostile_cases.cpp" \
    "$native/writers/libfc_writers.a" "$native/vfs_archive/libfc_vfs.a" "$native/archive/libfc_archive.a" \
    "$native/common/libfc_common.a" -o "$dump" || fail_setup "building dump_hostile failed"
  rm -rf "$out/hostile"
fi
if [ ! -f "$out/hostile/manifest.tsv" ]; then
  mkdir -p "$out/hostile"
  "$dump" "$root/tests/hostile/findings" "$out/hostile" >/dev/null || fail_setup "dumping the hostile corpus failed"
fi

cd "$root/web" && FCVIEW="$native/fcview/fcview" nice node "$root/tests/web/run.mjs" "$@" 2>&1 | tee "$logs/run.log"
status=$(tail -1 "$logs/run.log" | sed -n 's/^web: [0-9]* passed, \([0-9]*\) failed, [0-9]* skipped$/\1/p')
[ "$status" = "0" ]
