// How hard the pixel encoders look for the shortest stream. Both levels give
// the same bytes on every platform for the same pixels.
#pragma once

enum class EncodeLevel {
  // Bounded hash chains, runs found by scanning, long runs and copies taken
  // as found and the cheapest path between them: time in proportion to the
  // pixels. What encode, replace, Pillow and the page use unless told.
  Default,
  // The cheapest path through the whole picture over a search at every
  // position: many times slower; the bytes these encoders always gave before
  // the default level existed (the samples are made with it).
  Smallest,
};
