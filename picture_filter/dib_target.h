// The empty DIB a host has laid out, as every decoder fills it. Kept apart
// from the decode routine so that the decoders it calls need not include it.
#pragma once
#include <cstdint>

// The DIB the frame has built, zero-filled, for the decoder to fill.
struct DibTarget {
  uint8_t* ColourTable;  // ColourEntries entries of 4 bytes: blue, green, red, reserved
  int32_t ColourEntries; // 2, 16, 256 or 0 by depth
  uint8_t* Pixels;       // Stride x Rows bytes, the picture's bottom row first
  int32_t Stride;
  int32_t Rows;
};
