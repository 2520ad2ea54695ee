// fc_decode: a picture or one frame decoded by the frame server the WIC
// codec and the Qt plug-in use, within the desktop loaders' limits, handed
// over as index bytes, palette and RGBA (decoded_rows.cpp, with fc_release).
#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "picture_filter/frames/codec_frames.h"
#include "picture_filter/picture_loader.h"
#include "web/core/viewer/decoded_rows.h"
#include "web/core/viewer/fc_wasm.h"

int32_t fc_decode(const uint8_t* bytes, uint32_t size, int32_t frame, int32_t want, FcDecoded** decoded) {
  *decoded = nullptr;
  const InputRange input{bytes, size};
  CodecFrame codec;
  int32_t result = frame == -1 ? DecodeCodecPicture(input, ShowConnected, DesktopLoaderLimits, &codec)
                               : DecodeCodecFrame(input, frame, DesktopLoaderLimits, &codec);
  if (result != ResultSuccess) return result;
  result = MakeDecoded(codec, want, decoded);
  ReleaseCodecFrame(&codec);
  return result;
}
