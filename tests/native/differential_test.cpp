// The project's decoders against the plain reference decoders on generated,
// encoded and damaged streams: same result code, same progress calls, same
// pixels.
#include <gtest/gtest.h>

#include <random>

#include "common/result_codes.h"
#include "picture_filter/ipf_decoder.h"
#include "picture_filter/mcg_decoder.h"
#include "tests/native/decoder_fixture.h"
#include "tests/reference/picture_like.h"
#include "tests/reference/reference_decoders.h"
#include "writers/ipf_encoder.h"
#include "writers/lz_parse.h"
#include "writers/mcg_encoder.h"

namespace {

struct Outcome {
  int32_t Result;
  std::vector<std::pair<int32_t, int32_t>> Calls;
  Bytes Pixels; // only on success

  bool operator==(const Outcome& other) const {
    return Result == other.Result && Calls == other.Calls && Pixels == other.Pixels;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "result " << outcome.Result << ", " << outcome.Calls.size() << " progress calls, "
             << outcome.Pixels.size() << " pixels";
}

Outcome ProjectIpf(const Bytes& codes, size_t pixelCount, int cancelAt) {
  ExactBytes stream = ExactCopy(codes);
  Bytes work(IpfLeadIn + pixelCount + IpfRunOut, 0x5A);
  ProgressLog log;
  log.CancelAtCall = cancelAt;
  Outcome outcome;
  outcome.Result = DecodeIpfCodes(stream.Data.get(), stream.Size, work.data() + IpfLeadIn, pixelCount,
                                  FrameProgress{ProgressTo(log), 1000, 77777});
  outcome.Calls = log.Calls;
  if (outcome.Result == ResultSuccess) outcome.Pixels.assign(work.begin() + IpfLeadIn, work.begin() + IpfLeadIn + pixelCount);
  return outcome;
}

Outcome ReferenceIpf(const Bytes& codes, size_t pixelCount, int cancelAt) {
  ExactBytes stream = ExactCopy(codes);
  Bytes picture(pixelCount);
  ProgressLog log;
  log.CancelAtCall = cancelAt;
  Outcome outcome;
  outcome.Result =
      ReferenceDecodeIpf(stream.Data.get(), stream.Size, picture.data(), pixelCount, ProgressTo(log), 1000, 77777);
  outcome.Calls = log.Calls;
  if (outcome.Result == ResultSuccess) outcome.Pixels = picture;
  return outcome;
}

Outcome ProjectMcg(const Bytes& packed, size_t size, int cancelAt) {
  ExactBytes stream = ExactCopy(packed);
  Bytes work(McgLeadIn + size + McgRunOut, 0x5A);
  ProgressLog log;
  log.CancelAtCall = cancelAt;
  Outcome outcome;
  outcome.Result = UnpackMcg(stream.Data.get(), stream.Size, work.data() + McgLeadIn, size, ProgressTo(log));
  outcome.Calls = log.Calls;
  if (outcome.Result == ResultSuccess) outcome.Pixels.assign(work.begin() + McgLeadIn, work.begin() + McgLeadIn + size);
  return outcome;
}

Outcome ReferenceMcg(const Bytes& packed, size_t size, int cancelAt) {
  ExactBytes stream = ExactCopy(packed);
  Bytes out(size + 17);
  ProgressLog log;
  log.CancelAtCall = cancelAt;
  Outcome outcome;
  outcome.Result = ReferenceUnpackMcg(stream.Data.get(), stream.Size, out.data(), size, ProgressTo(log));
  outcome.Calls = log.Calls;
  if (outcome.Result == ResultSuccess) outcome.Pixels.assign(out.begin(), out.begin() + size);
  return outcome;
}

// Code sequences of every kind, with parameters from the whole range but
// biased to the short distances and lengths where the fast paths split.
Bytes RandomIpfCodes(std::mt19937& random, size_t* produced) {
  Bytes codes;
  *produced = 0;
  const size_t count = random() % 3000;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t pick = random() % 100;
    if (pick < 55) {
      codes.push_back(static_cast<uint8_t>(0x20 + random() % 0xE0));
      *produced += 1;
    } else if (pick < 60) {
      codes.push_back(0x0E);
      *produced += 1;
    } else if (pick < 75) {
      const size_t length = random() % 4 == 0 ? random() % 3584 : random() % 24;
      codes.insert(codes.end(), {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(random())});
      *produced += length + 1;
    } else {
      const size_t distance = random() % 3 == 0 ? random() % 4096 : random() % 20;
      const size_t length = random() % 2 == 0 ? random() % 256 : random() % 24;
      codes.insert(codes.end(), {static_cast<uint8_t>(0x10 + (distance >> 8)), static_cast<uint8_t>(distance),
                                 static_cast<uint8_t>(length)});
      *produced += length + 1;
    }
  }
  if (random() % 4 != 0) codes.push_back(0x0F);
  return codes;
}

// Damage: flipped bytes, a cut, a repeated stretch.
void Mutate(std::mt19937& random, Bytes& bytes) {
  if (bytes.empty()) return;
  const uint32_t how = random() % 4;
  if (how == 0 || how == 3) {
    for (uint32_t n = 1 + random() % 8; n > 0; --n) bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
  }
  if (how == 1) bytes.resize(random() % bytes.size());
  if (how == 2) {
    const size_t from = random() % bytes.size();
    const size_t length = random() % (bytes.size() - from) % 64;
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(random() % bytes.size()), bytes.begin() + static_cast<ptrdiff_t>(from),
                 bytes.begin() + static_cast<ptrdiff_t>(from + length));
  }
}

