#!/bin/sh
# Builds the browser viewer into build/web/:
#   web/build.sh [OUTDIR]     (default build/web)
# OUTDIR/wasm/ the three WebAssembly modules (the CMake preset wasm: the viewer's
# core, fc_core.wasm and fc_core_simd.wasm, and the writers, fc_writers.wasm),
# OUTDIR/site/ (for any static web host) and OUTDIR/fc-viewer.html (one file,
# works opened from disk). Needs Debian's clang 14 for wasm32-wasi
# (tools/setup.sh installs it) and Node 18 or later, nothing from npm: the npm
# packages of web/ are the tests' (tests/web/run.sh installs them).
set -eu
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
out=${1:-$root/build/web}
mkdir -p "$out/wasm"
out=$(cd "$out" && pwd)

cd "$root"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
for module in fc_core fc_core_simd fc_writers; do
  cp build/wasm/$module.wasm "$out/wasm/"
  echo "web/build.sh: $out/wasm/$module.wasm ($(wc -c <"$out/wasm/$module.wasm") bytes)"
done
node "$web/tools/assemble.mjs" "$out/wasm" "$out"
