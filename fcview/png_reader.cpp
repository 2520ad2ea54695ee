/*
 * Decodes PNG bytes held in memory into a PngPicture through libpng. ReadPng checks the signature,
 * sets up an in-memory read callback and an error handler that records libpng's message and jumps
 * back to ReadPng. Decode then splits the work two ways. Palette and plain grey pictures are read
 * as indexes with a palette and a per-index alpha table and passed to ColourIndexes. Other
 * pictures are expanded to RGBA, required to be fully opaque and reduced to RGB. Buffers live in
 * Scratch so that an error jump leaks nothing.
 */
#include "fcview/png_reader.h"

#if defined(FCVIEW_HAVE_LIBPNG)
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "edits/png_picture.h"

namespace fcview {

namespace {

struct MemoryInput {
  const uint8_t* Data;
  size_t Size;
  size_t Position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // Position never exceeds Size, so the subtraction cannot wrap. Reading past the end raises a
  // libpng error, which jumps back to ReadPng.
  if (count > input->Size - input->Position) png_error(png, "the file ends early");
  std::memcpy(out, input->Data + input->Position, count);
  input->Position += count;
}

// The error pointer is the `reason` string passed to png_create_read_struct; it receives the
// message before the jump to ReadPng's setjmp.
void KeepMessage(png_structp png, png_const_charp message) {
  auto* reason = static_cast<std::string*>(png_get_error_ptr(png));
  *reason = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Everything the reading allocates lives outside the frames that libpng's
// error jump leaves, so that a damaged file leaks nothing.
struct Scratch {
  std::vector<png_bytep> Rows;
  std::vector<uint8_t> AlphaOfIndex;
  std::vector<uint8_t> Rgba;
};

// The picture's rows, with everything libpng is set to do to them.
bool ReadRows(png_structp png, png_infop info, uint32_t height, std::vector<uint8_t>* pixels, Scratch* scratch) {
  // Applies the transforms set so far (packing, filler, grey to RGB), so that rowbytes describes
  // the rows as they will be delivered.
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // One contiguous buffer; Rows holds a pointer to the start of each row inside it.
  pixels->assign(rowBytes * height, 0);
  scratch->Rows.resize(height);
  for (uint32_t y = 0; y < height; ++y) scratch->Rows[y] = pixels->data() + rowBytes * y;
  png_read_image(png, scratch->Rows.data());
  return true;
}

bool Decode(png_structp png, png_infop info, edits::PngPicture* picture, Scratch* scratch, std::string* reason) {
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  if (depth == 16) {
    *reason = "has 16-bit samples; these formats hold 8 bits a sample at most";
    return false;
  }
  // At most 2^28 pixels: 16384x16384 passes, 16385x16384 is rejected.
  if (static_cast<uint64_t>(width) * height > (uint64_t{1} << 28)) {
    *reason = "is too large";
    return false;
  }
  // With this set, png_read_image returns complete rows for interlaced files as well.
  png_set_interlace_handling(png);
  picture->Image.Width = static_cast<int32_t>(width);
  picture->Image.Height = static_cast<int32_t>(height);
  const size_t count = static_cast<size_t>(width) * height;
  // Grey without alpha is handled as indexes into a grey ramp, so its values survive exactly.
  const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY;
  std::vector<uint8_t>& alphaOfIndex = scratch->AlphaOfIndex;
  // Every index starts out fully opaque; only tRNS data lowers one.
  alphaOfIndex.assign(256, 255);
  if (indexed) {
    picture->IndexDepth = depth;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int entryCount = 0;
      png_get_PLTE(png, info, &entries, &entryCount);
      for (int i = 0; i < entryCount; ++i) {
        picture->Palette.push_back((uint32_t{entries[i].red} << 16) | (uint32_t{entries[i].green} << 8) |
                                   entries[i].blue);
      }
      png_bytep alpha = nullptr;
      int alphaCount = 0;
      if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) != 0 && alpha != nullptr) {
        // Entries beyond the tRNS count stay at 255.
        for (int i = 0; i < alphaCount && i < 256; ++i) alphaOfIndex[static_cast<size_t>(i)] = alpha[i];
      }
    } else {
      const uint32_t top = (1u << depth) - 1;
      picture->Palette = edits::GreyRamp(depth);
      png_color_16p grey = nullptr;
      // A grey tRNS names one grey level that is fully transparent; a level above the depth's top
      // value is ignored.
      if (png_get_tRNS(png, info, nullptr, nullptr, &grey) != 0 && grey != nullptr && grey->gray <= top) {
        alphaOfIndex[grey->gray] = 0;
      }
    }
    if (depth < 8) png_set_packing(png);
    if (!ReadRows(png, info, height, &picture->Indexes, scratch)) return false;
    return edits::ColourIndexes(picture, alphaOfIndex.data(), reason);
  }
  // True colour, grey with alpha: as RGBA, 8 bits a sample.
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque alpha byte to RGB without alpha, so every pixel arrives as 4 bytes.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  std::vector<uint8_t>& rgba = scratch->Rgba;
  if (!ReadRows(png, info, height, &rgba, scratch)) return false;
  // After the transforms, each pixel must take exactly 4 bytes.
  if (rgba.size() != count * 4) {
    *reason = "has a pixel layout this reader does not know";
    return false;
  }
  picture->Image.Rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    // A single pixel with alpha below 255 rejects the whole picture.
    if (rgba[4 * i + 3] != 255) {
      *reason = edits::NotOpaque;
      return false;
    }
    std::memcpy(&picture->Image.Rgb[3 * i], &rgba[4 * i], 3);
  }
  return true;
}

} // namespace

bool ReadPng(const uint8_t* data, size_t size, edits::PngPicture* picture, std::string* reason) {
  *picture = edits::PngPicture{};
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    *reason = "is not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, reason, KeepMessage, IgnoreWarning);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *reason = "out of memory";
    return false;
  }
  MemoryInput input{data, size, 0};
  png_set_read_fn(png, &input, ReadFromMemory);
  Scratch scratch;
  bool ok = false;
  // setjmp returns nonzero when KeepMessage jumps back, with `reason` already holding libpng's
  // message.
  if (setjmp(png_jmpbuf(png)) == 0) {
    ok = Decode(png, info, picture, &scratch, reason);
  } else {
    *reason = "is a damaged PNG file: " + *reason;
  }
  // Runs on both paths, after success and after an error jump.
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

} // namespace fcview

#else

namespace fcview {

bool ReadPng(const uint8_t*, size_t, edits::PngPicture*, std::string* reason) {
  *reason = "cannot be read: this build of fcview has no PNG reader (libpng was not found)";
  return false;
}

} // namespace fcview

#endif
