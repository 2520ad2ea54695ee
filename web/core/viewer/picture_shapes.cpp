// fc_sniff, fc_describe, fc_describe_frame: what a file is and the shapes of
// its picture and frames, without decoding pixels, as the desktop loaders
// describe them (an IPQ stacked, the first frame on top) and within their
// limits.
#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "container/picture_kind.h"
#include "picture_filter/frames/codec_frames.h"
#include "picture_filter/picture_loader.h"
#include "vfs_archive/vfs_format.h"
#include "web/core/viewer/fc_wasm.h"

int32_t fc_sniff(const uint8_t* bytes, uint32_t size) {
  const InputRange input{bytes, size};
  switch (DetectImageKind(PictureImage{input, bytes})) {
    case IpfPicture: return FcIpf;
    case IpqPicture: return FcIpq;
    case McgPicture: return FcMcg;
    default: break;
  }
  return IsVfsHeader(input, bytes) ? FcVfs : FcNone;
}

int32_t fc_describe(const uint8_t* bytes, uint32_t size, FcDescription* description) {
  const InputRange input{bytes, size};
  ShownPicture shown;
  int32_t result = DescribeShownPicture(PictureImage{input, bytes}, WholeShown(ShowConnected), DesktopLoaderLimits,
                                        &shown);
  if (result != ResultSuccess) return result;
  int32_t frames = 0;
  result = CountCodecFrames(input, &frames);
  if (result != ResultSuccess) return result;
  const PictureInfo& info = shown.Info;
  *description = FcDescription{fc_sniff(bytes, size), frames, info.Width, info.Height, info.ColorDepth,
                               shown.Layout.ColourEntries};
  return ResultSuccess;
}

int32_t fc_describe_frame(const uint8_t* bytes, uint32_t size, int32_t frame, FcFrameShape* shape) {
  CodecFrameShape codec;
  const int32_t described = DescribeCodecFrame(InputRange{bytes, size}, frame, DesktopLoaderLimits, &codec);
  if (described != ResultSuccess) return described;
  *shape = FcFrameShape{codec.Width, codec.Height, codec.Depth, codec.ColourEntries};
  return ResultSuccess;
}
