// How hard the pixel encoders look for the shortest stream. Both levels give
// the same bytes on every platform for the same pixels.
#pragma once

enum class EncodeLevel {
  // Bounded hash chains, long runs and copies taken as found, the cheapest
  // path between them: time in proportion to the pixels.
  Default,
  // The cheapest path through the whole picture over a deeper search: slower,
  // and never a longer stream than the default's search gave before it.
  Smallest,
};
