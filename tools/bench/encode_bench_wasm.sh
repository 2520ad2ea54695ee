#!/bin/sh
# The encode benchmark as WebAssembly under Node: the writers built as the
# page's fc_writers.wasm is (clang 14, wasm32-wasi, -Oz), timed beside Node's
# zlib on the same pixels. Not a test; best run on a machine otherwise idle.
#   tools/bench/encode_bench_wasm.sh [SIDE...]
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=build/web/bench
mkdir -p "$out"
# shellcheck disable=SC2086
clang++-14 --target=wasm32-wasi -Oz -std=c++17 -fno-exceptions -fno-rtti -I"$root" -mexec-model=reactor -fuse-ld=lld \
  -Wl,--gc-sections -Wl,--strip-all -o "$out/encode_bench.wasm" \
  tools/bench/encode_bench_wasm.cpp tools/bench/encode_pictures.cpp writers/picture_writer.cpp \
  writers/match_finder.cpp writers/lz_parse.cpp writers/ipf_encoder.cpp writers/mcg_encoder.cpp
node tools/bench/encode_bench.mjs "$out/encode_bench.wasm" "$@"
