/*
 * Streams the bytes of a VFS plan to a consumer callback in blocks of at most BlockSize. It sends
 * the head first, then each piece in turn. In-memory pieces are sliced directly; file pieces are
 * read through one reused buffer, and each must still have exactly its planned size.
 * FileMatchesPlan reuses the same stream to compare an already written archive with the plan, byte
 * for byte, and requires both to end together.
 */
#include "fcview/plan_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fcview {

namespace {

// One MiB. It bounds the slices of memory pieces and sizes the file buffer, so `take` never gets
// more than BlockSize bytes; FileMatchesPlan relies on this for its compare buffer of the same
// size.
constexpr size_t BlockSize = size_t{1} << 20;

using TakeBlock = std::function<bool(const uint8_t*, size_t)>;

bool TakeInBlocks(const uint8_t* data, size_t size, const TakeBlock& take) {
  for (size_t at = 0; at < size; at += BlockSize) {
    if (!take(data + at, std::min(BlockSize, size - at))) return false;
  }
  return true;
}

// The file's bytes, which must be exactly `size`: a file that grew or shrank
// since the plan was made would shift every member after it.
bool TakeFile(const fs::path& path, uint64_t size, std::vector<uint8_t>* buffer, const TakeBlock& take,
              StreamFailure* failure) {
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) {
    failure->Reason = std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (uint64_t left = size; ok && left > 0;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer->size()));
    const size_t got = std::fread(buffer->data(), 1, want, file);
    if (got != want) {
      failure->Reason = std::ferror(file) != 0 ? "read error" : "became shorter while the archive was written";
      ok = false;
    } else if (!take(buffer->data(), got)) {
      // An empty Reason marks the consumer as the one that stopped, so StreamPlan leaves Source at
      // VfsArchiveBytes.
      failure->Reason.clear();
      std::fclose(file);
      return false;
    }
    left -= got;
  }
  // Reading one byte more, after exactly `size` bytes, is how a file that grew is told apart from
  // one that still has its planned length.
  if (ok && std::fgetc(file) != EOF) {
    failure->Reason = "became longer while the archive was written";
    ok = false;
  }
  std::fclose(file);
  return ok;
}

} // namespace

bool StreamPlan(const VfsPlan& plan, const std::vector<fs::path>& files, const TakeBlock& take,
                StreamFailure* failure) {
  *failure = StreamFailure{};
  if (!TakeInBlocks(plan.Head.data(), plan.Head.size(), take)) return false;
  std::vector<uint8_t> buffer(BlockSize);
  for (const VfsPiece& piece : plan.Pieces) {
    if (piece.Data != nullptr || piece.Size == 0) {
      if (!TakeInBlocks(piece.Data, piece.Size, take)) return false;
      continue;
    }
    if (piece.Source >= files.size()) {
      failure->Reason = "internal error: a piece of the archive has no input";
      return false;
    }
    if (!TakeFile(files[piece.Source], piece.Size, &buffer, take, failure)) {
      // Source is set only for input failures; a refusal by `take` arrives with an empty Reason.
      if (!failure->Reason.empty()) failure->Source = piece.Source;
      return false;
    }
  }
  return true;
}

bool FileMatchesPlan(const fs::path& path, const VfsPlan& plan, const std::vector<fs::path>& files,
                     StreamFailure* failure) {
  std::FILE* written = OpenForReading(path);
  if (written == nullptr) return false;
  std::vector<uint8_t> back(BlockSize);
  const bool same = StreamPlan(plan, files, [&](const uint8_t* data, size_t size) {
    return std::fread(back.data(), 1, size, written) == size && std::memcmp(back.data(), data, size) == 0;
  }, failure);
  // Every block matched, but the written file must also end there; a single trailing byte makes
  // the result false.
  const bool ended = same && std::fgetc(written) == EOF;
  std::fclose(written);
  return ended;
}

} // namespace fcview
