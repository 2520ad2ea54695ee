#include "writers/lz_parse.h"

#include <algorithm>
#include <cstring>
#if defined(_MSC_VER)
#include <intrin.h>
#endif

namespace {

constexpr uint32_t HashBits = 14;
constexpr uint32_t NoPosition = UINT32_MAX;
// Positions weighed together; the cheapest path is found one span at a time
// so that its tables stay small and in cache.
constexpr size_t SpanLimit = size_t{1} << 15;
// Positions inside a run stay out of the chains but for its first and its
// last few: chains of one run's positions would use up the steps, and a copy
// of a run is found from the run's start or near its end.
constexpr size_t RunTail = 8;
constexpr size_t HashedBytes = 3;
// Incompressible stretches: after SkipAfter positions without a run or a
// copy, only every SkipStride-th is searched (and made a source).
constexpr size_t SkipAfter = 64;
constexpr size_t SkipStride = 4;

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Four bytes as a number, the first the lowest on every machine: the hash of
// the first three must not depend on the machine, or the codes chosen would.
uint32_t Load4Little(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap32(Load4(p));
#else
  return Load4(p);
#endif
}

uint32_t HashOf(uint32_t bytes) { return ((bytes & 0xFFFFFF) * 2654435761u) >> (32 - HashBits); }

// For the last three bytes, past which no fourth may be read.
uint32_t HashAt(const uint8_t* p) { return HashOf(p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16)); }

// Whether the first two of four bytes loaded differ.
bool FirstTwoDiffer(uint32_t bytes) { return ((bytes ^ (bytes >> 8)) & 0xFF) != 0; }

// Equal bytes at the start of two 8-byte loads that differ: the lowest set
// bit of their difference (the first byte in memory is the lowest on a
// little-endian machine, the highest else).
size_t EqualLeadingBytes(uint64_t difference) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return static_cast<size_t>(__builtin_clzll(difference)) / 8;
#elif defined(_MSC_VER)
  unsigned long bit;
  _BitScanForward64(&bit, difference);
  return bit / 8;
#else
  return static_cast<size_t>(__builtin_ctzll(difference)) / 8;
#endif
}

// Bytes from `a` equal to those from `b`, at most `cap` (b > a).
size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t cap) {
  size_t length = 0;
  for (; length + 8 <= cap; length += 8) {
    const uint64_t difference = Load8(a + length) ^ Load8(b + length);
    if (difference != 0) return length + EqualLeadingBytes(difference);
  }
  while (length < cap && a[length] == b[length]) ++length;
  return length;
}

// End of the run of equal bytes that starts at `from`.
size_t RunEnd(const uint8_t* data, size_t size, size_t from) {
  if (from + 1 < size && data[from + 1] != data[from]) return from + 1; // most bytes
  const uint64_t pattern = data[from] * 0x0101010101010101ull;
  size_t end = from + 1;
  while (end + 8 <= size && Load8(data + end) == pattern) end += 8;
  while (end < size && data[end] == data[from]) ++end;
  return end;
}

// What the search found at one position of the span.
struct Found {
  uint16_t Run;        // usable run length, 0 when none
  uint16_t CopyLength; // 0 when no copy of three bytes or more
  uint16_t CopyDistance;
};

struct Match {
  size_t Length = 0;
  size_t Distance = 0;
};

struct Parser {
  const uint8_t* Data;
  size_t Size;
  const LzRules& Rules;
  std::vector<uint32_t> Head;
  std::vector<uint32_t> Chain; // by position modulo its size: the previous position of the same hash
  size_t ChainMask = 0;
  size_t LoadEnd = 0;          // positions before it have four bytes to load
  size_t LinkedRunStart = 0, LinkedRunEnd = 0;
  size_t LinkedTo = 0;
  std::vector<Found> Span;
  std::vector<uint32_t> Cost;
  std::vector<uint16_t> Choice;
  std::vector<uint32_t> Stack;
  std::vector<LzCode> Codes;
  LzTally Tally;
};

// Inline: called for nearly every position.
inline void LinkHashed(Parser& p, size_t position, uint32_t hash) {
  p.Chain[position & p.ChainMask] = p.Head[hash];
  p.Head[hash] = static_cast<uint32_t>(position);
}

