#include "writers/ipf_encoder.h"

#include <algorithm>
#include <vector>

#include "writers/lz_parse.h"
#include "writers/match_finder.h"

namespace {

constexpr size_t LongestRun = 0x0E00; // control bytes 0x00..0x0D
constexpr size_t LongestCopy = 256;
constexpr size_t FarthestCopy = 4096;
constexpr size_t CodeWithOperands = 3; // a run or a copy
// Decoders that move 4-byte units read a copy from fewer than 4 bytes back
// that outruns its distance differently; such copies are never made.
constexpr size_t OverlapSafeDistance = 4;
// Run lengths tried below a run's full length (beyond it only the full length).
constexpr size_t ShortRunsTried = 256;

// Bytes a value costs on its own: one for 0x0E and 0x10..0xEF, else a run of one.
constexpr size_t LiteralDearest = 3;
size_t LiteralCost(uint8_t value) { return value == 0x0E || (value >= 0x10 && value <= 0xEF) ? 1 : LiteralDearest; }

void PutLiteral(Bytes& out, uint8_t value) {
  if (value == 0x0E) {
    out.push_back(0x0E);
  } else if (value >= 0x10 && value <= 0xEF) {
    out.push_back(static_cast<uint8_t>(value + 0x10));
  } else {
    out.insert(out.end(), {0x00, 0x00, value});
  }
}

void PutRun(Bytes& out, uint8_t value, size_t length) {
  const size_t code = length - 1;
  out.insert(out.end(), {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), value});
}

void PutCopy(Bytes& out, size_t distance, size_t length) {
  const size_t code = distance - 1;
  out.insert(out.end(), {static_cast<uint8_t>(0x10 + (code >> 8)), static_cast<uint8_t>(code),
                         static_cast<uint8_t>(length - 1)});
}

// Length of the run of equal bytes from each position, capped at the longest run.
std::vector<uint32_t> RunLengths(const Bytes& pixels) {
  std::vector<uint32_t> runs(pixels.size());
  for (size_t i = pixels.size(); i-- > 0;) {
    const bool continues = i + 1 < pixels.size() && pixels[i + 1] == pixels[i];
    runs[i] = continues && runs[i + 1] < LongestRun ? runs[i + 1] + 1 : 1;
  }
  return runs;
}

// What the cheapest path does at a position.
struct Step {
  uint32_t Length = 1;   // bytes this code covers
  uint16_t Distance = 0; // the copy's distance; 0 for a literal or a run
  bool Run = false;
};

Bytes EncodeSmallest(const Bytes& pixels) {
  const size_t n = pixels.size();
  MatchFinder finder = StartMatchFinder(pixels.data(), n, FarthestCopy, LongestCopy);
  finder.OverlapFrom = OverlapSafeDistance;
  std::vector<Match> matches(n);
  for (size_t i = 0; i < n; ++i) {
    matches[i] = LongestMatch(finder, i);
    AddPosition(finder, i);
  }
  const std::vector<uint32_t> runs = RunLengths(pixels);

  // cost[i]: the fewest bytes that code pixels i.. and the end code.
  std::vector<uint64_t> cost(n + 1);
  std::vector<Step> steps(n);
  cost[n] = 1;
  for (size_t i = n; i-- > 0;) {
    Step best;
    uint64_t bestCost = LiteralCost(pixels[i]) + cost[i + 1];
    const size_t run = runs[i];
    const size_t match = matches[i].Length;
    const size_t reach = std::max(std::min(run, ShortRunsTried), match);
    for (size_t length = 1; length <= reach; ++length) {
      const uint64_t c = CodeWithOperands + cost[i + length];
      if (c < bestCost) {
        bestCost = c;
        best.Length = static_cast<uint32_t>(length);
        best.Run = length <= run;
        best.Distance = best.Run ? 0 : static_cast<uint16_t>(matches[i].Distance);
      }
    }
    if (run > reach && CodeWithOperands + cost[i + run] < bestCost) {
      bestCost = CodeWithOperands + cost[i + run];
      best = Step{static_cast<uint32_t>(run), 0, true};
    }
    cost[i] = bestCost;
    steps[i] = best;
  }

  Bytes out;
  out.reserve(static_cast<size_t>(cost[0]));
  for (size_t i = 0; i < n; i += steps[i].Length) {
    const Step& step = steps[i];
    if (step.Run) {
      PutRun(out, pixels[i], step.Length);
    } else if (step.Distance != 0) {
      PutCopy(out, step.Distance, step.Length);
    } else {
      PutLiteral(out, pixels[i]);
    }
  }
  out.push_back(0x0F);
  return out;
}

