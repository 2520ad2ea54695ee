// fcview encode: PNG files made into IPF, IPQ and MCG pictures that decode to
// the PNG's pixels, palettes and depths kept, and every refusal clear.
#include <gtest/gtest.h>

#include "common/input_range.h"
#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "edits/encode.h"
#include "tests/fcview/fcview_harness.h"

namespace {

// The pixels a PNG picture stands for, as RGB triples.
edits::RgbImage Expected(const PngPicture& picture) {
  // Builds the RGB triples a decoder should give for the PNG, row by row. Colour type 3 looks up
  // the palette. Type 0 scales the grey level to 0 to 255 and repeats it in all three channels; at
  // depth 4, value 5 gives 5 * 255 / 15 = 85, i.e. 0x555555. Any other type keeps the low 24 bits
  // and drops alpha.
  edits::RgbImage image;
  image.Width = picture.Width;
  image.Height = picture.Height;
  for (uint32_t v : picture.Pixels) {
    uint32_t rgb = v & 0xFFFFFF;
    if (picture.ColourType == 3) rgb = picture.Palette[v];
    // For type 0 this overrides the masked value computed above, which only serves true-colour
    // pixels.
    if (picture.ColourType == 0) rgb = (v * 255 / ((1u << picture.Depth) - 1)) * 0x010101u;
    image.Rgb.insert(image.Rgb.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                       static_cast<uint8_t>(rgb)});
  }
  return image;
}

PngPicture PalettePicture(int depth, int32_t width, int32_t height, size_t colours) {
  PngPicture picture;
  picture.Width = width;
  picture.Height = height;
  picture.ColourType = 3;
  picture.Depth = depth;
  // Entry i is 0x102030 + i * 0x0B0705, kept to 24 bits; entry 2 is 0x262E3A. The entries are
  // distinct for every count used here.
  for (size_t i = 0; i < colours; ++i) picture.Palette.push_back(static_cast<uint32_t>(0x102030 + i * 0x0B0705) & 0xFFFFFF);
  for (int32_t y = 0; y < height; ++y) {
    // The index changes every three pixels and each row starts five indexes further on. This gives
    // runs of equal pixels while still using the whole palette at the sizes in these tests.
    for (int32_t x = 0; x < width; ++x) picture.Pixels.push_back(static_cast<uint32_t>((x / 3 + y * 5) % colours));
  }
  return picture;
}

// The pixel's colour depends only on k = position mod `colours`, so the picture holds no more than
// `colours` colours. `salt` shifts all of them, so pictures with the same count still differ.
PngPicture RgbPicture(int32_t width, int32_t height, uint32_t colours, uint32_t salt = 0) {
  PngPicture picture;
  picture.Width = width;
  picture.Height = height;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t k = static_cast<uint32_t>(x + y * width) % colours;
      picture.Pixels.push_back((k * 2654435761u + salt) & 0xFFFFFF);
    }
  }
  return picture;
}

// An ASSERT here returns from this helper only; the calling test carries on with its next case.
void ExpectDecodesTo(const Bytes& file, const edits::RgbImage& wanted, const std::string& what) {
  // -99 is no result the decoder returns, so a missing result fails the ASSERT.
  int32_t result = -99;
  const edits::RgbImage decoded = DecodeThroughDib(file, ShowConnected, &result);
  ASSERT_EQ(result, ResultSuccess) << what;
  EXPECT_EQ(decoded.Width, wanted.Width) << what;
  EXPECT_EQ(decoded.Height, wanted.Height) << what;
  EXPECT_TRUE(decoded.Rgb == wanted.Rgb) << what;
}

// Reads the 16-bit value at byte 36 of an MCG file, which these tests compare with the picture's
// bit depth.
uint16_t McgDepth(const Bytes& mcg) { return ReadU16(mcg.data() + 36); }

