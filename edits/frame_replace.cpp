#include "edits/frame_replace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "container/chunks.h"
#include "container/frames.h"
#include "container/picture_kind.h"
#include "edits/encode.h"
#include "picture_filter/palette.h"

namespace edits {

namespace {

constexpr size_t FrameHeaderSize = 32; // chunk header and picture header
constexpr uint64_t MostOffset = 0x7FFFFFFF; // the frame table's offsets are signed 32-bit

using ColourTable = std::array<uint32_t, 256>; // 0xRRGGBB per index, as the decoder builds it

bool LoadTable(const PictureImage& image, ColourTable* table) {
  uint8_t quads[4 * 256] = {};
  const DibTarget dib{quads, 256, nullptr, 0, 0};
  if (LoadChunkPalette(image, dib) != 0) return false;
  for (size_t i = 0; i < table->size(); ++i) {
    (*table)[i] = (uint32_t{quads[4 * i + 2]} << 16) | (uint32_t{quads[4 * i + 1]} << 8) | quads[4 * i];
  }
  return true;
}

// The picture's pixels as indexes of the IPQ's palette. A palette picture
// whose entries are the IPQ's own keeps its indexes (so a frame saved as
// PNG and edited comes back with the same ones); otherwise each colour takes
// the first index that holds it.
bool IndexesIn(const ColourTable& table, const PngPicture& picture, std::vector<uint8_t>* indexes,
               std::string* reason) {
  const RgbImage& image = picture.Image;
  const bool samePalette = picture.IndexDepth > 0 && !picture.Palette.empty() &&
                           std::equal(picture.Palette.begin(), picture.Palette.end(), table.begin());
  if (samePalette) {
    *indexes = picture.Indexes;
    return true;
  }
  std::unordered_map<uint32_t, uint8_t> first;
  for (size_t i = table.size(); i-- > 0;) first[table[i]] = static_cast<uint8_t>(i);
  const size_t count = static_cast<size_t>(image.Width) * image.Height;
  indexes->resize(count);
  for (size_t p = 0; p < count; ++p) {
    const uint8_t* rgb = &image.Rgb[3 * p];
    const uint32_t colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    const auto found = first.find(colour);
    if (found == first.end()) {
      std::string hex = "#";
      for (int shift = 20; shift >= 0; shift -= 4) hex += "0123456789ABCDEF"[(colour >> shift) & 0xF];
      *reason = "has a colour (" + hex + " at x " + std::to_string(p % image.Width) + ", y " +
                std::to_string(p / image.Width) + ") that the IPQ file's palette does not hold; its frames share " +
                "one palette";
      return false;
    }
    (*indexes)[p] = found->second;
  }
  return true;
}

// Where frame `index`'s chunk may be written over: the old chunk when it is
// whole, exactly `length` bytes long and shares no byte with another frame.
bool FitsInPlace(const InputRange& input, const uint8_t* table, int32_t count, int32_t index, size_t length) {
  const uint32_t at = ReadU32(table + 4 * index);
  const uint8_t* old = ReadableAt(input, input.First, at, FrameHeaderSize);
  if (old == nullptr || ReadI32(old + 4) < 0 || static_cast<size_t>(ReadI32(old + 4)) + ChunkHeaderSize != length ||
      !IsReadable(input, old, length)) {
    return false;
  }
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t other = ReadU32(table + 4 * k);
    if (k != index && other + uint64_t{FrameHeaderSize} > at && other < at + uint64_t{length}) return false;
  }
  return true;
}

} // namespace

bool ReplaceIpqFrame(const InputRange& ipq, int32_t index, const PngPicture& picture, std::vector<uint8_t>* file,
                     std::string* reason, FrameFault* fault) {
  *fault = FrameFault::Ipq;
  const PictureImage image{ipq, ipq.First};
  if (ipq.Size < ContainerHeaderSize || DetectPictureKind(ipq.First) != IpqPicture) {
    *reason = "not an IPQ file";
    return false;
  }
  const int32_t count = FrameCount(image);
  const uint8_t* anim = FindChunk(image, "anim");
  if (anim == nullptr || count <= 0 || !IsReadable(ipq, anim, AnimHeaderSize + 4 * static_cast<size_t>(count))) {
    *reason = "its frame table is broken";
    return false;
  }
  if (index < 0 || index >= count) {
    *reason = "has no frame " + std::to_string(int64_t{index} + 1) + "; it has " + std::to_string(count);
    return false;
  }
  ColourTable table;
  if (!LoadTable(image, &table)) {
    *reason = "its palette is broken";
    return false;
  }
  *fault = FrameFault::Picture;
  const RgbImage& pixels = picture.Image;
  if (pixels.Width <= 0 || pixels.Height <= 0 || pixels.Width > 0xFFFF || pixels.Height > 0xFFFF) {
    *reason = "must be 1 to 65535 pixels a side, as IPQ frames are";
    return false;
  }
  std::vector<uint8_t> indexes;
  if (!IndexesIn(table, picture, &indexes, reason)) return false;
  *fault = FrameFault::Ipq; // what follows is about the file made

  // The new chunk keeps the old header's position and the fields no reader looks at.
  Bytes chunk = MakeBitmapChunk(EncodedFrame(pixels, indexes));
  const uint8_t* entry = anim + AnimHeaderSize + 4 * static_cast<size_t>(index);
  const uint8_t* old = ReadableAt(ipq, ipq.First, ReadU32(entry), FrameHeaderSize);
  if (old != nullptr) {
    std::memcpy(chunk.data(), old, 4);
    std::memcpy(chunk.data() + 12, old + 12, 14);
    std::memcpy(chunk.data() + 28, old + 28, 4);
  }
  file->assign(ipq.First, ipq.First + ipq.Size);
  const uint8_t* frameTable = anim + AnimHeaderSize;
  if (FitsInPlace(ipq, frameTable, count, index, chunk.size())) {
    std::copy(chunk.begin(), chunk.end(), file->begin() + ReadU32(entry));
  } else {
    if (ipq.Size > MostOffset || ipq.Size + chunk.size() > 0xFFFFFFFFu) {
      *reason = "would grow past 2 GiB, more than its frame table can point into";
      return false;
    }
    const size_t entryAt = static_cast<size_t>(entry - ipq.First);
    PokeU32(*file, entryAt, static_cast<uint32_t>(ipq.Size));
    file->insert(file->end(), chunk.begin(), chunk.end());
    const uint32_t container = std::max<uint32_t>(ReadU32(ipq.First + 4), static_cast<uint32_t>(file->size() - 8));
    PokeU32(*file, 4, container);
  }
  return FrameDecodesAs(InputRange{file->data(), file->size()}, index, pixels, "the new frame ", reason);
}

} // namespace edits
