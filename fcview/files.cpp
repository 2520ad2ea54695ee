/*
 * Reads files whole into memory, and writes outputs through a batch that stages each one in a
 * temporary file beside its target and renames them into place only on Commit. Stage checks the
 * target with MayWrite, creates an exclusive temporary, lets a writer fill it and records it in
 * Staged. Commit renames in staging order and records in Created each target that did not exist
 * before. When a rename fails, every target listed in Created is removed. Discard, which the
 * destructor also runs, deletes whatever temporaries are still listed, so a caller may read a
 * temporary back (LastTemporary) only between Stage and Commit.
 */
#include "fcview/files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace fcview {

bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>* bytes, std::string* reason) {
  std::error_code error;
  // The error code keeps is_directory from throwing; on an error it answers false, and the open
  // below then reports the real cause.
  if (fs::is_directory(path, error)) {
    *reason = "is a directory";
    return false;
  }
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  bytes->clear();
  // fread returns 0 both at end of file and on an error, so the loop alone cannot tell them apart;
  // ferror below decides which it was.
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + n);
  // The error flag is read before fclose, because the stream cannot be queried once it is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *reason = "read error";
    return false;
  }
  return true;
}

OutputBatch::~OutputBatch() { Discard(); }

void OutputBatch::Discard() {
  std::error_code error;
  // Removal errors go into the error code and are ignored, so the destructor never throws; every
  // temporary still listed is attempted.
  for (const StagedFile& file : Staged) fs::remove(file.Temporary, error);
  Staged.clear();
}

bool OutputBatch::MayWrite(const fs::path& target, std::string* reason) const {
  std::error_code error;
  // symlink_status judges a link at the target itself, not what it points to, so a dangling link
  // still counts as existing.
  const fs::file_status status = fs::symlink_status(target, error);
  if (!fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    *reason = "is a directory";
    return false;
  }
  // A target this batch created or has already staged may be written again without --force.
  for (const fs::path& created : Created) {
    if (created == target) return true;
  }
  for (const StagedFile& staged : Staged) {
    if (staged.Target == target) return true; // named twice: the later output wins
  }
  if (!Force) {
    *reason = "exists (use --force to replace it)";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    *reason = "is not a regular file";
    return false;
  }
  // Only the owner's write bit is consulted; group and other bits do not matter here.
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
    *reason = "is read-only";
    return false;
  }
  return true;
}

bool OutputBatch::Stage(const fs::path& target, const uint8_t* data, size_t size, std::string* reason) {
  return Stage(target, std::vector<Piece>{Piece{data, size}}, reason);
}

bool OutputBatch::Stage(const fs::path& target, const std::vector<Piece>& pieces, std::string* reason) {
  return Stage(target, [&pieces](std::FILE* file, std::string* why) {
    for (const Piece& piece : pieces) {
      if (piece.Size != 0 && std::fwrite(piece.Data, 1, piece.Size, file) != piece.Size) {
        *why = "write error";
        return false;
      }
    }
    return true;
  }, reason);
}

bool OutputBatch::Stage(const fs::path& target, const Writer& write, std::string* reason) {
  if (!MayWrite(target, reason)) return false;
  std::error_code error;
  // Whether the target existed is taken before the temporary is created; it becomes Replace, which
  // lets Commit rename over the target.
  const bool exists = fs::exists(fs::symlink_status(target, error));
  // A bare name such as out.vfs has an empty parent, so the temporary goes in ".".
  const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::path temporary;
  std::FILE* file = nullptr;
  // Up to 1000 names are tried: with process id 4321 the first is .fcview-4321-0.part and the next
  // .fcview-4321-1.part, each taken only if it already exists; any error other than EEXIST stops
  // the search at once.
  for (unsigned attempt = 0; attempt < 1000 && file == nullptr; ++attempt) {
    temporary = directory / (".fcview-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + ".part");
    file = CreateExclusive(temporary);
    if (file == nullptr && errno != EEXIST) break;
  }
  if (file == nullptr) {
    *reason = std::string("cannot create a file in its directory: ") + std::strerror(errno);
    return false;
  }
  // The file is recorded before the writer runs, so a failed write still leaves a temporary that
  // Discard removes.
  Staged.push_back(StagedFile{target, temporary, exists});
  const bool written = write(file, reason);
  // fclose flushes buffered data and can fail there; "write error" is set only when the writer
  // itself succeeded, so the writer's own reason is kept otherwise.
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) *reason = "write error";
  return written && closed;
}

bool OutputBatch::Commit(std::string* reason) {
  size_t done = 0;
  bool ok = true;
  // done counts the files renamed; after a break it is the index of the one that failed.
  for (; done < Staged.size(); ++done) {
    const StagedFile& file = Staged[done];
    bool ownTarget = false;
    // A target that an earlier Commit of this batch created is renamed over even though it was not
    // marked Replace.
    for (const fs::path& created : Created) ownTarget = ownTarget || created == file.Target;
    // A target that did not exist when staged must still not exist now.
    const bool renamed = (file.Replace || ownTarget) ? RenameReplace(file.Temporary, file.Target)
                                                     : RenameNoReplace(file.Temporary, file.Target);
    if (!renamed) {
      std::error_code error;
      // A no-replace rename that fails because the target now exists is told apart from other
      // rename failures, and that file is left untouched.
      const bool appeared = !file.Replace && !ownTarget && fs::exists(fs::symlink_status(file.Target, error));
      *reason = file.Target.u8string() + ": " +
                (appeared ? std::string("appeared meanwhile; left as it is") : std::string("cannot be renamed into place"));
      ok = false;
      break;
    }
    // Only targets that did not exist before are recorded, so the rollback below never deletes a
    // file that was there before this batch.
    if (!file.Replace && !ownTarget) Created.push_back(file.Target);
  }
  if (!ok) {
    std::error_code error;
    // Every target in Created is removed, including those from earlier Commits of this batch;
    // targets this batch replaced keep their new contents.
    for (const fs::path& created : Created) fs::remove(created, error);
    Created.clear();
  }
  // Renamed files have no temporary left; the rest are removed.
  Staged.erase(Staged.begin(), Staged.begin() + static_cast<std::ptrdiff_t>(done));
  Discard();
  return ok;
}

} // namespace fcview
