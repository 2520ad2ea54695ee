// One frame of an IPQ file given new pixels, every other byte kept. The
// frames share the file's one palette, so the new picture's colours must all
// be in it: nothing is reduced or added.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/input_range.h"
#include "edits/png_picture.h"

namespace edits {

// Whom a refusal is about: the IPQ file, or the picture meant for the frame.
enum class FrameFault { Ipq, Picture };

// `ipq` with frame `index` (from 0) made of `picture`. The new chunk takes
// the old one's place when it is exactly as long and no other frame shares
// its bytes; otherwise it goes at the end of the file and the frame table
// points there, so every other frame and every offset stays as it was. The
// frame is decoded again and compared before the bytes are given. False with
// the reason and whom it is about.
bool ReplaceIpqFrame(const InputRange& ipq, int32_t index, const PngPicture& picture, std::vector<uint8_t>* file,
                     std::string* reason, FrameFault* fault);

} // namespace edits
