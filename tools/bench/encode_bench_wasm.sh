#!/bin/sh
# The encode benchmark as WebAssembly under Node: the writers built as the
# page's fc_writers.wasm is (the CMake preset wasm, for size), timed beside
# Node's zlib on the same pixels. Not a test; best run on a machine otherwise
# idle.
#   tools/bench/encode_bench_wasm.sh [SIDE...]
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target encode_bench_module >/dev/null
node tools/bench/encode_bench.mjs build/wasm/encode_bench.wasm "$@"
