/*
 * Decides what a host shows of a picture, either the whole picture in a display mode or one frame,
 * and checks it before any pixel is decoded. Frames are counted by container kind; the header info
 * is read for the chosen part; then the input size, DIB layout and pixel count are checked against
 * the host's limits. Described is set once the headers are read, so callers can tell a header
 * failure from a later size refusal. DecodeShownPicture routes the same ShownPart to DecodePicture
 * or DecodePictureFrame into a DIB of the described layout.
 */
#include "picture_filter/frames/shown_picture.h"

#include "common/result_codes.h"
#include "container/frames.h"
#include "container/picture_kind.h"
#include "container/read_picture_info.h"

namespace {

int32_t CountFrames(const PictureImage& picture, int32_t* count) {
  switch (DetectImageKind(picture)) {
    case IpfPicture:
    case McgPicture:
      *count = 1;
      return ResultSuccess;
    case IpqPicture: {
      // A frame table that lies outside the input has no usable frame at all.
      const int32_t frames = FrameCount(picture);
      // An IPQ whose frame 0 cannot be located counts as broken, even with a positive frame count.
      if (frames <= 0 || FrameChunk(picture, 0) == nullptr) return ResultBrokenData;
      *count = frames;
      return ResultSuccess;
    }
    default:
      return ResultNotOurFormat;
  }
}

// Frame `index` alone, as its own header describes it (an MCG as its header).
int32_t ReadFrameInfo(const PictureImage& picture, int32_t index, PictureInfo* info) {
  int32_t count = 0;
  const int32_t counted = CountFrames(picture, &count);
  if (counted != ResultSuccess) return counted;
  // The index is checked against the count first, so an IPF or MCG refuses every index but 0,
  // negative ones too.
  if (index < 0 || index >= count) return ResultBrokenData;
  // An MCG has no frame header of its own; its picture header in ShowFirst mode describes frame 0.
  if (DetectImageKind(picture) == McgPicture) return ReadPictureInfo(picture, ShowFirst, info);
  const uint8_t* chunk = FrameChunk(picture, index);
  // The whole bitmap header must lie in the input before ReadBitmapChunkInfo reads it.
  if (chunk == nullptr || !IsReadable(picture.Input, chunk, BitmapHeaderSize)) return ResultBrokenData;
  ReadBitmapChunkInfo(chunk, info);
  return ResultSuccess;
}

int32_t ReadShownInfo(const PictureImage& picture, const ShownPart& part, PictureInfo* info) {
  if (part.Whole) return ReadPictureInfo(picture, part.Mode, info);
  return ReadFrameInfo(picture, part.Frame, info);
}

} // namespace

int32_t CountCodecFrames(const InputRange& input, int32_t* count) {
  return CountFrames(PictureImage{input, input.First}, count);
}

int32_t DescribeShownPicture(const PictureImage& picture, const ShownPart& part, const PictureLimits& limits,
                             ShownPicture* shown) {
  // Cleared first, so an oversized input or a header failure leaves it false.
  shown->Described = false;
  // The input size is refused before any header is read.
  if (picture.Input.Size > limits.MaxInputBytes) return LoadInputTooLarge;
  int32_t result = ReadShownInfo(picture, part, &shown->Info);
  if (result != ResultSuccess) return result;
  shown->Described = true;
  result = ComputeDibLayout(shown->Info, &shown->Layout);
  if (result != ResultSuccess) return result;
  // The product is taken in 64 bits: 65536 x 65536 is 2^32, over a 2^28 limit. A layout refusal is
  // returned before this check.
  if (int64_t{shown->Info.Width} * shown->Info.Height > limits.MaxPixels) return LoadPictureTooLarge;
  return ResultSuccess;
}

int32_t DecodeShownPicture(const PictureImage& picture, const ShownPart& part, const DibTarget& dib,
                           const Progress& progress) {
  if (part.Whole) return DecodePicture(picture, part.Mode, dib, progress);
  return DecodePictureFrame(picture, part.Frame, dib, progress);
}
