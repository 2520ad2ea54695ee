/*
 * Builds the benchmark pictures so each call with the same kind and side returns the same bytes: a
 * small linear congruential generator, seeded from both, supplies the noise. BenchPixels writes
 * rows in order, one byte a pixel or three for the 24-bit kind, asking MixedPixel for each pixel
 * of the mixed kind.
 */
#include "tools/bench/encode_pictures.h"

namespace {

struct Random {
  uint32_t State;
  uint32_t Next() {
    State = State * 1664525u + 1013904223u;
    return State >> 8;
  }
};

// 64-pixel blocks of three sorts: flat, stripes of four colours (across or
// down), and a tile pattern with one pixel in ten replaced by noise.
uint8_t MixedPixel(size_t x, size_t y, Random& random) {
  // Blocks step 7 across and 3 down; x 70, y 10 gives 7, and 7 % 4 = 3, the noisy tile.
  const size_t block = (x / 64) * 7 + (y / 64) * 3;
  switch (block % 4) {
    case 0: return static_cast<uint8_t>(block % 200);
    case 1: return static_cast<uint8_t>(16 + ((y / 4) % 4) * 20);
    case 2: return static_cast<uint8_t>(40 + ((x / 3) % 4) * 30);
    default:
      if (random.Next() % 10 == 0) return static_cast<uint8_t>(random.Next());
      return static_cast<uint8_t>(100 + ((x ^ y) & 15));
  }
}

} // namespace

const char* BenchKindName(int32_t kind) {
  static const char* const names[] = {"mixed", "one colour", "gradient", "noise", "24-bit"};
  return kind >= 0 && kind < BenchKinds ? names[kind] : "?";
}

Bytes BenchPixels(int32_t kind, size_t side) {
  Random random{static_cast<uint32_t>(side) * 31u + static_cast<uint32_t>(kind)};
  const size_t depth = kind == BenchTrueColour ? 3 : 1;
  Bytes pixels(side * side * depth);
  uint8_t* p = pixels.data();
  for (size_t y = 0; y < side; ++y) {
    for (size_t x = 0; x < side; ++x) {
      switch (kind) {
        case BenchMixed: *p++ = MixedPixel(x, y, random); break;
        case BenchOneColour: *p++ = 7; break;
        // The largest x + y is 2 * side - 2, so the far corner reaches 255: side 64 gives 126 *
        // 255 / 126.
        case BenchGradient: *p++ = static_cast<uint8_t>((x + y) * 255 / (2 * side - 2)); break;
        case BenchNoise: *p++ = static_cast<uint8_t>(random.Next()); break;
        default:
          *p++ = static_cast<uint8_t>(x * 255 / (side - 1));
          *p++ = static_cast<uint8_t>(y * 255 / (side - 1));
          *p++ = static_cast<uint8_t>((x + y) * 255 / (2 * side - 2));
          break;
      }
    }
  }
  return pixels;
}
