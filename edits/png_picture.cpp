/*
 * Finishes a decoded PNG for the encoders. GreyRamp gives the palette that a grey picture's values
 * index. ColourIndexes turns the indexes into RGB through the palette, refusing any index past the
 * palette and, when an alpha table is given, any pixel that is not fully opaque.
 */
#include "edits/png_picture.h"

namespace edits {

const char* const NotOpaque = "has pixels that are not fully opaque; these formats hold no transparency";

std::vector<uint32_t> GreyRamp(int32_t depth) {
  std::vector<uint32_t> ramp;
  const uint32_t top = (1u << depth) - 1;
  // At depth 2, top is 3 and the ramp is 0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF. Multiplying by
  // 0x010101 puts the same level in red, green and blue.
  for (uint32_t v = 0; v <= top; ++v) ramp.push_back((v * 255 / top) * 0x010101u);
  return ramp;
}

bool ColourIndexes(PngPicture* picture, const uint8_t* alphaOfIndex, std::string* reason) {
  const size_t count = static_cast<size_t>(picture->Image.Width) * picture->Image.Height;
  picture->Image.Rgb.resize(count * 3);
  // Indexes must hold Width * Height entries; the first refused pixel ends the loop with Rgb only
  // partly filled.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t index = picture->Indexes[i];
    if (index >= picture->Palette.size()) {
      *reason = "has a pixel whose index lies beyond its palette";
      return false;
    }
    if (alphaOfIndex != nullptr && alphaOfIndex[index] != 255) {
      *reason = NotOpaque;
      return false;
    }
    const uint32_t rgb = picture->Palette[index];
    picture->Image.Rgb[3 * i] = static_cast<uint8_t>(rgb >> 16);
    picture->Image.Rgb[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
    picture->Image.Rgb[3 * i + 2] = static_cast<uint8_t>(rgb);
  }
  return true;
}

} // namespace edits
