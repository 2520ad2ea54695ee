// The native half of the Pillow benchmark (pillow_bench.py): the bench
// pictures written as files, and fcview's own decoding of one of them timed
// (edits::DecodeToRgb, what fcview convert does before it writes the PNG),
// from the file's bytes in memory, best of repeated calls.
//   fcview_decode_timing write OUTDIR     OUTDIR/NAME.ipf|mcg, one per bench case
//   fcview_decode_timing time FILE MS     best milliseconds of at least 5 calls and MS ms
//   fcview_decode_timing floor FILE MS    the same for the picture filter's DecodePicture alone, into a
//                                         fresh zero-filled DIB (what a plug-in host gets): the floor
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "edits/pictures.h"
#include "picture_filter/decode_picture.h"
#include "picture_filter/frames/shown_picture.h"
#include "tests/support/file_bytes.h"
#include "tools/bench/bench_cases.h"

namespace {

int Write(const std::string& out) {
  for (const BenchCase& bench : MakeBenchCases()) {
    const std::string file = out + "/" + bench.Name + (bench.Mcg ? ".mcg" : ".ipf");
    if (!WriteFileBytes(file, bench.File)) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
    std::printf("%s\n", file.c_str());
  }
  return 0;
}

// fcview's decoding: the DIB, then RGB rows with the palette's indexes.
bool DecodeAsFcview(const Bytes& file) {
  edits::RgbImage image;
  return edits::DecodeToRgb(InputRange{file.data(), file.size()}, ShowConnected, &image) == ResultSuccess;
}

// The decoder alone, into a zero-filled DIB allocated for the call.
bool DecodeDib(const Bytes& file) {
  const PictureImage picture{InputRange{file.data(), file.size()}, file.data()};
  ShownPicture shown;
  if (DescribeShownPicture(picture, WholeShown(ShowConnected), UnlimitedPictures, &shown) != ResultSuccess) return false;
  const DibLayout& layout = shown.Layout;
  Bytes table(static_cast<size_t>(layout.ColourEntries) * 4), pixels(static_cast<size_t>(layout.ImageSize));
  const DibTarget dib{table.data(), layout.ColourEntries, pixels.data(), layout.Stride, shown.Info.Height};
  return DecodePicture(picture, ShowConnected, dib, Progress{nullptr, 0}) == ResultSuccess;
}

int Time(const std::string& path, double leastMs, bool (*decode)(const Bytes&)) {
  std::ifstream in(path, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  double best = 1e12, spent = 0;
  for (int calls = 0; calls < 5 || spent < leastMs; ++calls) {
    const auto start = std::chrono::steady_clock::now();
    if (!decode(file)) {
      std::fprintf(stderr, "%s does not decode\n", path.c_str());
      return 1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    best = ms < best ? ms : best;
    spent += ms;
  }
  std::printf("%.4f\n", best);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc == 3) return Write(argv[2]);
  if (command == "time" && argc == 4) return Time(argv[2], std::atof(argv[3]), DecodeAsFcview);
  if (command == "floor" && argc == 4) return Time(argv[2], std::atof(argv[3]), DecodeDib);
  std::fprintf(stderr, "usage: fcview_decode_timing write OUTDIR | time FILE MS | floor FILE MS\n");
  return 2;
}