// A picture size around what the stream produces: exact, a little off, or far off.
size_t PixelCountNear(std::mt19937& random, size_t produced) {
  switch (random() % 4) {
    case 0: return produced;
    case 1: return produced + random() % 40;
    case 2: return produced > 40 ? produced - random() % 40 : 0;
    default: return random() % (produced + 1);
  }
}

// Each generator must reach every ending, or the comparison proves little.
struct Tally {
  int Counts[11] = {};
  void Add(int32_t result) { ++Counts[result >= 0 && result <= 10 ? result : 2]; }
  void ExpectVaried() const {
    EXPECT_GT(Counts[ResultSuccess], 200);
    EXPECT_GT(Counts[DataEnded], 100);
    EXPECT_GT(Counts[ResultCancelled], 20);
  }
};

int CancelPoint(std::mt19937& random) { return random() % 5 == 0 ? static_cast<int>(random() % 4) : -1; }

TEST(Differential, IpfMatchesTheReferenceOnGeneratedStreams) {
  std::mt19937 random(1234);
  Tally tally;
  for (int round = 0; round < 1500; ++round) {
    size_t produced = 0;
    Bytes codes;
    switch (round % 3) {
      case 0:
        codes = RandomIpfCodes(random, &produced);
        break;
      case 1: {
        const size_t width = 1 + random() % 300, height = 1 + random() % 60;
        codes = EncodeIpfCodes(PictureLikePixels(width, height, static_cast<uint32_t>(round)));
        produced = width * height;
        break;
      }
      default:
        codes.resize(random() % 5000);
        for (uint8_t& b : codes) b = static_cast<uint8_t>(random());
        produced = codes.size() * 4;
        break;
    }
    if (random() % 2 == 0) Mutate(random, codes);
    const size_t pixelCount = PixelCountNear(random, produced);
    const int cancelAt = CancelPoint(random);
    const Outcome project = ProjectIpf(codes, pixelCount, cancelAt);
    ASSERT_EQ(project, ReferenceIpf(codes, pixelCount, cancelAt)) << "round " << round;
    tally.Add(project.Result);
  }
  tally.ExpectVaried();
}

