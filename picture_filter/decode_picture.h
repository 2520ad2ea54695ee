// The decode routine behind GetPicture: fills an empty DIB from a picture.
#pragma once
#include "common/progress.h"
#include "container/picture_image.h"
#include "picture_filter/dib_target.h"

// Decodes the picture as display mode `mode` shows it. 0 when the DIB holds
// the complete picture; otherwise the result code for the host (the DIB's
// content then has no meaning).
int32_t DecodePicture(const PictureImage& picture, int32_t mode, const DibTarget& dib,
                      const Progress& progress);

// Decodes frame `index` alone (IPF and MCG: the picture itself), into a DIB
// laid out for that frame. 0, or the result code as for DecodePicture.
int32_t DecodePictureFrame(const PictureImage& picture, int32_t index, const DibTarget& dib,
                           const Progress& progress);
