// What a host shows of a picture file: the whole picture as an IPQ display
// mode shows it, or one frame alone. Every host describes it, lays out its
// DIB and holds it to its own limits here, before a byte of pixels is decoded,
// and then decodes it here into a DIB of that layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/input_range.h"
#include "common/progress.h"
#include "container/picture_image.h"
#include "container/picture_info.h"
#include "picture_filter/decode_picture.h"
#include "picture_filter/dib_layout.h"

// Results besides the shared codes when a host's limits refuse a picture.
constexpr int32_t LoadInputTooLarge = 21;   // more bytes than PictureLimits::MaxInputBytes
constexpr int32_t LoadPictureTooLarge = 22; // more pixels than PictureLimits::MaxPixels

// What a host accepts, passed in as its plain values: the hosts differ in
// these numbers only.
struct PictureLimits {
  size_t MaxInputBytes;
  int64_t MaxPixels; // width times height
};

// The plug-ins and fcview: no limit but the DIB's own.
constexpr PictureLimits UnlimitedPictures{SIZE_MAX, INT64_MAX};

// The part shown: the whole picture as display mode Mode shows it (an IPQ's
// frames stacked in ShowConnected), or frame Frame alone at its own size (IPF
// and MCG have frame 0 only; any other index, negative ones too, is none).
struct ShownPart {
  bool Whole;
  int32_t Mode;  // for the whole picture
  int32_t Frame; // for one frame
};

constexpr ShownPart WholeShown(int32_t mode) { return ShownPart{true, mode, 0}; }
constexpr ShownPart FrameShown(int32_t frame) { return ShownPart{false, 0, frame}; }

struct ShownPicture {
  PictureInfo Info; // as GetPictureInfo gives it; a frame as its own header does
  DibLayout Layout;
  bool Described;   // the headers were read: a later failure is about the picture's size
};

// The frames a host can show: 0 with *count >= 1; 2 when it is no picture of
// ours; 3 for an IPQ without a usable frame table.
int32_t CountCodecFrames(const InputRange& input, int32_t* count);

// 0 with `shown` filled; LoadInputTooLarge; 2 when the input is no picture of
// ours; 3 when its headers are broken or it has no such frame; -1 or 3 as the
// DIB layout refuses the size; LoadPictureTooLarge.
int32_t DescribeShownPicture(const PictureImage& picture, const ShownPart& part, const PictureLimits& limits,
                             ShownPicture* shown);

// Decodes the described part into a zero-filled DIB of its layout: 0, or the
// decoders' result (the DIB's content then has no meaning).
int32_t DecodeShownPicture(const PictureImage& picture, const ShownPart& part, const DibTarget& dib,
                           const Progress& progress);
