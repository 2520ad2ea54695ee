// The encode benchmark's pictures, the same in the native and the
// WebAssembly run: 8-bit indexes (one byte a pixel, rows back to back, which
// are also the MCG rows for sides a multiple of 4) or 24-bit MCG rows (blue,
// green, red).
#pragma once
#include <cstddef>
#include <cstdint>

#include "writers/picture_writer.h"

enum BenchKind : int32_t { BenchMixed, BenchOneColour, BenchGradient, BenchNoise, BenchTrueColour, BenchKinds };

const char* BenchKindName(int32_t kind);
// side * side pixels of the kind, side a multiple of 64.
Bytes BenchPixels(int32_t kind, size_t side);
