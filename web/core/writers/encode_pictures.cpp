// fc_encode: pictures from the page's decoded PNGs, encoded and checked as
// `fcview encode` does (edits/encode.cpp), with its words for a refusal.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "edits/encode.h"
#include "edits/frame_replace.h"
#include "edits/png_picture.h"
#include "web/core/writers/fc_writers.h"

namespace {

// The picture as fcview's PNG reader would have made it of the same PNG.
bool PictureOf(const FcPngPicture& png, edits::PngPicture* picture, std::string* reason) {
  // Grey (type 0) and palette (type 3) pictures carry one index per pixel. True colour (type 2)
  // carries three bytes per pixel.
  const bool indexed = png.ColourType == 0 || png.ColourType == 3;
  const int32_t depth = png.BitDepth;
  // A picture with zero width or height may have null Pixels. Any other picture needs pixels, one
  // of the three colour types, a depth its type allows, and at most 256 palette entries.
  if (png.Width < 0 || png.Height < 0 || (png.Pixels == nullptr && png.Width > 0 && png.Height > 0) ||
      (png.ColourType != 2 && !indexed) || (indexed && depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
      (!indexed && depth != 8) || png.PaletteCount > 256) {
    *reason = "is not a picture this writer takes (PNG colour type 0, 2 or 3 of 1 to 8 bits)";
    return false;
  }
  // The product is taken in 64 bits so it cannot wrap. For example, 16384 x 16384 is exactly 2^28
  // and passes, while 16385 x 16384 is refused.
  if (static_cast<uint64_t>(png.Width) * static_cast<uint64_t>(png.Height) > (uint64_t{1} << 28)) {
    *reason = "is too large";
    return false;
  }
  picture->Image.Width = png.Width;
  picture->Image.Height = png.Height;
  // The cap above keeps this product, and three times it for true colour, within a 32-bit size_t.
  const size_t count = static_cast<size_t>(png.Width) * png.Height;
  if (!indexed) {
    picture->Image.Rgb.assign(png.Pixels, png.Pixels + 3 * count);
    return true;
  }
  picture->IndexDepth = depth;
  // Grey values index the ramp that GreyRamp gives for the depth. Palette pictures take their
  // first PaletteCount entries in stored order.
  picture->Palette = png.ColourType == 0 ? edits::GreyRamp(depth)
                                         : std::vector<uint32_t>(png.Palette, png.Palette + png.PaletteCount);
  picture->Indexes.assign(png.Pixels, png.Pixels + count);
  // ColourIndexes decides acceptance, and on failure its reason goes back to the caller.
  return edits::ColourIndexes(picture, nullptr, reason);
}

// Every record owns fresh copies of the bytes and the message until fc_encoded_release. Bytes gets
// at least one byte even when empty, while Size stays 0.
FcEncoded* Answer(int32_t result, std::vector<uint8_t> bytes, const std::string& message, int32_t picture = -1) {
  auto* encoded = new FcEncoded{result, picture, static_cast<uint32_t>(bytes.size()), nullptr, nullptr};
  encoded->Bytes = new uint8_t[bytes.empty() ? 1 : bytes.size()];
  if (!bytes.empty()) std::memcpy(encoded->Bytes, bytes.data(), bytes.size());
  char* text = new char[message.size() + 1];
  std::memcpy(text, message.c_str(), message.size() + 1);
  encoded->Message = text;
  return encoded;
}

} // namespace

FcEncoded* fc_encode(int32_t kind, const FcPngPicture* pictures, uint32_t count, int32_t level) {
  const edits::EncodedKind kinds[] = {edits::EncodedKind::Ipf, edits::EncodedKind::Ipq, edits::EncodedKind::Mcg};
  // kinds[] is indexed by kind - FcIpf, so FcIpf, FcIpq and FcMcg must stay consecutive in that
  // order. Null or empty input gives the same refusal as an unknown kind.
  if (kind < FcIpf || kind > FcMcg || pictures == nullptr || count == 0) {
    return Answer(FcRefused, {}, "the output must be named .ipf, .ipq or .mcg");
  }
  const edits::EncodedKind encoded = kinds[kind - FcIpf];
  // Only IPQ takes several pictures, one per frame.
  if (encoded != edits::EncodedKind::Ipq && count != 1) {
    return Answer(FcRefused, {}, "an IPF or MCG picture is made from one PNG file");
  }
  std::vector<edits::PngPicture> taken(count);
  std::string reason;
  for (uint32_t i = 0; i < count; ++i) {
    // The first picture refused stops the call, and its index is reported in Picture.
    if (!PictureOf(pictures[i], &taken[i], &reason)) return Answer(FcRefused, {}, reason, static_cast<int32_t>(i));
  }
  std::vector<uint8_t> file;
  // fcview names the one PNG, or the output when there are several.
  const EncodeLevel search = level == FcSmallest ? EncodeLevel::Smallest : EncodeLevel::Default;
  if (!edits::EncodePictures(encoded, taken, &file, &reason, search)) return Answer(FcRefused, {}, reason, count == 1 ? 0 : -1);
  // The encoded file is checked against the pictures taken, and a failed check returns no bytes.
  if (!edits::VerifyEncoded(encoded, file.data(), file.size(), taken, &reason)) {
    return Answer(FcRefused, {}, reason + "; nothing was kept");
  }
  return Answer(FcDone, std::move(file), std::string());
}

FcEncoded* fc_ipq_replace_frame(const uint8_t* ipq, uint32_t size, int32_t frame, const FcPngPicture* picture) {
  edits::PngPicture taken;
  std::string reason;
  if (ipq == nullptr || picture == nullptr) return Answer(FcRefused, {}, "not an IPQ file");
  if (!PictureOf(*picture, &taken, &reason)) return Answer(FcRefused, {}, reason, 0);
  std::vector<uint8_t> file;
  edits::FrameFault fault;
  // The fault reported tells whether the refusal concerns the picture (index 0) or the IPQ file
  // (-1).
  if (!edits::ReplaceIpqFrame(InputRange{ipq, size}, frame, taken, &file, &reason, &fault)) {
    return Answer(FcRefused, {}, reason, fault == edits::FrameFault::Picture ? 0 : -1);
  }
  return Answer(FcDone, std::move(file), std::string());
}

// Frees the three allocations Answer made, and ignores null. Each record must be released once.
void fc_encoded_release(FcEncoded* encoded) {
  if (encoded == nullptr) return;
  delete[] encoded->Bytes;
  delete[] encoded->Message;
  delete encoded;
}
