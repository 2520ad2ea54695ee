/*
 * Brings the picture filter's routines to plain RGB pixels for the tool. DescribePicture reads a
 * picture's kind, size and depth, and for an IPQ walks its frames to collect each one's size and
 * position. DecodeToRgb and DecodeFrameToRgb both go through DecodePartToRgb. That function asks
 * DescribeShownPicture for the DIB layout, allocates a colour table and pixel buffer of that
 * layout, and lets DecodeShownPicture fill them. DibToRgb then turns the rows top-first and, for
 * palette pictures, keeps indexes beside the RGB. FrameAsIpf locates one IPQ member and writes it
 * as a stand-alone IPF.
 */
#include "edits/pictures.h"

#include <new>

#include "common/result_codes.h"
#include "container/frames.h"
#include "container/ipq_display_mode.h"
#include "container/read_picture_info.h"
#include "ipq_archive/ipq_frames.h"
#include "picture_filter/frames/shown_picture.h"

namespace edits {

namespace {

// Runs `step`, answering ResultNoMemory when an allocation in it fails. Built
// without exceptions (the browser's writers module), a failed allocation ends
// the program instead, which the page sees as a trap.
template <typename Step>
int32_t NoMemoryAsResult(const Step& step) {
#if defined(__cpp_exceptions)
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return ResultNoMemory;
  }
#else
  return step();
#endif
}

// The part decoded as every host decodes it, into a DIB of its own, and
// converted to RGB.
int32_t DecodePartToRgb(const InputRange& input, const ShownPart& part, RgbImage* image) {
  // The picture is read from the first byte of the input.
  const PictureImage picture{input, input.First};
  ShownPicture shown;
  // Describing first gives the layout that sizes the buffers below; a failure here returns before
  // anything is allocated.
  const int32_t result = DescribeShownPicture(picture, part, UnlimitedPictures, &shown);
  if (result != ResultSuccess) return result;
  const PictureInfo& info = shown.Info;
  const DibLayout& layout = shown.Layout;
  return NoMemoryAsResult([&]() {
    // Four bytes per colour table entry, as RGBQUAD. A true-colour layout has no entries, so the
    // table stays empty and a null pointer stands for it in the DIB.
    std::vector<uint8_t> table(static_cast<size_t>(layout.ColourEntries) * 4, 0);
    std::vector<uint8_t> pixels(static_cast<size_t>(layout.ImageSize), 0);
    const DibTarget dib{table.empty() ? nullptr : table.data(), layout.ColourEntries, pixels.data(), layout.Stride,
                        info.Height};
    // The decode runs with no progress callback.
    const int32_t decoded = DecodeShownPicture(picture, part, dib, Progress{nullptr, 0});
    if (decoded != ResultSuccess) return decoded;
    // DibToRgb reads the table only below 24 bits, so a null table for true colour is never
    // touched.
    DibToRgb(DibPixels{info.Width, info.Height, info.ColorDepth, table.data(), pixels.data(),
                       static_cast<size_t>(layout.Stride)},
             image);
    return ResultSuccess;
  });
}

} // namespace

const char* KindName(PictureKind kind) {
  switch (kind) {
    case IpfPicture: return "IPF picture";
    case IpqPicture: return "IPQ multi-picture";
    case McgPicture: return "MCG picture";
    default: return "not a picture";
  }
}

std::string ResultText(int32_t result) {
  const char* text;
  switch (result) {
    case ResultCancelled: text = "cancelled"; break;
    case ResultNotOurFormat: text = "not a picture or archive of F&C's"; break;
    case ResultBrokenData: text = "broken data"; break;
    case ResultNoMemory: text = "out of memory"; break;
    case ResultOpenFailed: text = "cannot be opened"; break;
    case ResultInternalError: text = "internal error"; break;
    case ResultWriteFailed: text = "cannot be written"; break;
    case DataEnded: text = "picture data ends early"; break;
    case ResultNotImplemented: text = "unsupported picture depth or kind"; break;
    default: text = "failed"; break;
  }
  // Every text carries the number, as "broken data (result 3)".
  return std::string(text) + " (result " + std::to_string(result) + ")";
}

