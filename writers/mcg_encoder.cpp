#include "writers/mcg_encoder.h"

#include <algorithm>
#include <vector>

#include "writers/lz_parse.h"
#include "writers/match_finder.h"

namespace {

constexpr size_t RingSize = 4096;
constexpr size_t FirstWriteIndex = RingSize - 18;
constexpr size_t ShortestReference = 3;
constexpr size_t LongestReference = 18;
constexpr uint64_t LiteralBits = 9;
constexpr uint64_t ReferenceBits = 17;

// The data follow a ring's worth of zeros, so runs of zero at the start can
// refer to the ring's initial content. The ring positions the first 18 bytes
// are written to are not used as sources before they are written.
constexpr size_t ZeroPrefix = RingSize;
constexpr size_t UnwrittenPositions = 18;

// A reference word: the source's ring position (the data's byte `source`,
// counted from the first, lands at FirstWriteIndex + source) and the length.
uint8_t* PutReference(uint8_t* out, size_t at, size_t distance, size_t length) {
  const size_t ringPosition = (at + RingSize - distance + FirstWriteIndex) % RingSize;
  const size_t word = ringPosition | ((length - ShortestReference) << 12);
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  return out + 2;
}

Bytes EncodeSmallest(const Bytes& unpacked) {
  Bytes data(ZeroPrefix + unpacked.size(), 0);
  std::copy(unpacked.begin(), unpacked.end(), data.begin() + ZeroPrefix);
  MatchFinder finder = StartMatchFinder(data.data(), data.size(), RingSize, LongestReference);
  for (size_t p = UnwrittenPositions; p < ZeroPrefix; ++p) AddPosition(finder, p);
  const size_t n = unpacked.size();
  std::vector<Match> matches(n);
  for (size_t i = 0; i < n; ++i) {
    matches[i] = LongestMatch(finder, ZeroPrefix + i);
    AddPosition(finder, ZeroPrefix + i);
  }

  // bits[i]: the fewest bits that pack bytes i..; length[i]: the item taken there.
  std::vector<uint64_t> bits(n + 1, 0);
  std::vector<uint8_t> length(n, 1);
  for (size_t i = n; i-- > 0;) {
    bits[i] = LiteralBits + bits[i + 1];
    for (size_t l = ShortestReference; l <= matches[i].Length; ++l) {
      if (ReferenceBits + bits[i + l] < bits[i]) {
        bits[i] = ReferenceBits + bits[i + l];
        length[i] = static_cast<uint8_t>(l);
      }
    }
  }

  Bytes out;
  size_t flagsAt = 0;
  int item = 8;
  for (size_t i = 0; i < n; i += length[i]) {
    if (item == 8) {
      flagsAt = out.size();
      out.push_back(0);
      item = 0;
    }
    if (length[i] >= ShortestReference) {
      out.resize(out.size() + 2);
      PutReference(out.data() + out.size() - 2, i, matches[i].Distance, length[i]);
    } else {
      out[flagsAt] |= static_cast<uint8_t>(1u << item);
      out.push_back(unpacked[i]);
    }
    ++item;
  }
  return out;
}

LzRules McgRules() {
  LzRules rules;
  rules.Window = RingSize;
  rules.LongestCopy = LongestReference;
  rules.LongestRun = LongestReference;
  rules.ShortestCode = ShortestReference;
  rules.RunRepeatsPrevious = true;
  rules.ZeroBefore = true; // the ring's last byte, not among the first 18 written
  rules.CodeCost = ReferenceBits;
  for (uint8_t& cost : rules.LiteralCost) cost = LiteralBits;
  // Taking copies of 12 bytes or more as found loses nothing against weighing
  // them (the mixed benchmark picture even gains); below that it does, but
  // for copies from at most three bytes back (runs, and a 24-bit pixel
  // repeated), which are taken from 8: true-colour pictures are made of them.
  rules.CommitLength = 12;
  rules.NearDistance = 3;
  rules.NearCommitLength = 8;
  // Every code costs the same: letting the codes before a taken one reach into
  // it gains next to nothing (at most 0.01% on the benchmark pictures) and costs
  // an eighth of the work on 24-bit pictures.
  rules.TakenReach = 0;
  // Copies of at most 18 bytes: past 32 candidates the benchmark pictures and
  // the sample gain at most 0.03%, for a thirtieth more work.
  rules.ChainSteps = 32;
  // Copies of at most 18 bytes, so many searches: a copy of 6 bytes or more
  // carried on from the position before serves without one (and keeps a
  // source the bounded chain walk may no longer reach).
  rules.CarryFrom = 6;
  return rules;
}

// True-colour rows are mostly copies of two pixels or more, from a pixel back
// or the row above: taking every run and copy of 6 bytes or more as found
// (a pixel repeated from 4: what is left of a pixel after a channel steps)
// packs them as small as weighing them does (the benchmark's 24-bit picture
// is even smaller) for a quarter less work. Indexed pictures lose by it; a
// pixel repeated from 3 loses 0.4% on rows with the row above in the ring.
// A pixel repeated is followed to its last byte: the few bytes left of it
// after the last 18 are a code, not worth searching (a 2048-pixel row of
// gradients searched every one of them, two in five of its positions) unless
// a copy from elsewhere may run on past them. Where a channel steps, the new
// bytes that nothing else can start at are literals and the next pixel's
// repeats follow without a search (a row of 2048 was otherwise searched and
// weighed at every step). A repeat's last 6 positions (two pixels) stay
// sources, for copies from the row above that reach past it: as small as
// 12 on the benchmark pictures, where 4 lose 2.5% on the 1024-pixel rows;
// linking all of them costs a tenth more work at 2048.
LzRules TrueColourRules() {
  LzRules rules = McgRules();
  rules.CommitLength = 6;
  rules.NearCommitLength = 4;
  rules.NearFollowLength = ShortestReference;
  rules.NearTail = 6;
  rules.PixelBytes = 3;
  return rules;
}

// Where the writing of the items stands between calls of WriteItems.
struct ItemWriter {
  uint8_t* Out;
  uint8_t* Flags = nullptr;
  unsigned Item = 8;
  size_t At = 0;
};

// Codes written a batch a call, so that a WebAssembly engine's optimised code,
// swapped in for a function's next call, writes most of a large picture's
// items on its first encode.
constexpr size_t CodesPerBatch = size_t{1} << 14;

#if defined(__GNUC__)
__attribute__((noinline))
#endif
void WriteItems(const LzCode* code, const LzCode* end, const uint8_t* in, ItemWriter& writer) {
  uint8_t* o = writer.Out;
  uint8_t* flags = writer.Flags;
  unsigned item = writer.Item;
  size_t at = writer.At;
  for (; code != end; ++code) {
    if (code->Distance == 0) {
      for (size_t k = 0; k < code->Length; ++k) {
        if (item == 8) {
          flags = o++;
          *flags = 0;
          item = 0;
        }
        *flags |= static_cast<uint8_t>(1u << item++);
        *o++ = in[at + k];
      }
    } else {
      // A run longer than the longest reference is references of the longest.
      for (size_t done = 0; done < code->Length; done += LongestReference) {
        if (item == 8) {
          flags = o++;
          *flags = 0;
          item = 0;
        }
        ++item;
        o = PutReference(o, at + done, code->Distance, std::min(code->Length - done, LongestReference));
      }
    }
    at += code->Length;
  }
  writer = ItemWriter{o, flags, item, at};
}

Bytes EncodeFast(const Bytes& unpacked, bool trueColour) {
  static const LzRules indexed = McgRules();
  static const LzRules rgb = TrueColourRules();
  LzTally tally;
  const std::vector<LzCode> codes = ParseFast(unpacked.data(), unpacked.size(), trueColour ? rgb : indexed, &tally);
  const size_t literals = unpacked.size() - tally.Bytes;
  const size_t items = literals + tally.Codes, size = literals + 2 * tally.Codes;
  // Sized exactly first, then written through a pointer: a vector's growth
  // checks on each of millions of items cost as much as the rest of this.
  Bytes out(size + (items + 7) / 8);
  ItemWriter writer{out.data()};
  for (size_t from = 0; from < codes.size(); from += CodesPerBatch) {
    const size_t to = std::min(codes.size(), from + CodesPerBatch);
    WriteItems(codes.data() + from, codes.data() + to, unpacked.data(), writer);
  }
  return out;
}

} // namespace

Bytes EncodeMcgLzss(const Bytes& unpacked, EncodeLevel level, bool trueColour) {
  return level == EncodeLevel::Smallest ? EncodeSmallest(unpacked) : EncodeFast(unpacked, trueColour);
}