TEST(FcviewEncode, PalettePicturesKeepTheirPaletteAndTheirDepth) {
  ScratchDir dir;
  const int depths[] = {1, 2, 4, 8};
  // A 2-bit PNG becomes a 4-bit MCG, while depths 1, 4 and 8 are kept.
  const uint16_t mcgDepths[] = {1, 4, 4, 8};
  for (int k = 0; k < 4; ++k) {
    const int depth = depths[k];
    // Palettes are mostly not full: 2 colours at depth 1, 3 at depth 2, 15 at depth 4 and 200 at
    // depth 8. This tests that the count is kept rather than rounded up.
    const size_t colours = depth == 8 ? 200 : (size_t{1} << depth) - (depth > 1 ? 1 : 0);
    const PngPicture picture = PalettePicture(depth, 37, 21, colours); // odd width: rows of packed pixels padded
    const std::string name = "p" + std::to_string(depth);
    ASSERT_TRUE(WritePng(dir / (name + ".png"), picture));
    for (const char* ext : {".ipf", ".mcg", ".ipq"}) {
      const RunResult run = RunFcview({"encode", dir.Str(name + ".png"), dir.Str(name + ext)});
      ASSERT_EQ(run.Exit, 0) << name << ext << ": " << run.Err;
      const Bytes file = ReadBytes(dir / (name + ext));
      // The IPQ is only checked for a successful run here; its frames are decoded in the IPQ test
      // below.
      if (std::string(ext) != ".ipq") ExpectDecodesTo(file, Expected(picture), name + ext);
      if (std::string(ext) == ".mcg") {
        EXPECT_EQ(McgDepth(file), mcgDepths[k]) << name;
      }
      if (std::string(ext) == ".ipf") {
        // The palette keeps the PNG's order: its colour triples follow the "pal " header.
        ASSERT_GT(file.size(), 100 + 3 * colours);
        EXPECT_EQ(ReadU32(file.data() + 64), colours);
        for (size_t i = 0; i < colours; ++i) {
          // Each triple is read as red, green and blue, high byte first, the same layout as the
          // PNG palette entries it is compared with.
          const uint32_t rgb = (uint32_t{file[100 + 3 * i]} << 16) | (file[101 + 3 * i] << 8) | file[102 + 3 * i];
          ASSERT_EQ(rgb, picture.Palette[i]) << name << " entry " << i;
        }
      }
    }
  }
}

TEST(FcviewEncode, TrueColourAndGreyPicturesDecodeToTheirPixels) {
  ScratchDir dir;
  // RgbPicture(50, 40, 256) gives 256 colours, the most a palette holds, so the IPF must still
  // take it.
  const PngPicture rgb = RgbPicture(50, 40, 256); // exactly as many colours as a palette holds
  ASSERT_TRUE(WritePng(dir / "rgb.png", rgb));
  PngPicture grey;
  grey.Width = 64;
  grey.Height = 9;
  grey.ColourType = 0;
  for (int32_t i = 0; i < 64 * 9; ++i) grey.Pixels.push_back(static_cast<uint32_t>(i * 3 % 256));
  ASSERT_TRUE(WritePng(dir / "grey.png", grey));
  PngPicture rgba = RgbPicture(30, 30, 1000);
  rgba.ColourType = 6;
  // Alpha is present but is 0xFF everywhere, so the picture is accepted; Expected drops the alpha
  // bits.
  for (uint32_t& v : rgba.Pixels) v |= 0xFF000000u; // alpha present but opaque everywhere
  ASSERT_TRUE(WritePng(dir / "rgba.png", rgba));

  struct Case {
    std::string Png, Out;
    PngPicture Picture;
    uint16_t McgDepth;
  };
  // A McgDepth of 0 marks an IPF case where no depth is checked. True colour gives a 24-bit MCG
  // and grey an 8-bit one.
  for (const Case& c : {Case{"rgb.png", "rgb.ipf", rgb, 0}, Case{"rgb.png", "rgb.mcg", rgb, 24},
                        Case{"grey.png", "grey.ipf", grey, 0}, Case{"grey.png", "grey.mcg", grey, 8},
                        Case{"rgba.png", "rgba.mcg", rgba, 24}}) {
    const RunResult run = RunFcview({"encode", dir.Str(c.Png), dir.Str(c.Out)});
    ASSERT_EQ(run.Exit, 0) << c.Out << ": " << run.Err;
    const Bytes file = ReadBytes(dir / c.Out);
    ExpectDecodesTo(file, Expected(c.Picture), c.Out);
    if (c.McgDepth != 0) {
      EXPECT_EQ(McgDepth(file), c.McgDepth) << c.Out;
    }
  }
}

