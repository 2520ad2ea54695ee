// The bytes of a VFS plan, block by block, in order. Pieces in memory are
// handed on as they lie; pieces of input files are read one file at a time
// (opened, read, closed), so that packing 65535 files holds one of them open
// and none mapped, and an archive of any size passes through one buffer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fcview/platform.h"
#include "writers/vfs_writer.h"

namespace fcview {

// Why streaming stopped: an input (by its index in `files`) that cannot be
// read or no longer has its planned size, or (Source VfsArchiveBytes) the
// consumer of the blocks.
struct StreamFailure {
  size_t Source = VfsArchiveBytes;
  std::string Reason;
};

// Hands every block of the plan to `take` (the head first): pieces without
// Data come from files[piece.Source]. False, with the failure, when an input
// fails or `take` returns false.
bool StreamPlan(const VfsPlan& plan, const std::vector<fs::path>& files,
                const std::function<bool(const uint8_t*, size_t)>& take, StreamFailure* failure);

// True when the file at `path` holds exactly the plan's bytes (the inputs read
// again one at a time). False with the failure of an input, if one failed.
bool FileMatchesPlan(const fs::path& path, const VfsPlan& plan, const std::vector<fs::path>& files,
                     StreamFailure* failure);

} // namespace fcview
