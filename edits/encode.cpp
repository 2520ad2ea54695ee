/*
 * Turns decoded PNG pictures into IPF, IPQ or MCG bytes and checks the result by decoding it
 * again. EncodePictures checks the picture count, the frame places and the sizes first, then takes
 * one of two paths. MCG builds padded bottom-order-free DIB rows at a depth taken from the
 * picture. IPF and IPQ get one shared palette from SharedPalette, and each frame's indexes are
 * packed by EncodedFrame. VerifyEncoded decodes each IPQ frame, or the whole IPF or MCG file, and
 * compares every pixel with the source, stopping at the first difference.
 */
#include "edits/encode.h"

#include <algorithm>
#include <unordered_map>

#include "common/input_range.h"
#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "writers/ipf_encoder.h"
#include "writers/mcg_encoder.h"
#include "writers/picture_writer.h"

namespace edits {

namespace {

// This is the most entries a palette of these formats holds.
constexpr size_t PaletteSize = 256;

std::string Which(size_t index, size_t count) {
  // For example, index 1 of 3 pictures gives "picture 2 ", and a single picture gives "the picture
  // ".
  return count > 1 ? "picture " + std::to_string(index + 1) + " " : "the picture ";
}

uint32_t RgbAt(const RgbImage& image, size_t pixel) {
  const uint8_t* p = &image.Rgb[3 * pixel];
  // The three bytes are packed as 0xRRGGBB; for example, bytes 0x12, 0x34, 0x56 give 0x123456.
  return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

// One palette for all pictures and every picture's indexes into it. The
// pictures' own palette is kept when they all have the same one; otherwise
// the colours are numbered in the order they first appear.
bool SharedPalette(const std::vector<PngPicture>& pictures, std::vector<uint32_t>* palette,
                   std::vector<std::vector<uint8_t>>* indexes, std::string* reason) {
  // The palette is kept only if every picture is a palette picture, every palette equals the first
  // picture's palette, and it has at most 256 entries.
  const bool samePalette = std::all_of(pictures.begin(), pictures.end(), [&](const PngPicture& p) {
    return p.IndexDepth > 0 && p.Palette == pictures[0].Palette && p.Palette.size() <= PaletteSize;
  });
  if (samePalette) {
    *palette = pictures[0].Palette;
    for (const PngPicture& p : pictures) indexes->push_back(p.Indexes);
    return true;
  }
  // Colour numbers span all pictures, so a colour first seen in picture 1 keeps its index in
  // picture 2.
  std::unordered_map<uint32_t, uint8_t> numbers;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const RgbImage& image = pictures[k].Image;
    const size_t count = static_cast<size_t>(image.Width) * image.Height;
    std::vector<uint8_t> picture(count);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t rgb = RgbAt(image, i);
      auto found = numbers.find(rgb);
      if (found == numbers.end()) {
        // The 257th distinct colour is refused, rather than reducing the picture's colours.
        if (palette->size() == PaletteSize) {
          *reason = Which(k, pictures.size()) + "brings the colours to more than 256, which is all a palette of " +
                    "these formats holds; reduce the colours first";
          return false;
        }
        // A new colour takes the palette's size before the push, so the first colour seen gets
        // index 0, the next new one index 1, and so on.
        found = numbers.emplace(rgb, static_cast<uint8_t>(palette->size())).first;
        palette->push_back(rgb);
      }
      picture[i] = found->second;
    }
    indexes->push_back(std::move(picture));
  }
  return true;
}

} // namespace

BitmapFrame EncodedFrame(const RgbImage& image, const std::vector<uint8_t>& indexes, EncodeLevel level) {
  BitmapFrame frame;
  // The casts to 16 bits rely on EncodeRiff having refused sides larger than 0xFFFF.
  frame.Width = static_cast<uint16_t>(image.Width);
  frame.Height = static_cast<uint16_t>(image.Height);
  Bytes packed = EncodeIpfCodes(indexes, level);
  // Stored when the code would not be smaller.
  if (packed.size() < indexes.size()) {
    // Packing 1 marks the pixel data as coded rather than stored.
    frame.Packing = 1;
    frame.PixelData = std::move(packed);
  } else {
    frame.PixelData = indexes;
  }
  return frame;
}