TEST(FcviewEncode, AnIpqTakesOneFrameFromEachPictureInOrderWithOnePalette) {
  ScratchDir dir;
  // The three frames differ in size; the IPQ reports the first picture's size, 40 x 30.
  const std::vector<PngPicture> pictures = {RgbPicture(40, 30, 100, 1), RgbPicture(25, 50, 100, 2), PalettePicture(4, 33, 7, 16)};
  std::vector<std::string> args = {"encode"};
  for (size_t i = 0; i < pictures.size(); ++i) {
    ASSERT_TRUE(WritePng(dir / ("f" + std::to_string(i) + ".png"), pictures[i]));
    args.push_back(dir.Str("f" + std::to_string(i) + ".png"));
  }
  args.push_back(dir.Str("anim.IPQ"));
  const RunResult run = RunFcview(args);
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "wrote " + dir.Str("anim.IPQ") + " (40 x 30, 3 frames, " +
                         std::to_string(fs::file_size(dir / "anim.IPQ")) + " bytes)\n");
  const Bytes ipq = ReadBytes(dir / "anim.IPQ");
  for (size_t i = 0; i < pictures.size(); ++i) {
    Bytes frame;
    // Each frame is cut out as a stand-alone IPF and must decode to the PNG it came from, in the
    // given order.
    ASSERT_EQ(edits::FrameAsIpf(InputRange{ipq.data(), ipq.size()}, static_cast<int32_t>(i), &frame), 0);
    ExpectDecodesTo(frame, Expected(pictures[i]), "frame " + std::to_string(i + 1));
  }
}

// The samples go to PNG and back: the same pixels again, and, as the PNG
// files keep the palette and its indexes, the very same files.
// The samples were made at the smallest level: --smallest gives them back
// byte for byte, the default the same pixels in at most 1% more bytes.
TEST(FcviewEncode, SamplesComeBackFromTheirPngFiles) {
  ScratchDir dir;
  // Each sample goes to PNG and then back through two encodings, the smallest level and the
  // default one.
  for (const char* sample : {"sunset.ipf", "dusk.mcg"}) {
    const std::string png = dir.Str(std::string(sample) + ".png");
    const std::string smallest = dir.Str(std::string("smallest-") + sample);
    const std::string fast = dir.Str(std::string("default-") + sample);
    ASSERT_EQ(RunFcview({"convert", Sample(sample), png}).Exit, 0);
    for (const auto& [file, args] : {std::pair{smallest, std::vector<std::string>{"encode", "--smallest", png, smallest}},
                                     std::pair{fast, std::vector<std::string>{"encode", png, fast}}}) {
      const RunResult run = RunFcview(args);
      ASSERT_EQ(run.Exit, 0) << run.Err;
    }
    int32_t result = -99;
    const edits::RgbImage original = DecodeThroughDib(ReadBytes(Sample(sample)), ShowConnected, &result);
    ExpectDecodesTo(ReadBytes(smallest), original, sample);
    ExpectDecodesTo(ReadBytes(fast), original, sample);
    // Only the smallest level must match the sample byte for byte.
    EXPECT_EQ(ReadBytes(smallest), ReadBytes(Sample(sample))) << sample;
    // The default output may be at most 1% larger: for a 10000-byte sample, 10100 bytes pass and
    // 10101 fail.
    EXPECT_LE(ReadBytes(fast).size() * 100, ReadBytes(Sample(sample)).size() * 101) << sample;
  }
}

