// What a PNG's decoded rows become for the encoders, apart from the PNG
// decoder that gave them: the grey ramp a grey picture's values index, and an
// indexed picture's RGB from its palette. fcview's PNG reader and the
// browser's writers module (web/core) both finish a picture here, so that the
// same PNG gives the same picture, and so the same file, in both.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "edits/pictures.h"

namespace edits {

// A picture as the encoders take it, whichever PNG decoder read it.
struct PngPicture {
  RgbImage Image;               // every picture: its pixels as RGB
  int32_t IndexDepth = 0;       // 1, 2, 4 or 8 for palette and grey pictures; 0 for true colour
  std::vector<uint32_t> Palette; // 0xRRGGBB per index (grey pictures: the grey ramp of their depth)
  std::vector<uint8_t> Indexes;  // one per pixel, top row first, when IndexDepth > 0
};

// The palette of a grey picture of `depth` bits: value v is grey v * 255 / top.
std::vector<uint32_t> GreyRamp(int32_t depth);

// Fills Image.Rgb (Width * Height triples) from Indexes and Palette. False
// with the reason for an index past the palette, or, when `alphaOfIndex`
// (256 entries) is given, for a pixel that is not fully opaque.
bool ColourIndexes(PngPicture* picture, const uint8_t* alphaOfIndex, std::string* reason);

// The reason for a pixel that is not fully opaque.
extern const char* const NotOpaque;

} // namespace edits
