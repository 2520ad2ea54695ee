// MCG's LZSS packing: groups of eight items under a flags byte (bit 0 first),
// literals and references of 3 to 18 bytes into a 4096-byte ring whose write
// index starts at 4078 and whose bytes start as zero. Items are chosen by the
// cheapest path in bits (a literal costs 9, a reference 17), over the whole
// data at the smallest level, between the 18-byte references taken as found
// at the default one.
#pragma once
#include "writers/encode_level.h"
#include "writers/picture_writer.h"

// `trueColour`: the rows are 24-bit pixels, which the default level packs
// with rules of their own (the smallest level's bytes do not depend on it).
Bytes EncodeMcgLzss(const Bytes& unpacked, EncodeLevel level = EncodeLevel::Default, bool trueColour = false);