namespace {

bool EncodeRiff(EncodedKind kind, const std::vector<PngPicture>& pictures, Bytes* file, std::string* reason,
                EncodeLevel level, const std::vector<FramePlace>& places) {
  for (size_t k = 0; k < pictures.size(); ++k) {
    if (pictures[k].Image.Width > 0xFFFF || pictures[k].Image.Height > 0xFFFF) {
      *reason = Which(k, pictures.size()) + "is larger than 65535 pixels a side, the most IPF and IPQ hold";
      return false;
    }
  }
  std::vector<uint32_t> colours;
  std::vector<std::vector<uint8_t>> indexes;
  if (!SharedPalette(pictures, &colours, &indexes, reason)) return false;
  ChunkPalette palette;
  for (size_t i = 0; i < colours.size(); ++i) {
    // The presence bitmap has one bit per index, most significant bit first. For example, index 9
    // sets mask 0x40 in byte 1.
    palette.Presence[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    // Each entry is written as red, green, blue.
    palette.Triples.push_back(static_cast<uint8_t>(colours[i] >> 16));
    palette.Triples.push_back(static_cast<uint8_t>(colours[i] >> 8));
    palette.Triples.push_back(static_cast<uint8_t>(colours[i]));
  }
  // An IPF holds only the first picture, since EncodePictures admits exactly one for it.
  if (kind == EncodedKind::Ipf) {
    *file = MakeIpf(palette, EncodedFrame(pictures[0].Image, indexes[0], level));
  } else {
    std::vector<BitmapFrame> frames;
    for (size_t k = 0; k < pictures.size(); ++k) {
      frames.push_back(EncodedFrame(pictures[k].Image, indexes[k], level));
      // PlacesFit has already ensured that places, when given, has one entry per picture.
      if (!places.empty()) {
        frames.back().Left = places[k].Left;
        frames.back().Top = places[k].Top;
      }
    }
    *file = MakeIpq(palette, frames);
  }
  return true;
}

// MCG keeps a palette picture's depth where MCG has it (2 bits become 4);
// anything else is true colour.
int32_t McgDepthOf(const PngPicture& picture) {
  switch (picture.IndexDepth) {
    case 1: return 1;
    case 2:
    case 4: return 4;
    case 8: return 8;
    default: return 24;
  }
}

bool EncodeMcg(const PngPicture& picture, Bytes* file, std::string* reason, EncodeLevel level) {
  const RgbImage& image = picture.Image;
  const int32_t depth = McgDepthOf(picture);
  // Rows are padded to whole 4-byte words. For example, width 10 at depth 4 is (40 + 31) / 32 * 4
  // = 8 bytes, and at depth 24 it is 32 bytes.
  const size_t stride = (static_cast<size_t>(image.Width) * depth + 31) / 32 * 4;
  // The limit matches the signed 32-bit UnpackedSize field.
  if (stride * image.Height > 0x7FFFFFFF) {
    *reason = "the picture is too large for an MCG file";
    return false;
  }
  Bytes rows(stride * image.Height, 0);
  for (int32_t y = 0; y < image.Height; ++y) {
    uint8_t* row = rows.data() + stride * y;
    for (int32_t x = 0; x < image.Width; ++x) {
      const size_t pixel = static_cast<size_t>(y) * image.Width + x;
      if (depth == 24) {
        row[3 * x] = image.Rgb[3 * pixel + 2]; // the DIB's order: blue, green, red
        row[3 * x + 1] = image.Rgb[3 * pixel + 1];
        row[3 * x + 2] = image.Rgb[3 * pixel];
      } else {
        const size_t bit = static_cast<size_t>(x) * depth;
        // Indexes are packed most significant bits first. For example, at depth 4, x 3 is bit 12,
        // so it goes in byte 1 at shift 8 - 4 - 4 = 0, the low nibble.
        row[bit / 8] |= static_cast<uint8_t>(picture.Indexes[pixel] << (8 - depth - bit % 8));
      }
    }
  }
  McgFile mcg;
  mcg.Width = image.Width;
  mcg.Height = image.Height;
  mcg.Depth = static_cast<uint16_t>(depth);
  mcg.UnpackedSize = static_cast<int32_t>(rows.size());
  if (depth != 24) mcg.Colours = picture.Palette; // 0xRRGGBB: blue, green, red, 0 as little-endian bytes
  // The last argument tells the coder whether the rows are true colour.
  mcg.Packed = EncodeMcgLzss(rows, level, depth == 24);
  *file = MakeMcg(mcg);
  return true;
}

bool SamePixels(const RgbImage& decoded, const RgbImage& wanted, const std::string& which, std::string* reason) {
  // The sizes are compared first, so that comparing the triples stays within both buffers.
  if (decoded.Width != wanted.Width || decoded.Height != wanted.Height) {
    *reason = which + "decodes at another size";
    return false;
  }
  for (size_t i = 0; i < wanted.Rgb.size(); i += 3) {
    if (std::equal(wanted.Rgb.begin() + i, wanted.Rgb.begin() + i + 3, decoded.Rgb.begin() + i)) continue;
    const size_t pixel = i / 3;
    *reason = which + "decodes with another colour at x " + std::to_string(pixel % wanted.Width) + ", y " +
              std::to_string(pixel / wanted.Width);
    return false;
  }
  return true;
}

bool DecodedAs(int32_t result, const RgbImage& decoded, const RgbImage& wanted, const std::string& which,
               std::string* reason) {
  // A decode failure is reported with the decoder's result text, prefixed the same way as a pixel
  // difference.
  if (result != ResultSuccess) {
    *reason = "read back, " + which + "does not decode: " + ResultText(result);
    return false;
  }
  return SamePixels(decoded, wanted, "read back, " + which, reason);
}

// Places are given for every frame of an IPQ or not at all.
bool PlacesFit(EncodedKind kind, const std::vector<FramePlace>& places, size_t frames, std::string* reason) {
  if (places.empty()) return true;
  // Places given for IPF or MCG are refused, not ignored.
  if (kind != EncodedKind::Ipq) {
    *reason = "only the frames of an IPQ file have places";
    return false;
  }
  if (places.size() == frames) return true;
  *reason = std::to_string(places.size()) + " offsets given for " + std::to_string(frames) + " frames";
  return false;
}

} // namespace

bool EncodedKindOf(const std::string& fileName, EncodedKind* kind) {
  // Names shorter than four characters cannot carry one of the suffixes. On false, *kind is left
  // unchanged.
  if (fileName.size() < 4) return false;
  std::string suffix = fileName.substr(fileName.size() - 4);
  // Only ASCII letters are lowered, so "A.IPQ" is taken as IPQ.
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (suffix == ".ipf") *kind = EncodedKind::Ipf;
  else if (suffix == ".ipq") *kind = EncodedKind::Ipq;
  else if (suffix == ".mcg") *kind = EncodedKind::Mcg;
  else return false;
  return true;
}

bool EncodePictures(EncodedKind kind, const std::vector<PngPicture>& pictures, std::vector<uint8_t>* file,
                    std::string* reason, EncodeLevel level, const std::vector<FramePlace>& places) {
  // IPF and MCG take exactly one picture; IPQ takes one or more.
  if (pictures.empty() || (kind != EncodedKind::Ipq && pictures.size() != 1)) {
    *reason = "takes one picture";
    return false;
  }
  if (!PlacesFit(kind, places, pictures.size(), reason)) return false;
  for (size_t k = 0; k < pictures.size(); ++k) {
    if (pictures[k].Image.Width <= 0 || pictures[k].Image.Height <= 0) {
      *reason = Which(k, pictures.size()) + "has no pixels";
      return false;
    }
  }
  // MCG checks its own size limit, while IPF and IPQ check the 65535 limit in EncodeRiff.
  if (kind == EncodedKind::Mcg) return EncodeMcg(pictures[0], file, reason, level);
  return EncodeRiff(kind, pictures, file, reason, level, places);
}

bool VerifyEncoded(EncodedKind kind, const uint8_t* file, size_t size, const std::vector<PngPicture>& pictures,
                   std::string* reason) {
  const InputRange input{file, size};
  for (size_t k = 0; k < pictures.size(); ++k) {
    const std::string which = Which(k, pictures.size());
    if (kind == EncodedKind::Ipq) {
      // Each IPQ frame is decoded by its index and compared with its own picture.
      if (!FrameDecodesAs(input, static_cast<int32_t>(k), pictures[k].Image, which, reason)) return false;
      continue;
    }
    RgbImage decoded;
    // IPF and MCG are decoded as a whole with the connected display mode.
    const int32_t result = DecodeToRgb(input, ShowConnected, &decoded);
    if (!DecodedAs(result, decoded, pictures[k].Image, which, reason)) return false;
  }
  return true;
}

bool FrameDecodesAs(const InputRange& ipq, int32_t index, const RgbImage& wanted, const std::string& which,
                    std::string* reason) {
  RgbImage decoded;
  const int32_t result = DecodeFrameToRgb(ipq, index, &decoded);
  return DecodedAs(result, decoded, wanted, which, reason);
}

} // namespace edits