TEST(Differential, McgMatchesTheReferenceOnGeneratedStreams) {
  std::mt19937 random(4321);
  Tally tally;
  for (int round = 0; round < 1500; ++round) {
    size_t produced = 0;
    Bytes packed;
    switch (round % 3) {
      case 0: { // random groups: flags and items of every kind
        for (size_t group = random() % 2500; group > 0; --group) {
          const uint8_t flags = random() % 3 == 0 ? 0xFF : static_cast<uint8_t>(random());
          packed.push_back(flags);
          for (int item = 0; item < 8; ++item) {
            if (flags & (1 << item)) {
              packed.push_back(static_cast<uint8_t>(random()));
              produced += 1;
            } else {
              const uint32_t word = random() % 2 == 0 ? random() : ((random() % 16) << 12) | ((4078 + produced - 1 - random() % 20) & 4095);
              packed.insert(packed.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
              produced += (word >> 12 & 15) + 3;
            }
          }
        }
        break;
      }
      case 1: {
        const size_t width = 1 + random() % 300, height = 1 + random() % 60;
        packed = EncodeMcgLzss(PictureLikePixels(width, height, static_cast<uint32_t>(round)));
        produced = width * height;
        break;
      }
      default:
        packed.resize(random() % 5000);
        for (uint8_t& b : packed) b = static_cast<uint8_t>(random());
        produced = packed.size() * 4;
        break;
    }
    if (random() % 2 == 0) Mutate(random, packed);
    const size_t size = PixelCountNear(random, produced);
    const int cancelAt = CancelPoint(random);
    const Outcome project = ProjectMcg(packed, size, cancelAt);
    ASSERT_EQ(project, ReferenceMcg(packed, size, cancelAt)) << "round " << round;
    tally.Add(project.Result);
  }
  tally.ExpectVaried();
}

// Runs, repeats from near and far, repeats at one stride, and noise, in
// pieces of random lengths: what the fast search takes as found, follows at
// the same distance, skips, weighs, and cuts at its span ends.
Bytes Patchwork(std::mt19937& random, size_t size) {
  Bytes out;
  while (out.size() < size) {
    const size_t length = 1 + random() % (random() % 4 == 0 ? 5000 : 300);
    const uint32_t sort = random() % 5;
    // A stride the whole piece repeats at: a pixel, a few pixels, a row, the window.
    const size_t strides[] = {2, 3, 4, 12, 640, 4095, 4096};
    const size_t stride = strides[random() % 7];
    for (size_t i = 0; i < length && out.size() < size; ++i) {
      const size_t distance = 1 + random() % 4200;
      if (sort == 4 && out.size() >= stride) out.push_back(out[out.size() - stride]);
      else if (sort == 0) out.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0x0F : 0));
      else if (sort == 1 && out.size() >= distance) out.push_back(out[out.size() - distance]);
      else if (sort == 2) out.push_back(static_cast<uint8_t>(random() % 16 + 0xF0 * (random() % 2)));
      else out.push_back(static_cast<uint8_t>(random()));
    }
  }
  return out;
}

// Where the items of an MCG stream that make `size` bytes end (0 when the
// stream ends first): the writer sizes its output from counts kept by the
// parse, so bytes past the last item mean a count gone wrong.
size_t McgItemsEnd(const Bytes& packed, size_t size) {
  size_t at = 0, made = 0;
  while (made < size) {
    if (at >= packed.size()) return 0;
    const uint8_t flags = packed[at++];
    for (int item = 0; item < 8 && made < size; ++item) {
      const size_t bytes = flags >> item & 1 ? 1 : 2;
      if (at + bytes > packed.size()) return 0;
      made += bytes == 1 ? 1 : (packed[at + 1] >> 4) + 3;
      at += bytes;
    }
  }
  return at;
}

