// The pixel encoders against zlib on the same pixels, in the same run: for
// each benchmark picture (mixed, one colour, gradient, noise, 24-bit) at
// 512, 1024, 2048 and 4096 pixels a side, the best time of each encoder at
// each level and of zlib -6 and -1, and the sizes. Times are processor
// time, so that other work on the machine slows all of them alike; not a
// test, best run on a machine otherwise idle.
//   encode_bench [SIDE...]          (default 512 1024 2048 4096)
// Columns: milliseconds; speed against zlib -6 (its time over ours: 1 or
// more is as fast or faster); size against zlib -6; the default level's
// size against the smallest level's.
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tools/bench/encode_pictures.h"
#include "writers/ipf_encoder.h"
#include "writers/mcg_encoder.h"

namespace {

constexpr double LeastMs = 300;
constexpr int LeastRuns = 3;

struct Timed {
  double Ms;
  size_t Size;
};

// Best of at least three runs and LeastMs spent (one run for the slow ones).
Timed Best(const std::function<size_t()>& encode, bool once = false) {
  Timed best{1e300, 0};
  double spent = 0;
  for (int runs = 0; runs < LeastRuns || spent < LeastMs; ++runs) {
    const std::clock_t start = std::clock();
    best.Size = encode();
    const double ms = 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    best.Ms = std::min(best.Ms, ms);
    spent += ms;
    if (once) break;
  }
  return best;
}

size_t ZlibSize(const Bytes& pixels, int level) {
  uLongf size = compressBound(static_cast<uLong>(pixels.size()));
  std::vector<Bytef> out(size);
  if (compress2(out.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()), level) != Z_OK) std::abort();
  return size;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sides;
  for (int i = 1; i < argc; ++i) sides.push_back(static_cast<size_t>(std::atol(argv[i])));
  if (sides.empty()) sides = {512, 1024, 2048, 4096};
  std::printf("%-10s %5s %-4s %9s %9s %9s %7s %7s %9s %9s %7s %8s\n", "picture", "side", "enc", "ms", "zlib6 ms",
              "zlib1 ms", "x zlib6", "x zlib1", "bytes", "smallest", "/zlib6", "/smallest");
  for (int32_t kind = 0; kind < BenchKinds; ++kind) {
    for (size_t side : sides) {
      const Bytes pixels = BenchPixels(kind, side);
      const Timed zlib6 = Best([&] { return ZlibSize(pixels, 6); });
      const Timed zlib1 = Best([&] { return ZlibSize(pixels, 1); });
      for (int mcg = kind == BenchTrueColour ? 1 : 0; mcg < 2; ++mcg) {
        const auto encode = [&](EncodeLevel level) {
          return mcg ? EncodeMcgLzss(pixels, level, kind == BenchTrueColour).size() : EncodeIpfCodes(pixels, level).size();
        };
        const Timed fast = Best([&] { return encode(EncodeLevel::Default); });
        const Timed smallest = Best([&] { return encode(EncodeLevel::Smallest); }, true);
        for (int level = 0; level < 2; ++level) {
          const Timed& t = level == 0 ? fast : smallest;
          std::printf("%-10s %5zu %-4s %9.1f %9.1f %9.1f %7.2f %7.2f %9zu %9s %7.3f %8.4f\n", BenchKindName(kind), side,
                      level == 0 ? (mcg ? "MCG" : "IPF") : (mcg ? "MCG+" : "IPF+"), t.Ms, zlib6.Ms, zlib1.Ms,
                      zlib6.Ms / t.Ms, zlib1.Ms / t.Ms, t.Size, level == 0 ? "" : "smallest",
                      double(t.Size) / zlib6.Size, double(t.Size) / smallest.Size);
        }
      }
    }
  }
  return 0;
}
