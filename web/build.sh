#!/bin/sh
# Builds the browser viewer into build/web/:
#   web/build.sh [OUTDIR]     (default build/web)
# OUTDIR/site/ (for any static web host) and OUTDIR/fc-viewer.html (one file,
# works opened from disk). Needs the wasm toolchain (web/core/build-wasm.sh)
# and Node 18 or later, nothing from npm: the npm packages of web/ are the
# tests' (tests/web/run.sh installs them).
set -eu
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
out=${1:-$root/build/web}
mkdir -p "$out"
out=$(cd "$out" && pwd)

"$web/core/build-wasm.sh" "$out/wasm"
node "$web/tools/assemble.mjs" "$out/wasm" "$out"
