#include "python/src/lenient_decode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "container/chunks.h"
#include "container/frames.h"
#include "container/picture_kind.h"
#include "container/read_picture_info.h"
#include "picture_filter/ipf_decoder.h"
#include "picture_filter/mcg_decoder.h"
#include "picture_filter/palette.h"
#include "picture_filter/rows.h"

namespace fcpictures {

namespace {

constexpr size_t ColourEntry = 4; // blue, green, red, reserved

// A "bmp " chunk's pixels (an IPF's or an IPQ frame's, with the file's
// palette): stored rows as far as they go, or the code stream decoded until it
// ends (the decoder keeps what it wrote). A chunk that claims more bytes than
// the file holds is read up to the file's end.
void BitmapWhatIsThere(const PictureImage& picture, const uint8_t* chunk, const DibTarget& dib) {
  LoadChunkPalette(picture, dib);
  if (chunk == nullptr || !IsReadable(picture.Input, chunk, BitmapHeaderSize) || dib.Stride <= 0) return;
  const size_t width = ReadU16(chunk + 8);
  const size_t height = ReadU16(chunk + 10);
  if (width > static_cast<size_t>(dib.Stride) || static_cast<int64_t>(height) > dib.Rows) return;
  const uint8_t* data = chunk + BitmapHeaderSize;
  const int64_t declared = int64_t{ReadI32(chunk + 4)} - 24;
  const size_t available = std::min<size_t>(BytesLeft(picture.Input, data), declared > 0 ? declared : 0);
  if (ReadU16(chunk + 26) == 0) {
    CopyAvailableRowsBottomUp(data, available, dib.Pixels, width, height, dib.Stride);
    return;
  }
  std::vector<uint8_t> work(IpfLeadIn + width * height + IpfRunOut, 0);
  DecodeIpfCodes(data, available, work.data() + IpfLeadIn, width * height, FrameProgress{Progress{nullptr, 0}, 0, 0});
  CopyRowsBottomUp(work.data() + IpfLeadIn, dib.Pixels, width, height, dib.Stride);
}

// The MCG's colour table and the rows its packed data unpack to.
void McgWhatIsThere(const PictureImage& picture, const DibTarget& dib) {
  const uint8_t* header = ReadableAt(picture.Input, picture.Image, 0, McgHeaderSize);
  if (header == nullptr || dib.Stride <= 0 || dib.Rows <= 0) return;
  const int32_t count = ReadI32(header + 44);
  if (count < 0 || count > 256) return;
  const uint8_t* table = ReadableAt(picture.Input, header, McgHeaderSize, ColourEntry * count);
  if (table == nullptr) return;
  const size_t room = dib.ColourEntries > 0 ? static_cast<size_t>(dib.ColourEntries) : 0;
  if (room > 0) std::memcpy(dib.ColourTable, table, ColourEntry * std::min<size_t>(count, room));
  // Only the bytes the rows hold are wanted, whatever the header claims.
  const size_t rows = static_cast<size_t>(dib.Stride) * static_cast<size_t>(dib.Rows);
  const size_t unpacked = std::min<size_t>(rows, std::max<int32_t>(ReadI32(header + 40), 0));
  const uint8_t* data = table + ColourEntry * count;
  std::vector<uint8_t> work(McgLeadIn + unpacked + McgRunOut, 0);
  UnpackMcg(data, BytesLeft(picture.Input, data), work.data() + McgLeadIn, unpacked, Progress{nullptr, 0});
  CopyAvailableRowsBottomUp(work.data() + McgLeadIn, unpacked, dib.Pixels, static_cast<size_t>(dib.Stride),
                            static_cast<size_t>(dib.Rows), dib.Stride);
}

} // namespace

void DecodeWhatIsThere(const PictureImage& picture, const ShownPart& part, const DibTarget& dib) {
  switch (DetectImageKind(picture)) {
    case IpfPicture: BitmapWhatIsThere(picture, FindChunk(picture, "bmp "), dib); break;
    case IpqPicture:
      // The stacked frames are shown whole or not at all.
      if (!part.Whole) BitmapWhatIsThere(picture, FrameChunk(picture, part.Frame), dib);
      break;
    case McgPicture: McgWhatIsThere(picture, dib); break;
    default: break;
  }
}

} // namespace fcpictures