inline void Link(Parser& p, size_t position) {
  const uint8_t* at = p.Data + position;
  LinkHashed(p, position, position < p.LoadEnd ? HashOf(Load4Little(at)) : HashAt(at));
}

// The hash of the three bytes at `position` (one of the last three: byte by byte).
uint32_t HashFor(const Parser& p, size_t position) {
  const uint8_t* at = p.Data + position;
  return position < p.LoadEnd ? HashOf(Load4Little(at)) : HashAt(at);
}

// Whether eight bytes of one value start at `position` (or it is too near
// the end to tell): only then may a run there keep positions out of chains.
bool MayBeLongRun(const Parser& p, size_t position) {
  static_assert(RunTail + 2 > 8, "a run of fewer than eight keeps no position out");
  return position + 8 > p.Size || Load8(p.Data + position) == p.Data[position] * 0x0101010101010101ull;
}

// Makes positions [from, to) sources for later searches, but for the inner
// positions of runs.
void LinkRange(Parser& p, size_t from, size_t to) {
  from = std::max(from, p.LinkedTo); // positions searched before their code was taken are in already
  to = std::min(to, p.Size >= HashedBytes ? p.Size - HashedBytes + 1 : 0);
  p.LinkedTo = std::max(p.LinkedTo, to);
  for (size_t position = from; position < to;) {
    // Past every run seen, a byte unlike the next is linked as it is: most of
    // a true-colour picture's positions.
    if (position >= p.LinkedRunEnd && p.Data[position + 1] != p.Data[position]) {
      const size_t loadTo = std::min(to, p.LoadEnd);
      const size_t first = position;
      // The tables in locals: the compiler cannot tell that the stores leave them be.
      uint32_t* const head = p.Head.data();
      uint32_t* const chain = p.Chain.data();
      const size_t mask = p.ChainMask;
      for (; position < loadTo; ++position) {
        const uint32_t bytes = Load4Little(p.Data + position);
        // Only a run long enough to keep inner positions out stops the loop:
        // those of a shorter one are all linked anyway.
        if (!FirstTwoDiffer(bytes) && MayBeLongRun(p, position)) break;
        const uint32_t hash = HashOf(bytes);
        chain[position & mask] = head[hash];
        head[hash] = static_cast<uint32_t>(position);
      }
      if (position == first) Link(p, position++); // the last position that hashes
      p.LinkedRunStart = position - 1;
      p.LinkedRunEnd = position;
      continue;
    }
    if (position >= p.LinkedRunEnd) {
      p.LinkedRunStart = position;
      const bool single = position + 1 == p.Size || p.Data[position + 1] != p.Data[position];
      p.LinkedRunEnd = single ? position + 1 : RunEnd(p.Data, p.Size, position);
    }
    if (position > p.LinkedRunStart && position + RunTail < p.LinkedRunEnd) {
      position = p.LinkedRunEnd - RunTail;
      continue;
    }
    Link(p, position);
    ++position;
  }
}

// Whether the bytes up to `at` that a longer copy needs match at its end:
// the last four (one while copies are shorter), most candidates fail there.
bool Ends(const uint8_t* there, const uint8_t* here, size_t at) {
  return at >= 3 ? Load4(there + at - 3) == Load4(here + at - 3) : there[at] == here[at];
}

// LinkRange for the one position the search has reached, most often past
// every run and link so far: then only linked.
void LinkNext(Parser& p, size_t position) {
  const bool loads = position < p.LoadEnd;
  const uint32_t bytes = loads ? Load4Little(p.Data + position) : 0;
  const bool plain = loads && position >= p.LinkedTo && position >= p.LinkedRunEnd && FirstTwoDiffer(bytes);
  if (!plain) return LinkRange(p, position, position + 1);
  p.LinkedRunStart = position;
  p.LinkedRunEnd = position + 1;
  p.LinkedTo = position + 1;
  LinkHashed(p, position, HashOf(bytes));
}