// The places given for an IPQ's frames are what their headers hold, and the
// file still reads back as its pictures; places that do not fit are refused.
TEST(FcviewEncode, IpqFramesLieAtThePlacesGiven) {
  edits::PngPicture picture;
  // A 5 x 3 picture with four colours is used for every case.
  picture.Image = Expected(RgbPicture(5, 3, 4));
  using Places = std::vector<edits::FramePlace>;
  struct Case {
    edits::EncodedKind Kind;
    size_t Pictures;
    Places Given;
    bool Fits;
  };
  // Two cases must work: two places for two IPQ frames (including a left edge of 65535), and no
  // places at all. Two must be refused: one place for two frames, and any place for an IPF.
  for (const Case& c : {Case{edits::EncodedKind::Ipq, 2, Places{{1, 2}, {65535, 0}}, true},
                        Case{edits::EncodedKind::Ipq, 2, Places{}, true},
                        Case{edits::EncodedKind::Ipq, 2, Places{{1, 2}}, false},
                        Case{edits::EncodedKind::Ipf, 1, Places{{1, 2}}, false}}) {
    // Each case encodes `c.Pictures` copies of the same picture.
    const std::vector<edits::PngPicture> pictures(c.Pictures, picture);
    Bytes file;
    std::string reason;
    const bool encoded = edits::EncodePictures(c.Kind, pictures, &file, &reason, EncodeLevel::Default, c.Given);
    ASSERT_EQ(encoded, c.Fits) << reason;
    // A refused case has been checked by the ASSERT above; only encoded files are verified and
    // described.
    if (!encoded) continue;
    EXPECT_TRUE(edits::VerifyEncoded(c.Kind, file.data(), file.size(), pictures, &reason)) << reason;
    edits::PictureSummary summary;
    ASSERT_EQ(edits::DescribePicture(InputRange{file.data(), file.size()}, &summary), ResultSuccess);
    // With no places given, every frame must lie at a default-constructed place.
    const Places wanted = c.Given.empty() ? Places(c.Pictures) : c.Given;
    ASSERT_EQ(summary.FrameSizes.size(), wanted.size());
    for (size_t k = 0; k < wanted.size(); ++k) {
      EXPECT_EQ(summary.FrameSizes[k].Left, wanted[k].Left) << k;
      EXPECT_EQ(summary.FrameSizes[k].Top, wanted[k].Top) << k;
    }
  }
}

