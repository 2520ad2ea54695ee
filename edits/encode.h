// Pictures made from PNG files: IPF (one picture), IPQ (one frame per
// picture, one shared palette) and MCG (the PNG's depth where MCG has it).
// Colours are never reduced: a picture with more colours than the format
// holds is refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/input_range.h"
#include "edits/png_picture.h"
#include "writers/encode_level.h"
#include "writers/picture_writer.h"

namespace edits {

enum class EncodedKind { Ipf, Ipq, Mcg };

// The kind a file name asks for by its extension (.ipf, .ipq, .mcg, any case).
bool EncodedKindOf(const std::string& fileName, EncodedKind* kind);

// Where an IPQ frame lies in the connected picture, as its header holds it.
struct FramePlace {
  uint16_t Left = 0;
  uint16_t Top = 0;
};

// The file's bytes; false with the reason (naming the picture by its index
// when there are several) when the pictures do not fit the format. The
// default level is what encode, replace, Pillow and the page use unless the
// smallest is asked for; both give the same bytes everywhere. An IPQ's frames
// lie at `places` (one a picture) where given, else all at (0, 0).
bool EncodePictures(EncodedKind kind, const std::vector<PngPicture>& pictures, std::vector<uint8_t>* file,
                    std::string* reason, EncodeLevel level = EncodeLevel::Default,
                    const std::vector<FramePlace>& places = {});

// Decodes `file` with the picture filter's own routines and compares every
// pixel with the pictures (each IPQ frame with its picture). False with the
// first difference as the reason.
bool VerifyEncoded(EncodedKind kind, const uint8_t* file, size_t size, const std::vector<PngPicture>& pictures,
                   std::string* reason);

// One frame's "bmp " chunk content: the indexes packed when that is smaller, else stored.
BitmapFrame EncodedFrame(const RgbImage& image, const std::vector<uint8_t>& indexes,
                         EncodeLevel level = EncodeLevel::Default);

// Frame `index` of the IPQ decodes to `wanted`; else false with the
// difference, the picture named by `which` ("the picture ", "picture 2 ").
bool FrameDecodesAs(const InputRange& ipq, int32_t index, const RgbImage& wanted, const std::string& which,
                    std::string* reason);

} // namespace edits