// The longest copy longer than `best` (else `best` itself) among the chain
// of `anchor`'s hash, each candidate moved
// back by `anchor - position`: the anchor is the position itself, or for one
// inside a run the run's last byte, so that only sources whose run ends where
// this one does (and may go on past it) are weighed.
Match SearchFrom(const Parser& p, size_t position, size_t anchor, Match best) {
  const size_t limit = std::min(p.Size - position, size_t{p.Rules.LongestCopy});
  // Near the end the copy carried on may reach as far as any can: no
  // candidate can beat it, and its last byte would lie past the end.
  if (best.Length >= limit) return best.Length < HashedBytes ? Match{} : best;
  const size_t shift = anchor - position;
  const uint8_t* here = p.Data + position;
  // The rules and tables in locals: the loop reads them at every step.
  const size_t window = p.Rules.Window, overlapFrom = p.Rules.OverlapFrom, mask = p.ChainMask;
  const uint32_t* const chain = p.Chain.data();
  const uint8_t* const data = p.Data;
  uint32_t candidate = p.Head[HashFor(p, anchor)];
  for (uint32_t step = p.Rules.ChainSteps; candidate != NoPosition;) {
    const size_t distance = anchor - candidate;
    if (distance > window || candidate < shift) break;
    const uint8_t* there = data + candidate - shift;
    // Only a copy longer than the best so far counts: its last byte decides
    // first (most candidates fail there), then how far the copy may go.
    if (Ends(there, here, best.Length)) {
      const size_t cap = distance < overlapFrom ? std::min(distance, limit) : limit;
      const size_t length = cap > best.Length ? CommonLength(there, here, cap) : 0;
      if (length > best.Length) {
        best = Match{length, distance};
        if (length == limit) break;
      }
    }
    if (--step == 0) break;
    const uint32_t next = chain[candidate & mask];
    if (next >= candidate) break; // the slot was taken by a newer position: the chain ends
    candidate = next;
  }
  if (best.Length < HashedBytes) best = Match{};
  return best;
}

// `repeats`: the byte before `position` is the same.
Match LongestCopy(const Parser& p, size_t position, size_t runEnd, bool repeats, Match floor) {
  if (position + HashedBytes > p.Size) return floor;
  // Where a run code can start, only a source whose run ends where this one
  // does gives a copy longer than the run (for runs that name their value,
  // the run's first byte too; for runs repeating the byte before, not).
  const bool inRun = p.Rules.RunRepeatsPrevious ? repeats : runEnd - position >= 2;
  const bool anchored = inRun && runEnd + HashedBytes <= p.Size + 1;
  return SearchFrom(p, position, anchored ? runEnd - 1 : position, floor);
}

// The copy from a pixel back at `position`, 0 when the rules know no pixel
// or fewer bytes than the longest copy are left: as long as the longest,
// nothing else is worth a search.
size_t PixelCopy(const Parser& p, size_t position) {
  const size_t pixel = p.Rules.PixelBytes;
  if (pixel < 2 || position < pixel || p.Size - position < p.Rules.LongestCopy) return 0;
  return CommonLength(p.Data + position - pixel, p.Data + position, p.Rules.LongestCopy);
}

// A run or copy taken as soon as found, at the end of a span.
struct Taken {
  size_t Length = 0;
  size_t Distance = 0;
};

// Literals side by side make one code, so that incompressible pictures do
// not keep a code for each byte.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PushLiterals(std::vector<LzCode>& codes, uint32_t count) {
  if (!codes.empty() && codes.back().Distance == 0) codes.back().Length += count;
  else codes.push_back(LzCode{count, 0});
}

// Every run and copy is pushed here, counted for the caller's sizing.
// Both pushes inlined: as WebAssembly, a call for each of a true-colour
// picture's codes costs a twentieth of its time.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PushCode(Parser& p, size_t length, size_t distance) {
  p.Codes.push_back(LzCode{static_cast<uint32_t>(length), static_cast<uint32_t>(distance)});
  ++p.Tally.Codes;
  p.Tally.Bytes += length;
}

constexpr uint32_t Unreachable = UINT32_MAX / 2;
constexpr uint16_t TakeTheRest = UINT16_MAX;

