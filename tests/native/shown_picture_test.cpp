// What a host shows, described before anything is decoded: the whole picture
// in a display mode or one frame, held to the host's limits, and which
// failures leave the headers read (the loader waits for more bytes only when
// they are not).
#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "picture_filter/frames/shown_picture.h"
#include "writers/ipf_encoder.h"
#include "writers/picture_writer.h"

namespace {

// Builds a frame of the given size whose pixel data are IPF codes for width times height bytes of
// 7, with Packing 1; size_t{width} widens before the multiply, so 65535 by 65535 does not overflow
// int.
BitmapFrame Frame(uint16_t width, uint16_t height) {
  BitmapFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.Packing = 1;
  frame.PixelData = EncodeIpfCodes(Bytes(size_t{width} * height, 7));
  return frame;
}

} // namespace

TEST(ShownPicture, EachPartIsDescribedWithinTheHostsLimits) {
  // Stacked: 5 wide, 2 + 4 + 7 = 13 high, 65 pixels; frame 1 is 5 x 4.
  const Bytes ipq = MakeIpq(GreyPalette(), {Frame(3, 2), Frame(5, 4), Frame(1, 7)});
  // The second frame is zero wide, so its headers read but its size fails: the case expects
  // ResultBrokenData with Described still true.
  const Bytes zeroWide = MakeIpq(GreyPalette(), {Frame(3, 2), Frame(0, 4)});
  // Only the first 60 bytes are kept, so the headers themselves are cut and nothing is described.
  const Bytes cut(ipq.begin(), ipq.begin() + 60);
  const PictureLimits none = UnlimitedPictures;
  // Limits are written as {input bytes, pixels}; both bounds are inclusive. The stacked picture
  // passes at 65 pixels and fails at 64, and frame 1 (5 x 4 = 20) passes at 20 and fails at 19.
  struct Case {
    const char* Name;
    const Bytes* File;
    ShownPart Part;
    PictureLimits Limits;
    int32_t Result;
    bool Described;
    int32_t Width, Height;
  } cases[] = {
      {"stacked", &ipq, WholeShown(ShowConnected), none, ResultSuccess, true, 5, 13},
      {"second frame by mode", &ipq, WholeShown(ShowSecond), none, ResultSuccess, true, 5, 4},
      {"second frame alone", &ipq, FrameShown(1), none, ResultSuccess, true, 5, 4},
      {"last frame alone", &ipq, FrameShown(2), none, ResultSuccess, true, 1, 7},
      {"no such frame", &ipq, FrameShown(3), none, ResultBrokenData, false, 0, 0},
      {"a negative frame is none", &ipq, FrameShown(-1), none, ResultBrokenData, false, 0, 0},
      {"input over the limit", &ipq, WholeShown(ShowConnected), {ipq.size() - 1, 100}, LoadInputTooLarge, false, 0, 0},
      {"input at the limit", &ipq, WholeShown(ShowConnected), {ipq.size(), 65}, ResultSuccess, true, 5, 13},
      {"stacked over the pixel limit", &ipq, WholeShown(ShowConnected), {ipq.size(), 64}, LoadPictureTooLarge, true, 0, 0},
      {"frame over the pixel limit", &ipq, FrameShown(1), {ipq.size(), 19}, LoadPictureTooLarge, true, 0, 0},
      {"frame at the pixel limit", &ipq, FrameShown(1), {ipq.size(), 20}, ResultSuccess, true, 5, 4},
      {"headers cut", &cut, WholeShown(ShowConnected), none, ResultBrokenData, false, 0, 0},
      {"a size no DIB holds", &zeroWide, FrameShown(1), none, ResultBrokenData, true, 0, 0},
  };
  for (const Case& c : cases) {
    const InputRange input{c.File->data(), c.File->size()};
    // Value-initialised, so a failing call that never sets Described still compares against false.
    ShownPicture shown{};
    EXPECT_EQ(DescribeShownPicture(PictureImage{input, input.First}, c.Part, c.Limits, &shown), c.Result) << c.Name;
    EXPECT_EQ(shown.Described, c.Described) << c.Name;
    // On failure only the result and Described are checked; the sizes are left unchecked.
    if (c.Result != ResultSuccess) continue;
    EXPECT_EQ(shown.Info.Width, c.Width) << c.Name;
    EXPECT_EQ(shown.Info.Height, c.Height) << c.Name;
    // Rows are padded to a multiple of 4 bytes: width 5 gives a stride of 8, width 1 gives 4.
    EXPECT_EQ(shown.Layout.Stride, (c.Width + 3) / 4 * 4) << c.Name;
  }
}
