/*
 * Serves a codec's frames: each request is first described through DescribeShownPicture, then
 * decoded into a freshly allocated zero-filled pixel buffer and a local 1024-byte colour table.
 * The table's blue, green, red quads are turned into opaque 0xAARRGGBB colours. Single frames and
 * the whole picture in a display mode share DecodePart and differ only in the ShownPart passed.
 * After a success the caller owns Pixels and frees it with ReleaseCodecFrame.
 */
#include "picture_filter/frames/codec_frames.h"

#include <cstdlib>
#include <cstring>

#include "common/result_codes.h"

namespace {

PictureImage WholeInput(const InputRange& input) { return PictureImage{input, input.First}; }

uint32_t OpaqueColour(const uint8_t* quad) {
  // The reserved fourth byte is dropped and alpha forced to 0xFF, e.g. quad {0x10, 0x20, 0x30, x}
  // gives 0xFF302010.
  return 0xFF000000u | (uint32_t{quad[2]} << 16) | (uint32_t{quad[1]} << 8) | quad[0];
}

CodecFrameShape ShapeOf(const ShownPicture& shown) {
  // The colour count comes from the DIB layout, not the header, so it matches the entries the
  // decoders filled.
  return CodecFrameShape{shown.Info.Width, shown.Info.Height, shown.Info.ColorDepth, shown.Layout.ColourEntries};
}

// Decodes the part into a zero-filled DIB of its own (as the picture
// filter's DIB comes) and hands it to `frame`; nothing is held after a failure.
int32_t DecodePart(const InputRange& input, const ShownPart& part, const PictureLimits& limits, CodecFrame* frame) {
  // Clearing first leaves Pixels null on every failure path, so releasing such a frame frees
  // nothing.
  std::memset(frame, 0, sizeof *frame);
  const PictureImage picture = WholeInput(input);
  ShownPicture shown;
  int32_t result = DescribeShownPicture(picture, part, limits, &shown);
  if (result != ResultSuccess) return result;
  const DibLayout& layout = shown.Layout;
  // calloc gives the zero-filled DIB the decoders expect, at the ImageSize the description's
  // layout computed.
  uint8_t* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(layout.ImageSize), 1));
  if (pixels == nullptr) return ResultNoMemory;
  // Room for 256 entries at any depth, since palette loading refuses a table with less.
  uint8_t table[4 * 256] = {};
  const DibTarget dib{table, layout.ColourEntries, pixels, layout.Stride, shown.Info.Height};
  result = DecodeShownPicture(picture, part, dib, Progress{nullptr, 0});
  // The frame has not taken the buffer yet, so it is freed here.
  if (result != ResultSuccess) {
    std::free(pixels);
    return result;
  }
  frame->Shape = ShapeOf(shown);
  // Only the layout's entries are converted; the rest of Colours stays zero from the memset.
  for (int32_t entry = 0; entry < layout.ColourEntries; ++entry) {
    frame->Colours[entry] = OpaqueColour(table + 4 * entry);
  }
  frame->Pixels = pixels;
  frame->Stride = layout.Stride;
  return ResultSuccess;
}

} // namespace

int32_t DescribeCodecFrame(const InputRange& input, int32_t index, const PictureLimits& limits,
                           CodecFrameShape* shape) {
  ShownPicture shown;
  const int32_t result = DescribeShownPicture(WholeInput(input), FrameShown(index), limits, &shown);
  if (result != ResultSuccess) return result;
  *shape = ShapeOf(shown);
  return ResultSuccess;
}

int32_t DecodeCodecFrame(const InputRange& input, int32_t index, const PictureLimits& limits, CodecFrame* frame) {
  return DecodePart(input, FrameShown(index), limits, frame);
}

int32_t DecodeCodecPicture(const InputRange& input, int32_t mode, const PictureLimits& limits, CodecFrame* frame) {
  return DecodePart(input, WholeShown(mode), limits, frame);
}

void ReleaseCodecFrame(CodecFrame* frame) {
  // Resetting Pixels makes a second release free nothing, since free of null does nothing.
  std::free(frame->Pixels);
  frame->Pixels = nullptr;
}