// Whether no run or copy starts in the span's first `count` positions: most
// spans of true-colour rows, a pixel's one new byte before a repeat of it.
bool NothingStarts(const Parser& p, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    if (std::max(p.Span[k].Run, p.Span[k].CopyLength) >= p.Rules.ShortestCode) return false;
  }
  return true;
}

void TakeLiterals(Parser& p, size_t count, Taken taken) {
  if (count > 0) PushLiterals(p.Codes, static_cast<uint32_t>(count));
  if (taken.Length > 0) PushCode(p, taken.Length, taken.Distance);
}

// The cheapest codes for [start, end) and the code taken at `end`. The path
// may enter the taken code's first TakenReach positions and go on with the
// rest of it, so that a code before it is not cut short for its sake.
void WeighSpan(Parser& p, size_t start, size_t end, Taken taken) {
  const LzRules& rules = p.Rules;
  const size_t before = end - start;
  const size_t open = taken.Length == 0 || before == 0 ? 0
                                        : std::min(taken.Length - rules.ShortestCode + 1, size_t{rules.TakenReach});
  const size_t count = before + open;
  const bool closed = open == 0; // the taken code follows the span's own codes
  if (closed && NothingStarts(p, before)) return TakeLiterals(p, before, taken);

  for (size_t t = 0; t < open; ++t) {
    const uint16_t rest = static_cast<uint16_t>(taken.Length - t);
    p.Span[before + t] = taken.Distance == 1 ? Found{rest, 0, 0} : Found{0, rest, static_cast<uint16_t>(taken.Distance)};
  }
  // Raw pointers into tables sized for the longest span once: a vector's
  // checks at each position cost, as WebAssembly, as much as the weighing.
  uint32_t* const cost = p.Cost.data();
  uint16_t* const choices = p.Choice.data();
  uint32_t* const stack = p.Stack.data();
  size_t top = 0; // entries on the stack
  const Found* const span = p.Span.data();
  const uint8_t* const data = p.Data + start;
  const size_t shortest = rules.ShortestCode;
  // Past the positions weighed lies the taken code's end only when all of it was open.
  cost[count] = closed || open == taken.Length ? 0 : Unreachable;
  for (size_t k = count; k-- > 0;) {
    const Found& f = span[k];
    uint32_t best = rules.LiteralCost[data[k]] + cost[k + 1];
    uint16_t choice = 0;
    if (k >= before && rules.CodeCost < best) {
      best = rules.CodeCost;
      choice = TakeTheRest;
    }
    // Every run and copy costs the same, so the cheapest is the one to the
    // cheapest position within reach (the nearest of equals): the stack
    // holds the positions that can still be that, nearest on top.
    const size_t nearest = k + shortest;
    if (nearest <= count) {
      while (top != 0 && cost[stack[top - 1]] >= cost[nearest]) --top;
      stack[top++] = static_cast<uint32_t>(nearest);
    }
    const size_t reach = std::min<size_t>(std::max(f.Run, f.CopyLength), count - k);
    if (reach >= shortest) {
      // The deepest entry within reach: positions grow and costs fall downwards.
      const size_t farthest = k + reach;
      size_t low = top > reach ? top - reach : 0, high = top - 1;
      while (low < high) {
        const size_t middle = (low + high) / 2;
        if (stack[middle] <= farthest) high = middle;
        else low = middle + 1;
      }
      const uint32_t through = rules.CodeCost + cost[stack[low]];
      if (through < best) {
        best = through;
        choice = static_cast<uint16_t>(stack[low] - k);
      }
    }
    cost[k] = best;
    choices[k] = choice;
  }
  for (size_t k = 0; k < count;) {
    const uint16_t length = p.Choice[k];
    if (length == TakeTheRest) {
      PushCode(p, taken.Length - (k - before), taken.Distance);
      break;
    }
    if (length == 0) {
      // A stretch of literals at once: one code, one push.
      const size_t from = k;
      while (++k < count && p.Choice[k] == 0) {
      }
      PushLiterals(p.Codes, static_cast<uint32_t>(k - from));
    } else {
      PushCode(p, length, length <= p.Span[k].Run ? 1u : p.Span[k].CopyDistance);
      k += length;
    }
  }
  if (closed && taken.Length > 0) {
    PushCode(p, taken.Length, taken.Distance);
  }
}

