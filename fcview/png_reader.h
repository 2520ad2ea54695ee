// PNG files read into what the encoders need: the pixels as RGB, and for
// palette and grey pictures also the indexes, the palette and the depth, so
// that a palette survives exactly. Natively through libpng; on Windows
// through the Windows Imaging Component (win32/png_wic.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edits/png_picture.h"

namespace fcview {

// False with the reason when the data are no PNG, are damaged, have
// 16-bit samples or have a pixel that is not fully opaque (none of these
// formats holds transparency).
bool ReadPng(const uint8_t* data, size_t size, edits::PngPicture* picture, std::string* reason);

} // namespace fcview