LzRules IpfRules() {
  LzRules rules;
  rules.Window = FarthestCopy;
  rules.LongestCopy = LongestCopy;
  rules.LongestRun = LongestRun;
  rules.ShortestCode = 1;
  rules.OverlapFrom = OverlapSafeDistance;
  rules.CodeCost = CodeWithOperands;
  for (int value = 0; value < 256; ++value) rules.LiteralCost[value] = static_cast<uint8_t>(LiteralCost(value));
  // Every code costs 3 bytes: a run or copy of 6 or more is hardly ever bettered
  // by cutting it for the codes around it (the benchmark pictures grow by at
  // most 0.3% against weighing every one), and taking it saves the search and
  // the weighing at each of its positions.
  rules.CommitLength = 6;
  // Letting the codes before a taken one reach into it saves at most a few
  // bytes on the benchmark pictures and the samples, for a fifth more work.
  rules.TakenReach = 0;
  rules.ChainSteps = 64;
  // A long code is taken unless one longer starts at the next position.
  rules.Lookahead = 1;
  return rules;
}

// The codes written through a pointer into output sized exactly first: a
// vector's growth checks on each of millions of literals cost, as WebAssembly,
// a fifth of the encoder's time on noise.
uint8_t* PutLiteralAt(uint8_t* out, uint8_t value) {
  if (LiteralCost(value) == 1) {
    *out = value == 0x0E ? value : static_cast<uint8_t>(value + 0x10);
    return out + 1;
  }
  out[0] = 0x00;
  out[1] = 0x00;
  out[2] = value;
  return out + 3;
}

uint8_t* PutCodeAt(uint8_t* out, size_t first, uint8_t second, uint8_t third) {
  out[0] = static_cast<uint8_t>(first);
  out[1] = second;
  out[2] = third;
  return out + 3;
}

Bytes EncodeFast(const Bytes& pixels) {
  static const LzRules rules = IpfRules();
  LzTally tally;
  const std::vector<LzCode> codes = ParseFast(pixels.data(), pixels.size(), rules, &tally);
  const uint8_t* const in = pixels.data();
  // Room for the codes, for each literal a byte and half as much again for
  // those that take three (0x00 to 0x0D, 0x0F and 0xF0 up: an eighth of a
  // noisy picture's bytes); a stretch of literals that might not fit makes
  // more room first, and the output is cut to what was written after. No
  // pass over the codes to size it exactly (as WebAssembly, a thirteenth of
  // a mixed picture's time), and no room for every literal at its dearest,
  // which a noisy picture would hold three times over.
  const size_t literals = pixels.size() - tally.Bytes;
  Bytes out(1 + CodeWithOperands * tally.Codes + literals + literals / 2);
  size_t spare = literals / 2; // room beyond a byte a literal, not yet used
  uint8_t* o = out.data();
  size_t at = 0;
  for (const LzCode& code : codes) {
    if (code.Distance == 0) {
      const size_t most = (LiteralDearest - 1) * code.Length;
      if (most > spare) {
        const size_t written = static_cast<size_t>(o - out.data());
        out.resize(out.size() + most);
        o = out.data() + written;
        spare += most;
      }
      uint8_t* const from = o;
      for (size_t k = 0; k < code.Length; ++k) o = PutLiteralAt(o, in[at + k]);
      spare -= static_cast<size_t>(o - from) - code.Length;
    } else if (code.Distance == 1) {
      // A run longer than the longest is runs of the longest.
      for (size_t done = 0; done < code.Length; done += LongestRun) {
        const size_t length = std::min(code.Length - done, LongestRun) - 1;
        o = PutCodeAt(o, length >> 8, static_cast<uint8_t>(length), in[at]);
      }
    } else {
      const size_t distance = code.Distance - 1;
      o = PutCodeAt(o, 0x10 + (distance >> 8), static_cast<uint8_t>(distance), static_cast<uint8_t>(code.Length - 1));
    }
    at += code.Length;
  }
  *o++ = 0x0F;
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

} // namespace

Bytes EncodeIpfCodes(const Bytes& pixels, EncodeLevel level) {
  return level == EncodeLevel::Smallest ? EncodeSmallest(pixels) : EncodeFast(pixels);
}
