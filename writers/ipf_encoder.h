// The IPF/IPQ pixel code: runs, copies of earlier bytes, one-byte literals
// where the value allows, and the end code. The codes are chosen by the
// cheapest path (every code's cost is known in bytes): through the whole
// picture at the smallest level, between the long runs and copies taken as
// found at the default one.
#pragma once
#include "writers/encode_level.h"
#include "writers/picture_writer.h"

Bytes EncodeIpfCodes(const Bytes& pixels, EncodeLevel level = EncodeLevel::Default);
