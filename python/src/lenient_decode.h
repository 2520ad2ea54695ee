// Pictures cut short, decoded as far as their data go: what Pillow gives
// for its own formats under ImageFile.LOAD_TRUNCATED_IMAGES. The plug-ins'
// decoders refuse such data whole (a host shows nothing rather than a
// picture in part); here the rows the data reach are kept and the rest stay
// at index (colour) 0.
#pragma once
#include <cstdint>
#include <vector>

#include "common/input_range.h"
#include "container/picture_image.h"
#include "picture_filter/decode_picture.h"

namespace fcpictures {

// A copy of the IPQ file whose frame chunks that run past its end are cut to
// it, so that every frame with a whole header can be taken out as an IPF.
std::vector<uint8_t> WithFramesCutToEnd(const InputRange& ipq);

// The palette and the pixels an IPF or MCG picture's data hold, into `dib`
// (zero-filled, laid out for the picture). Anything else is left as it is.
void DecodeWhatIsThere(const PictureImage& picture, const DibTarget& dib);

} // namespace fcpictures