// The run usable at `position`, whose run of equal bytes ends at `runEnd`.
size_t UsableRun(const Parser& p, size_t position, size_t runEnd, bool repeats) {
  const LzRules& rules = p.Rules;
  if (rules.RunRepeatsPrevious) {
    if (position == 0) repeats = rules.ZeroBefore && p.Data[0] == 0;
    if (!repeats) return 0;
  }
  const size_t run = std::min(runEnd - position, size_t{rules.LongestRun});
  return run >= rules.ShortestCode ? run : 0;
}

// Makes the positions of codes [from, end) at one distance sources. Of a long
// stretch repeating a pixel only the last few are: a copy of its inside is
// found as well from the pixel before it, which the stretch repeats, and one
// that runs on past its end from those last positions.
void LinkStretch(Parser& p, size_t from, size_t end, size_t distance) {
  const size_t tail = p.Rules.NearTail;
  const bool near = distance >= 2 && distance <= p.Rules.NearDistance;
  if (!near || tail == 0) return LinkRange(p, from, end);
  // The few last positions linked as they are, even inside a run of one
  // value (a grey pixel repeated): not worth telling such runs apart.
  size_t position = std::max(end - std::min(end - from, tail), p.LinkedTo);
  const size_t loadTo = std::min(end, p.LoadEnd);
  for (; position < loadTo; ++position) LinkHashed(p, position, HashOf(Load4Little(p.Data + position)));
  p.LinkedTo = std::max(p.LinkedTo, position);
  if (position < end) LinkRange(p, position, end);
}

// Whether some position within reach holds the three bytes at `position`,
// at a distance other than `except`.
bool HasSource(const Parser& p, size_t position, size_t except = 0) {
  const uint8_t* here = p.Data + position;
  uint32_t candidate = p.Head[HashFor(p, position)];
  for (uint32_t step = 0; step < p.Rules.ChainSteps && candidate != NoPosition; ++step) {
    if (position - candidate > p.Rules.Window) return false;
    const uint8_t* there = p.Data + candidate;
    if (there[0] == here[0] && there[1] == here[1] && there[2] == here[2] && position - candidate != except) return true;
    const uint32_t next = p.Chain[candidate & p.ChainMask];
    if (next >= candidate) return false;
    candidate = next;
  }
  return false;
}

// Whether a copy from elsewhere may start in a short code ending at `end` and
// run on past it: some position within reach holds the three bytes across
// its end. Else searching there finds nothing better.
bool MayRunPast(const Parser& p, size_t end) { return end < p.Size && HasSource(p, end - 2); }

bool StartsRun(const Parser& p, size_t position) {
  const uint8_t* at = p.Data + position;
  return p.Rules.RunRepeatsPrevious ? at[-1] == at[0] : at[0] == at[1];
}

// Past a pixel's codes, where a channel steps: the literals (at most a
// pixel's bytes) before the next copy from a pixel back, when the search
// and the weighing could choose nothing else there: no run starts, and the
// copy is the longest or no source holds its bytes at another distance.
struct Hop {
  size_t Literals = 0;
  size_t Copy = 0; // the copy's length, 0 when the search is needed
};

// `first`: the copy from a pixel back at `end`, known already.
Hop PixelHop(Parser& p, size_t end, size_t first) {
  const LzRules& rules = p.Rules;
  for (size_t literals = 0;; ++literals) {
    const size_t position = end + literals;
    if (p.Size - position < rules.LongestCopy || StartsRun(p, position)) return Hop{literals, 0};
    const size_t copy = literals == 0 ? first : PixelCopy(p, position);
    if (copy == rules.LongestCopy) return Hop{literals, copy};
    if (HasSource(p, position, rules.PixelBytes)) return Hop{literals, 0};
    if (copy >= rules.NearCommitLength) return Hop{literals, copy};
    if (copy >= rules.ShortestCode || literals == rules.PixelBytes) return Hop{literals, 0};
    LinkNext(p, position); // a literal: a source from now on, as the search leaves it
  }
}

