// Pictures cut short, decoded as far as their data go: what Pillow gives
// for its own formats under ImageFile.LOAD_TRUNCATED_IMAGES. The plug-ins'
// decoders refuse such data whole (a host shows nothing rather than a
// picture in part); here the rows the data reach are kept and the rest stay
// at index (colour) 0.
#pragma once
#include <cstdint>

#include "container/picture_image.h"
#include "picture_filter/decode_picture.h"
#include "picture_filter/frames/shown_picture.h"

namespace fcpictures {

// The palette and the pixels the data of the part hold (an IPF, an MCG or one
// IPQ frame), into `dib` (zero-filled, laid out for the part). Anything else
// is left as it is.
void DecodeWhatIsThere(const PictureImage& picture, const ShownPart& part, const DibTarget& dib);

} // namespace fcpictures