TEST(FcviewEncode, PicturesTheFormatCannotHoldAreRefusedAndNothingIsWritten) {
  ScratchDir dir;
  // 257 colours are one more than a palette holds.
  ASSERT_TRUE(WritePng(dir / "many.png", RgbPicture(20, 20, 257)));
  ASSERT_TRUE(WritePng(dir / "few.png", RgbPicture(20, 20, 10)));
  PngPicture clear = RgbPicture(8, 8, 5);
  clear.ColourType = 6;
  for (uint32_t& v : clear.Pixels) v |= 0xFF000000u;
  // Pixel 10's alpha goes from 0xFF to 0x80, so exactly one pixel is partly transparent.
  clear.Pixels[10] &= 0x80FFFFFFu;
  ASSERT_TRUE(WritePng(dir / "clear.png", clear));
  PngPicture keyed = PalettePicture(8, 8, 8, 4);
  // The palette has four entries and the pixels use index 2, for example at x 6, y 0, where (6 / 3
  // + 0) % 4 = 2; its alpha of 0 makes it transparent.
  keyed.Alpha = {255, 255, 0}; // index 2 transparent, and used
  ASSERT_TRUE(WritePng(dir / "keyed.png", keyed));
  PngPicture deep = RgbPicture(4, 4, 3);
  deep.Depth = 16;
  ASSERT_TRUE(WritePng(dir / "deep.png", deep));
  WriteFileBytes(dir.Str("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'});

  struct Case {
    std::vector<std::string> Args;
    std::string File, Reason;
  };
  const std::vector<Case> cases = {
      {{"many.png", "out.ipf"}, "many.png",
       "the picture brings the colours to more than 256, which is all a palette of these formats holds; reduce the "
       "colours first"},
      {{"few.png", "many.png", "out.ipq"}, "out.ipq",
       "picture 2 brings the colours to more than 256, which is all a palette of these formats holds; reduce the "
       "colours first"},
      {{"clear.png", "out.mcg"}, "clear.png", "has pixels that are not fully opaque; these formats hold no transparency"},
      {{"keyed.png", "out.ipf"}, "keyed.png", "has pixels that are not fully opaque; these formats hold no transparency"},
      {{"deep.png", "out.mcg"}, "deep.png", "has 16-bit samples; these formats hold 8 bits a sample at most"},
      {{"text.png", "out.ipf"}, "text.png", "is not a PNG file"},
      {{"many.png", "out.bmp"}, "out.bmp", "the output must be named .ipf, .ipq or .mcg"},
      {{"many.png", "many.png", "out.mcg"}, "out.mcg", "an IPF or MCG picture is made from one PNG file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode"};
    for (const std::string& a : c.Args) args.push_back(dir.Str(a));
    const RunResult run = RunFcview(args);
    // Every refusal exits 1 with exactly one error line and nothing on stdout.
    EXPECT_EQ(run.Exit, 1) << c.Args.back();
    EXPECT_EQ(run.Err, "fcview: " + dir.Str(c.File) + ": " + c.Reason + "\n");
    EXPECT_EQ(run.Out, "");
  }
  // Only the six inputs remain: no refused run left an output or a temporary file.
  EXPECT_EQ(Entries(dir.Path),
            (std::vector<std::string>{"clear.png", "deep.png", "few.png", "keyed.png", "many.png", "text.png"}))
      << "no output and no temporary file";

  // The same 257 colours fit an MCG (24 bits); an existing output needs --force.
  ASSERT_EQ(RunFcview({"encode", dir.Str("many.png"), dir.Str("many.mcg")}).Exit, 0);
  // The second identical run is refused because many.mcg now exists; --force then replaces it.
  const RunResult again = RunFcview({"encode", dir.Str("many.png"), dir.Str("many.mcg")});
  EXPECT_EQ(again.Exit, 1);
  EXPECT_EQ(again.Err, "fcview: " + dir.Str("many.mcg") + ": exists (use --force to replace it)\n");
  EXPECT_EQ(RunFcview({"encode", "--force", dir.Str("many.png"), dir.Str("many.mcg")}).Exit, 0);
  ExpectDecodesTo(ReadBytes(dir / "many.mcg"), Expected(RgbPicture(20, 20, 257)), "many.mcg");
}

// One IPQ frame replaced: its own picture gives the same file; another, in the
// file's colours, goes at the end with every other frame and offset kept;
// frames sharing bytes are never written over; colours outside the palette
// and frames that are not there are refused with nothing written.
TEST(FcviewReplaceFrame, OneFrameChangesAndEveryOtherByteStays) {
  ScratchDir dir;
  // Both frames use 16-colour palettes, and the IPQ's frames are 1.png, 2.png and 1.png again.
  const PngPicture one = PalettePicture(8, 20, 10, 16), two = PalettePicture(8, 9, 14, 16);
  PngPicture inPalette = RgbPicture(31, 5, 1); // one colour, taken from the palette below
  // Every pixel is palette entry 7 of `one`, so the picture fits the IPQ's shared palette.
  for (uint32_t& v : inPalette.Pixels) v = one.Palette[7];
  PngPicture foreign = inPalette;
  // Pixel 3 of a picture 31 wide is x 3, y 0, as the expected error says.
  foreign.Pixels[3] = 0x123456;
  const std::pair<const char*, PngPicture> pngs[] = {{"1.png", one}, {"2.png", two}, {"new.png", inPalette},
                                                     {"foreign.png", foreign}};
  for (const auto& png : pngs) ASSERT_TRUE(WritePng(dir / png.first, png.second));
  ASSERT_EQ(RunFcview({"encode", dir.Str("1.png"), dir.Str("2.png"), dir.Str("1.png"), dir.Str("a.ipq")}).Exit, 0);
  // `table` is the byte offset of a.ipq's frame offset table, as this test lays the file out.
  // Copying entry 0 into entry 1 makes frames 1 and 2 point at the same chunk.
  Bytes shared = ReadBytes(dir / "a.ipq"); // frames 1 and 2 one chunk: the table's second entry made the first
  const size_t table = 56 + 8 + 4 + 32 + 3 * 16 + 12;
  PokeU32(shared, table + 4, ReadU32(shared.data() + table));
  ASSERT_TRUE(WriteFileBytes(dir.Str("shared.ipq"), shared));
  const Bytes ipq = ReadBytes(dir / "a.ipq");

  struct Case {
    const char* Ipq;
    std::string Pair;
    const PngPicture* Wanted; // the replaced frame's pixels; null: refused
    bool Appended;
    std::string Err;
  };
  // The cases: a frame's own picture gives unchanged bytes; a new picture in the file's colours is
  // appended; a frame sharing its chunk is appended rather than written over; a foreign colour and
  // a missing frame are both refused.
  const Case cases[] = {
      {"a.ipq", "#00002.IPF=2.png", &two, false, ""},
      {"a.ipq", "#00002.ipf=new.png", &inPalette, true, ""},
      {"shared.ipq", "#00002.IPF=1.png", &one, true, ""},
      {"a.ipq", "#00003.IPF=foreign.png", nullptr, false,
       "foreign.png: has a colour (#123456 at x 3, y 0) that the IPQ file's palette does not hold; its frames share "
       "one palette"},
      {"a.ipq", "#00004.IPF=1.png", nullptr, false, "a.ipq: no member named #00004.IPF"},
  };
  for (const Case& c : cases) {
    const Bytes before = ReadBytes(dir / c.Ipq);
    // c.Pair[5] is the digit in "#0000N", so "#00002" gives index 1.
    const size_t at = c.Pair[5] - '1'; // the frame's index
    const size_t equals = c.Pair.find('=');
    // Only the picture path after '=' is put under `dir`. The member name is passed as written, so
    // "#00002.ipf" in lower case must also match.
    const RunResult run = RunFcview({"replace", dir.Str(c.Ipq), dir.Str("out.ipq"),
                                     c.Pair.substr(0, equals + 1) + dir.Str(c.Pair.substr(equals + 1))});
    if (c.Wanted == nullptr) {
      EXPECT_EQ(run.Exit, 1) << c.Pair;
      // Each expected error begins with a file name, so prefixing it with `dir` gives the full
      // path fcview prints.
      EXPECT_EQ(run.Err, "fcview: " + dir.Str(c.Err) + "\n");
      EXPECT_FALSE(fs::exists(dir / "out.ipq")) << c.Pair;
      continue;
    }
    ASSERT_EQ(run.Exit, 0) << c.Pair << ": " << run.Err;
    EXPECT_EQ(run.Out, "wrote " + dir.Str("out.ipq") + ": 3 frames, 1 replaced\n");
    const Bytes out = ReadBytes(dir / "out.ipq");
    // out.ipq is removed so that the next case is not refused as an existing output.
    fs::remove(dir / "out.ipq");
    if (!c.Appended) {
      EXPECT_EQ(out, before) << c.Pair << ": the frame's own picture gives the same bytes";
      continue;
    }
    // The old bytes all stay but the table entry and the container size; the new chunk follows them.
    ASSERT_GT(out.size(), before.size()) << c.Pair;
    Bytes head(out.begin(), out.begin() + before.size());
    // The replaced frame's table entry now points at the old end of the file, where the new chunk
    // begins. The 32-bit value at byte 4 is the file size minus 8.
    EXPECT_EQ(ReadU32(head.data() + table + 4 * at), before.size()) << c.Pair;
    EXPECT_EQ(ReadU32(head.data() + 4), out.size() - 8) << c.Pair;
    // Once these two fields are restored, the rest of the old bytes must be unchanged.
    PokeU32(head, table + 4 * at, ReadU32(before.data() + table + 4 * at));
    PokeU32(head, 4, ReadU32(before.data() + 4));
    EXPECT_TRUE(head == before) << c.Pair;
    // Frames 1 and 3 still show `one`; frame 2 shows the replacement.
    const PngPicture* frames[] = {&one, c.Wanted, &one};
    for (int32_t k = 0; k < 3; ++k) {
      Bytes frame;
      ASSERT_EQ(edits::FrameAsIpf(InputRange{out.data(), out.size()}, k, &frame), 0) << c.Pair;
      ExpectDecodesTo(frame, Expected(*frames[k]), c.Pair + " frame " + std::to_string(k + 1));
    }
  }
  // a.ipq itself was never written to by any case.
  EXPECT_EQ(ipq, ReadBytes(dir / "a.ipq")) << "the input is left as it was";
}

} // namespace