// Follows a run taken with runs of the longest length while its value goes
// on, up to `stop`: what the search would take at each of them anyway,
// since nothing is longer, without a pass of the search and a span weighed
// for each (a flat picture is nearly all of them). They are pushed as one
// code, which the writers split: a code for each 18 bytes of a flat MCG
// picture was most of its memory traffic. Returns where they end.
size_t FollowRun(Parser& p, size_t end, size_t stop) {
  const size_t longest = p.Rules.LongestRun;
  size_t runs = 0;
  for (; end < stop && p.Size - end >= longest && CommonLength(p.Data + end - 1, p.Data + end, longest) == longest;
       end += longest) {
    ++runs;
  }
  if (runs == 0) return end;
  p.Codes.push_back(LzCode{static_cast<uint32_t>(runs * longest), 1});
  p.Tally.Codes += runs;
  p.Tally.Bytes += runs * longest;
  return end;
}

// Weighs [start, at) before the code taken at `at`, then follows it with
// codes at the same distance as long as they are long enough to be taken
// (pictures repeat at their pixel and row strides): no search, no weighing.
// A pixel repeated goes on past the few literals where a channel steps, up
// to `stop`: a true-colour row is mostly that. Returns where the codes end.
size_t TakeFrom(Parser& p, size_t start, size_t at, Taken taken, size_t stop) {
  const LzRules& rules = p.Rules;
  WeighSpan(p, start, at, taken);
  size_t end = at + taken.Length;
  const size_t distance = taken.Distance;
  if (distance == 1) end = FollowRun(p, end, stop);
  const size_t follow = std::min(distance <= rules.NearDistance ? rules.NearFollowLength : rules.CommitLength,
                                 rules.CommitLength);
  size_t from = at;
  while (distance >= 2 && end < p.Size) {
    const size_t limit = std::min(p.Size - end, size_t{rules.LongestCopy});
    const size_t cap = distance < rules.OverlapFrom ? std::min(distance, limit) : limit;
    const size_t length = CommonLength(p.Data + end - distance, p.Data + end, cap);
    if (length >= follow && (length >= rules.CommitLength || !MayRunPast(p, end + length))) {
      PushCode(p, length, distance);
      end += length;
      continue;
    }
    if (distance != rules.PixelBytes || end >= stop) break;
    LinkStretch(p, from, end, distance);
    const Hop hop = PixelHop(p, end, length);
    if (hop.Literals != 0) PushLiterals(p.Codes, static_cast<uint32_t>(hop.Literals));
    if (hop.Copy == 0) return end + hop.Literals; // searched on from there
    PushCode(p, hop.Copy, distance);
    from = end + hop.Literals;
    end = from + hop.Copy;
  }
  LinkStretch(p, from, end, distance);
  return end;
}

// Room for the codes the rest of the picture is likely to need, judged from
// those of the part parsed: a 24-bit picture makes a code for every 7 bytes,
// and a vector doubled twice on the way copied half again its final size
// (as WebAssembly, memory grown and copied without bulk instructions: a
// twentieth of the encoder's time). Grown by a quarter at least, so that a
// picture whose codes grow denser as it goes is not copied at every stretch.
void ReserveCodes(std::vector<LzCode>& codes, size_t at, size_t size) {
  if (at == 0 || at >= size) return;
  const size_t likely = static_cast<size_t>(static_cast<uint64_t>(codes.size()) * size / at);
  if (likely + likely / 16 <= codes.capacity()) return;
  codes.reserve(std::max(likely + likely / 8, codes.capacity() + codes.capacity() / 4));
}

// Where the parse stands between calls of ParseStretch.
struct Progress {
  size_t At = 0;     // the start of the span being parsed
  size_t RunEnd = 0;
  Match Carried;     // the copy found at the previous position, one byte on
  size_t Misses = 0; // positions in a row without a run or a copy
};

// Stretches of the picture parsed a call each, at least this long.
constexpr size_t StretchLength = size_t{1} << 16;

