// The WebAssembly half of the encode benchmark: the benchmark's pictures
// made in the module, and the pixel encoders called on them, built as the
// page's fc_writers.wasm is (encode_bench_wasm.sh, timed by encode_bench.mjs).
#include <cstring>

#include "tools/bench/encode_pictures.h"
#include "web/core/viewer/fc_wasm.h"
#include "writers/ipf_encoder.h"
#include "writers/mcg_encoder.h"

namespace {
Bytes pixels;
bool trueColour = false;
} // namespace

// The picture's pixels, kept in the module; their address (the size from bench_size).
FC_EXPORT("bench_pixels") const uint8_t* bench_pixels(int32_t kind, uint32_t side) {
  pixels = BenchPixels(kind, side);
  trueColour = kind == BenchTrueColour;
  return pixels.data();
}

FC_EXPORT("bench_size") uint32_t bench_size() { return static_cast<uint32_t>(pixels.size()); }

// The size of the pixels' IPF codes (mcg 0) or MCG packing (mcg 1) at the level (0 default, 1 smallest).
FC_EXPORT("bench_encode") uint32_t bench_encode(int32_t mcg, int32_t level) {
  const EncodeLevel chosen = level == 1 ? EncodeLevel::Smallest : EncodeLevel::Default;
  return static_cast<uint32_t>(mcg ? EncodeMcgLzss(pixels, chosen, trueColour).size() : EncodeIpfCodes(pixels, chosen).size());
}
