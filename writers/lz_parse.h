// The fast search both pixel encoders share: a hash of the next three bytes
// into chains of recent positions, walked a bounded number of steps; runs of
// one value found by scanning; a run or copy at least CommitLength long taken
// as soon as it is found; between those, the cheapest path over each
// position's longest run and copy, every code's cost known. Time grows with
// the pixels, not with the window or the length of a run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct LzRules {
  uint32_t Window = 0;         // farthest distance a copy may reach
  uint32_t LongestCopy = 0;
  uint32_t LongestRun = 0;     // a run is a code repeating one value (distance 1)
  uint32_t ShortestCode = 1;   // no run or copy below this length
  uint32_t OverlapFrom = 0;    // a copy from fewer bytes back may not outrun its distance
  bool RunRepeatsPrevious = false; // a run repeats the byte before it (else it names its value)
  bool ZeroBefore = false;     // the byte before the first counts as a zero to repeat
  uint32_t CodeCost = 0;       // of a run or copy, in the encoder's unit
  uint8_t LiteralCost[256] = {};
  uint32_t CommitLength = 0;   // runs and copies this long are taken without weighing
  uint32_t NearDistance = 0;   // runs and copies from this close (a pixel back)...
  uint32_t NearCommitLength = UINT32_MAX; // ...are taken without weighing from this long
  uint32_t NearFollowLength = UINT32_MAX; // ...and follow a code taken at their distance from this long
                                          // (below CommitLength: where no copy from elsewhere runs past them)
  uint32_t PixelBytes = 0;     // a pixel's bytes: its repeats followed past the literals where a channel steps (0: none)
  uint32_t NearTail = 0;       // of codes from that close, only the last this many positions are sources (0: all)
  uint32_t TakenReach = 0;     // positions of a taken code that codes before it may reach into
  uint32_t Lookahead = 0;      // positions after a code to be taken searched for a longer one
  uint32_t ChainSteps = 0;
  uint32_t CarryFrom = UINT32_MAX; // a copy this long found at one position serves the next without a search
};

// One code of the parse: literals (Distance 0, one for each of Length bytes),
// a run (Distance 1; longer than the rules' longest, that many runs of the
// longest one after another) or a copy.
struct LzCode {
  uint32_t Length;
  uint32_t Distance;
};

// The runs (a long run's each) and copies among the codes, and the bytes
// they stand for: with the size, what an encoder needs to size its output
// without a pass over the codes (as WebAssembly, a tenth of a true-colour
// picture's time).
struct LzTally {
  size_t Codes = 0;
  size_t Bytes = 0;
};

std::vector<LzCode> ParseFast(const uint8_t* data, size_t size, const LzRules& rules, LzTally* tally = nullptr);