TEST(Encoders, RoundTripThroughTheReferenceDecodersAtEveryLevel) {
  std::vector<Bytes> inputs = {Bytes{}, Bytes(1, 0x0F), Bytes(10000, 0), Bytes(5000, 0xFF),
                               PictureLikePixels(640, 200, 9)};
  Bytes periods;
  for (size_t i = 0; i < 6000; ++i) periods.push_back(static_cast<uint8_t>((i % (1 + i / 700)) * 37));
  inputs.push_back(periods);
  std::mt19937 random(7);
  Bytes noise(20000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  inputs.push_back(noise);
  Bytes dear(20000); // IPF literals of three bytes each: more room made as they are written
  for (uint8_t& b : dear) b = static_cast<uint8_t>(random() % 2 ? 0xF0 + random() % 16 : random() % 14);
  inputs.push_back(dear);
  for (size_t size : {3, 17, 4096, 40000, 100000}) inputs.push_back(Patchwork(random, size));
  inputs.push_back(Bytes(70000, 7)); // one run past the span and the longest run
  Bytes gradients; // 24-bit rows: copies three bytes back, cut where a channel steps
  for (size_t i = 0; i < 3 * 300 * 40; ++i) gradients.push_back(static_cast<uint8_t>((i % 900) / (3 + i % 3) + i / 900));
  inputs.push_back(gradients);
  // 24-bit rows longer than the ring, as the benchmark's: a new byte where a
  // channel steps, then its pixel repeated from three bytes back in a code
  // of 18 and a short one for the rest, which is followed without a search.
  Bytes wideRows;
  for (size_t y = 0; y < 3; ++y) {
    for (size_t x = 0; x < 2048; ++x) {
      for (size_t channel : {x * 255 / 2047, y * 40, (x + y) * 255 / 2049}) wideRows.push_back(static_cast<uint8_t>(channel));
    }
  }
  inputs.push_back(wideRows);
  Bytes greyRows; // 24-bit rows of grey pixels: every pixel a run, where a pixel's codes stop
  for (size_t i = 0; i < 3 * 700 * 3; ++i) greyRows.push_back(static_cast<uint8_t>(i / 3 / 5 % 200));
  inputs.push_back(greyRows);

  for (const Bytes& input : inputs) {
    for (EncodeLevel level : {EncodeLevel::Default, EncodeLevel::Smallest}) {
      if (level == EncodeLevel::Smallest && input.size() > 40000) continue; // the deep search is slow on runs
      const Bytes codes = EncodeIpfCodes(input, level);
      ASSERT_FALSE(codes.empty());
      EXPECT_EQ(codes.back(), 0x0F) << "the end code last: output sized to the codes exactly";
      Bytes picture(input.size());
      ASSERT_EQ(ReferenceDecodeIpf(codes.data(), codes.size(), picture.data(), input.size(), Progress{}, 0, 0),
                ResultSuccess);
      EXPECT_EQ(picture, input) << input.size() << " bytes, level " << static_cast<int>(level);

      for (bool trueColour : {false, true}) {
        const Bytes packed = EncodeMcgLzss(input, level, trueColour);
        Bytes out(input.size() + 17);
        ASSERT_EQ(ReferenceUnpackMcg(packed.data(), packed.size(), out.data(), input.size(), Progress{}), ResultSuccess);
        out.resize(input.size());
        EXPECT_EQ(out, input) << input.size() << " bytes, level " << static_cast<int>(level) << ", rgb " << trueColour;
        EXPECT_EQ(McgItemsEnd(packed, input.size()), packed.size()) << "sized to the items exactly: " << input.size();
      }
    }
  }
  // True-colour rows keep near the smallest under their own rules.
  for (const Bytes* rows : {&gradients, &wideRows}) {
    EXPECT_LE(EncodeMcgLzss(*rows, EncodeLevel::Default, true).size(),
              EncodeMcgLzss(*rows, EncodeLevel::Smallest).size() * 101 / 100) << rows->size() << " bytes";
  }
  // Picture-like data shrink; flat data shrink a lot; the default stays near the smallest.
  const Bytes picture = PictureLikePixels(640, 200, 9);
  EXPECT_LT(EncodeIpfCodes(picture).size(), picture.size() / 2);
  EXPECT_LT(EncodeMcgLzss(picture).size(), picture.size() / 2);
  EXPECT_LE(EncodeIpfCodes(picture).size(), EncodeIpfCodes(picture, EncodeLevel::Smallest).size() * 102 / 100);
  EXPECT_LE(EncodeMcgLzss(picture).size(), EncodeMcgLzss(picture, EncodeLevel::Smallest).size() * 102 / 100);
  EXPECT_LE(EncodeIpfCodes(Bytes(10000, 0)).size(), 10u); // three runs and the end code
  EXPECT_LT(EncodeMcgLzss(Bytes(10000, 0)).size(), 10000u / 8);
}

// Rules as the encoders set them: MCG's (a ring of 4096, codes of 3 to 18,
// runs repeating the byte before), with a 24-bit pixel's, or IPF's.
LzRules ParseRules(bool ipf, uint32_t pixelBytes) {
  LzRules rules;
  rules.Window = 4096;
  rules.LongestCopy = ipf ? 256 : 18;
  rules.LongestRun = ipf ? 0x0E00 : 18;
  rules.ShortestCode = ipf ? 1 : 3;
  rules.OverlapFrom = ipf ? 4 : 0;
  rules.RunRepeatsPrevious = !ipf;
  rules.ZeroBefore = !ipf;
  rules.CodeCost = ipf ? 3 : 17;
  for (uint8_t& cost : rules.LiteralCost) cost = ipf ? 1 : 9;
  rules.CommitLength = pixelBytes != 0 ? 6 : 12;
  rules.NearDistance = ipf ? 0 : 3;
  rules.NearCommitLength = pixelBytes != 0 ? 4 : 8;
  rules.NearFollowLength = pixelBytes != 0 ? 3 : UINT32_MAX;
  rules.NearTail = pixelBytes != 0 ? 6 : 0;
  rules.PixelBytes = pixelBytes;
  rules.ChainSteps = 32;
  rules.CarryFrom = ipf ? UINT32_MAX : 6;
  return rules;
}

// Every code of the fast parse within its rules and true to the bytes (a run
// longer than the longest a whole number of them), the codes covering the
// input once, and the tally the writers size their output by counting them.
TEST(Encoders, FastParseCodesKeepTheirRulesAndTally) {
  std::mt19937 random(11);
  Bytes rows; // 24-bit rows longer than the ring, channels stepping at different pixels
  for (size_t i = 0; i < 3 * 2048 * 3; ++i) rows.push_back(static_cast<uint8_t>((i % 3 + 1) * (i / 3 % 2048) / 9 + i / 6144));
  const std::vector<Bytes> inputs = {rows, Patchwork(random, 60000), Bytes(70000, 7), PictureLikePixels(640, 200, 9)};
  for (const auto& [ipf, pixel] : {std::pair{false, 3u}, std::pair{false, 0u}, std::pair{true, 0u}}) {
    const LzRules rules = ParseRules(ipf, pixel);
    for (const Bytes& input : inputs) {
      LzTally tally;
      const std::vector<LzCode> codes = ParseFast(input.data(), input.size(), rules, &tally);
      size_t at = 0, runsAndCopies = 0, covered = 0;
      for (size_t k = 0; k < codes.size(); ++k) {
        const LzCode& code = codes[k];
        SCOPED_TRACE(testing::Message() << "ipf " << ipf << ", pixel " << pixel << ", " << input.size() << " bytes, code " << k);
        ASSERT_LE(at + code.Length, input.size());
        if (code.Distance == 0) {
          EXPECT_TRUE(k == 0 || codes[k - 1].Distance != 0) << "literals side by side are one code";
        } else {
          const bool run = code.Distance == 1;
          const size_t longest = run ? rules.LongestRun : rules.LongestCopy;
          EXPECT_GE(code.Length, rules.ShortestCode);
          EXPECT_TRUE(code.Length <= longest || (run && code.Length % longest == 0)) << code.Length;
          if (!run) {
            EXPECT_LE(code.Distance, std::min<size_t>(rules.Window, at));
            EXPECT_TRUE(code.Distance >= rules.OverlapFrom || code.Length <= code.Distance) << "outruns its distance";
          }
          for (size_t b = 0; b < code.Length; ++b) {
            const uint8_t source = run && rules.RunRepeatsPrevious ? (at == 0 ? 0 : input[at - 1])
                                   : run                         ? input[at]
                                                                 : input[at + b - code.Distance];
            ASSERT_EQ(input[at + b], source) << "byte " << b;
          }
          runsAndCopies += run ? (code.Length + longest - 1) / longest : 1;
          covered += code.Length;
        }
        at += code.Length;
      }
      EXPECT_EQ(at, input.size());
      EXPECT_EQ(tally.Codes, runsAndCopies);
      EXPECT_EQ(tally.Bytes, covered);
    }
  }
}

} // namespace