// Parses from `progress.At` to the end of the first span to close at least
// StretchLength on: the picture a stretch at a time, so that a WebAssembly
// engine, which swaps in a function's optimised code only for its next call,
// runs the first call of a large picture but for its first stretches in that
// code, not in its baseline compiler's all the way.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void ParseStretch(Parser& p, Progress& progress) {
  const uint8_t* const data = p.Data;
  const size_t size = p.Size;
  const LzRules& rules = p.Rules;
  const size_t stop = progress.At + std::min(size - progress.At, StretchLength);
  size_t spanStart = progress.At;
  size_t runEnd = progress.RunEnd;
  Match carried = progress.Carried;
  size_t misses = progress.Misses;
  size_t pendingAt = 0;
  Taken pending;     // a long code found: taken unless a longer one starts within Lookahead
  size_t i = spanStart;
  while (i < size) {
    if (pending.Length != 0 && (i > pendingAt + rules.Lookahead || i - spanStart == SpanLimit)) {
      i = TakeFrom(p, spanStart, pendingAt, pending, stop);
      spanStart = i;
      carried = Match{};
      pending = Taken{};
      if (i >= stop) break;
      continue;
    }
    if (i >= runEnd) runEnd = RunEnd(data, size, i);
    const bool repeats = rules.RunRepeatsPrevious && i > 0 && data[i - 1] == data[i];
    const size_t run = UsableRun(p, i, runEnd, repeats);
    // A run as long as the longest copy is taken without a search; a long
    // copy carried on from the previous position is kept without one, and
    // after many misses in a row only every SkipStride-th position is searched.
    const bool skip = misses >= SkipAfter && (misses - SkipAfter) % SkipStride != 0;
    Match copy;
    if (run >= rules.LongestCopy || skip) {
    } else if (carried.Length >= rules.CarryFrom) {
      copy = carried;
    } else {
      // The carried copy is the one to beat: candidates are turned away sooner.
      copy = LongestCopy(p, i, runEnd, repeats, carried);
    }
    carried = copy.Length > HashedBytes ? Match{copy.Length - 1, copy.Distance} : Match{};
    misses = run < HashedBytes && copy.Length == 0 ? misses + 1 : 0;
    const bool runWins = run >= copy.Length;
    const size_t found = runWins ? run : copy.Length;
    const size_t distance = runWins ? 1 : copy.Distance;
    const size_t commit = distance <= rules.NearDistance ? rules.NearCommitLength : rules.CommitLength;
    if (found >= commit && found > pending.Length) {
      pendingAt = i;
      pending = runWins ? Taken{run, 1} : Taken{copy.Length, copy.Distance};
    }
    p.Span[i - spanStart] = Found{static_cast<uint16_t>(run), static_cast<uint16_t>(copy.Length),
                                  static_cast<uint16_t>(copy.Distance)};
    if (!skip) LinkNext(p, i);
    ++i;
    if (pending.Length == 0 && i - spanStart == SpanLimit) {
      WeighSpan(p, spanStart, i, Taken{});
      spanStart = i;
      if (i >= stop) break;
    }
  }
  if (i >= size) {
    if (pending.Length != 0) TakeFrom(p, spanStart, pendingAt, pending, size);
    else WeighSpan(p, spanStart, size, Taken{});
    spanStart = size;
  }
  progress = Progress{spanStart, runEnd, carried, misses};
}

} // namespace

std::vector<LzCode> ParseFast(const uint8_t* data, size_t size, const LzRules& rules, LzTally* tally) {
  Parser p{data, size, rules, {}, {}, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}};
  p.Head.assign(size_t{1} << HashBits, NoPosition);
  size_t chainSize = 1;
  while (chainSize <= 2 * size_t{rules.Window}) chainSize *= 2;
  p.Chain.assign(chainSize, NoPosition);
  p.ChainMask = chainSize - 1;
  p.LoadEnd = size >= 4 ? size - 3 : 0;
  p.Span.resize(std::min(size, SpanLimit) + rules.TakenReach);
  p.Cost.resize(p.Span.size() + 1);
  p.Choice.resize(p.Span.size());
  p.Stack.resize(p.Span.size());
  p.Codes.reserve(size / 16);
  for (Progress progress; progress.At < size;) {
    ParseStretch(p, progress);
    ReserveCodes(p.Codes, progress.At, size);
  }
  if (tally != nullptr) *tally = p.Tally;
  return std::move(p.Codes);
}