int32_t DescribePicture(const InputRange& input, PictureSummary* summary) {
  const PictureImage picture{input, input.First};
  // Kind is stored even when the picture is refused, so the caller sees NotAPicture.
  summary->Kind = DetectImageKind(picture);
  if (summary->Kind == NotAPicture) return ResultNotOurFormat;
  // An IPQ is described as its connected picture (ShowConnected).
  const int32_t result = ReadPictureInfo(picture, ShowConnected, &summary->Info);
  if (result != ResultSuccess) return result;
  // Frames and FrameSizes are reset so a reused summary keeps nothing from an earlier picture. IPF
  // and MCG stop here with one frame and no sizes.
  summary->Frames = 1;
  summary->FrameSizes.clear();
  if (summary->Kind != IpqPicture) return ResultSuccess;
  FrameWalk walk;
  // The walk goes on while each step gives ResultSuccess. The result returned is FinishFrames's,
  // so frames read before the walk stopped remain in FrameSizes.
  for (int32_t step = FirstFrame(picture, &walk); step == ResultSuccess; step = NextFrame(&walk)) {
    // Each frame header must lie wholly inside the input before ReadBitmapChunkInfo reads
    // BitmapHeaderSize bytes of it.
    if (walk.Current == nullptr || !IsReadable(input, walk.Current, BitmapHeaderSize)) return ResultBrokenData;
    PictureInfo frame{};
    ReadBitmapChunkInfo(walk.Current, &frame);
    summary->FrameSizes.push_back(FrameSize{frame.Width, frame.Height, frame.Left, frame.Top});
  }
  // Frames is the number of frame headers actually read.
  summary->Frames = static_cast<int32_t>(summary->FrameSizes.size());
  return FinishFrames(&walk);
}

void DibToRgb(const DibPixels& dib, RgbImage* image) {
  const int32_t depth = dib.Depth;
  image->Width = dib.Width;
  image->Height = dib.Height;
  // Rgb, Palette and Indexes are rebuilt on every call, so the image keeps nothing from a previous
  // picture.
  image->Rgb.assign(static_cast<size_t>(dib.Width) * dib.Height * 3, 0);
  // Below 24 bits the palette takes 1 << depth entries: 2 at 1 bit, 16 at 4 bits, 256 at 8 bits.
  image->IndexDepth = depth == 24 ? 0 : depth;
  image->Palette.clear();
  image->Indexes.clear();
  if (depth != 24) {
    const uint8_t* entry = dib.Table;
    for (int32_t i = 0; i < (1 << depth); ++i, entry += 4) {
      // An RGBQUAD holds blue, green, red, reserved, so the entry {0x10, 0x20, 0x30, 0} becomes
      // 0x302010.
      image->Palette.push_back((uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0]);
    }
    image->Indexes.reserve(static_cast<size_t>(dib.Width) * dib.Height);
  }
  for (int32_t y = 0; y < dib.Height; ++y) {
    // The DIB keeps the bottom row first.
    const uint8_t* row = dib.Rows + static_cast<size_t>(dib.Height - 1 - y) * dib.Stride;
    uint8_t* out = image->Rgb.data() + static_cast<size_t>(y) * dib.Width * 3;
    for (int32_t x = 0; x < dib.Width; ++x, out += 3) {
      const uint8_t* bgr;
      if (depth == 24) {
        bgr = row + static_cast<size_t>(x) * 3;
      } else {
        // Pixels are packed most significant bits first. At 4 bits, x = 3 gives bit 12, byte 1 and
        // shift 0, the low nibble. At 1 bit, x = 10 gives byte 1 and shift 5.
        const size_t bit = static_cast<size_t>(x) * depth;
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        const unsigned index = (row[bit / 8] >> shift) & ((1u << depth) - 1);
        // The colour comes from the DIB's own table, so Rgb always agrees with Palette and
        // Indexes.
        bgr = dib.Table + index * 4;
        image->Indexes.push_back(static_cast<uint8_t>(index));
      }
      // The DIB's blue-green-red order becomes red-green-blue in the output.
      out[0] = bgr[2];
      out[1] = bgr[1];
      out[2] = bgr[0];
    }
  }
}

int32_t DecodeToRgb(const InputRange& input, int32_t mode, RgbImage* image) {
  return DecodePartToRgb(input, WholeShown(mode), image);
}

int32_t DecodeFrameToRgb(const InputRange& input, int32_t frame, RgbImage* image) {
  return DecodePartToRgb(input, FrameShown(frame), image);
}

int32_t FrameAsIpf(const InputRange& input, int32_t index, std::vector<uint8_t>* ipf) {
  // index is a byte offset of the member within the input, not a frame number; an offset outside
  // the input is answered with ResultNotOurFormat.
  if (index < 0 || static_cast<size_t>(index) >= input.Size) return ResultNotOurFormat;
  const uint8_t* member = input.First + index;
  FrameWalk cursor{};
  char name[MemberNameBufferSize];
  int32_t size = 0;
  // Locate gives the member's output size and fills the cursor that Write is then given.
  int32_t result = IpqFormat.Locate(input, member, name, &size, &cursor);
  if (result != ResultSuccess) return result;
  // The output is sized to exactly the located size before Write fills it; a failed allocation
  // becomes ResultNoMemory.
  result = NoMemoryAsResult([&]() {
    ipf->assign(static_cast<size_t>(size), 0);
    return ResultSuccess;
  });
  if (result != ResultSuccess) return result;
  // Written with no progress callback.
  return IpqFormat.Write(input, member, ipf->data(), size, Progress{nullptr, 0}, &cursor);
}

} // namespace edits
