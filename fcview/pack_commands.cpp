/*
 * Implements the encode, pack and replace commands, which all write their results through an
 * OutputBatch: check the target, stage the result, read the temporary back and compare it with
 * what was meant, and only then commit. Encode and IPQ frame replacement build the whole file in
 * memory from decoded PNG pictures. Pack and VFS member replacement make a plan from input sizes
 * alone (InputSize), and WriteArchive streams each input into the temporary, verifies it and
 * renames it. An input may also be the output under --force, so any mapped input is let go before
 * the rename.
 */
#include "fcview/pack_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include "edits/encode.h"
#include "edits/frame_replace.h"
#include "edits/names.h"
#include "edits/vfs_pack.h"
#include "fcview/cli.h"
#include "fcview/files.h"
#include "fcview/plan_stream.h"
#include "fcview/png_reader.h"
#include "fcview/text.h"
#include "ipq_archive/ipq_frames.h"
#include "vfs_archive/vfs_format.h"

namespace fcview {

namespace {

// Options (--force only) and the positional arguments.
bool SplitArguments(const std::vector<std::string>& args, bool* force, std::vector<std::string>* positional) {
  *force = false;
  // A lone "-" is not taken as an option, because only arguments longer than one character that
  // start with '-' are refused.
  for (const std::string& arg : args) {
    if (arg == "--force") {
      *force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return false;
    } else {
      positional->push_back(arg);
    }
  }
  return true;
}

// Options, then one input or more, then the output: false when they are not all there.
bool SplitInputsAndOutput(const std::vector<std::string>& args, bool* force, std::vector<std::string>* inputs,
                          std::string* out) {
  // At least two positional arguments are needed; the last one is the output and the rest are
  // inputs.
  if (!SplitArguments(args, force, inputs) || inputs->size() < 2) return false;
  *out = inputs->back();
  inputs->pop_back();
  return true;
}

// Writes the plan to a temporary file, reading the inputs (by the plan's
// Source numbers) one at a time, reads it back against them, and only then
// gives it its name.
int WriteArchive(const VfsPlan& plan, const std::vector<std::string>& inputs, const std::string& out, bool force,
                 size_t members, const std::function<void()>& beforeRename) {
  OutputBatch batch(force);
  std::string reason;
  const fs::path target = PathFromArgument(out);
  // The target is checked before any input is read, so a refused output costs nothing.
  if (!batch.MayWrite(target, &reason)) return Fail(out, reason);
  std::vector<fs::path> files;
  for (const std::string& input : inputs) files.push_back(PathFromArgument(input));
  StreamFailure failure;
  // failure.Source is an index into inputs, which is in the same order as files.
  const auto inputFailed = [&]() {
    return Fail(inputs[failure.Source], failure.Reason + "; nothing was kept");
  };
  const bool staged = batch.Stage(target, [&](std::FILE* file, std::string* why) {
    // A short write makes put return false, and StreamPlan reports that through failure.
    const auto put = [file](const uint8_t* data, size_t size) { return std::fwrite(data, 1, size, file) == size; };
    if (StreamPlan(plan, files, put, &failure)) return true;
    *why = failure.Reason.empty() ? "write error" : failure.Reason;
    return false;
  }, &reason);
  // A failure whose Source falls within the inputs' range is blamed on that input; any other
  // failure is blamed on the output.
  if (!staged) return failure.Source < inputs.size() ? inputFailed() : Fail(out, reason);
  std::vector<FileInfo> listed;
  // The temporary is read back against the plan and the same input files before it may take its
  // name.
  if (!FileMatchesPlan(batch.LastTemporary(), plan, files, &failure)) {
    if (failure.Source < inputs.size()) return inputFailed();
    return Fail(out, "the archive written does not read back as planned; nothing was kept");
  }
  // The file's head is the plan's: its directory must list every member.
  if (edits::ListMembers(InputRange{plan.Head.data(), plan.Head.size()}, VfsFormat, &listed) != 0 || listed.size() != members) {
    return Fail(out, "the archive written does not read back as planned; nothing was kept");
  }
  // The hook runs only after every check has passed and just before the rename; Replace uses it to
  // unmap the archive.
  beforeRename();
  if (!batch.Commit(&reason)) return Fail(out, reason);
  return ExitSuccess;
}

// The size of an input file, without reading or mapping it: the plan is made
// from sizes, and each file is read only while the archive is written. A
// size the 32-bit fields cannot take stays too large for the planner.
bool InputSize(const std::string& file, size_t* size, std::string* reason) {
  const fs::path path = PathFromArgument(file);
  std::error_code error;
  if (fs::is_directory(path, error)) {
    *reason = "is a directory";
    return false;
  }
  // A failure to find the size, such as a missing file, reaches the user through the error code's
  // message.
  const uintmax_t bytes = fs::file_size(path, error);
  if (error) {
    *reason = error.message();
    return false;
  }
  // Opened once now, so that an unreadable input is refused before anything is written.
  std::FILE* opened = OpenForReading(path);
  if (opened == nullptr) {
    *reason = std::strerror(errno);
    return false;
  }
  std::fclose(opened);
  *size = static_cast<size_t>(std::min<uintmax_t>(bytes, SIZE_MAX));
  return true;
}

} // namespace

int Encode(const std::vector<std::string>& args) {
  bool force = false;
  std::vector<std::string> files;
  std::string out;
  // --smallest: the deeper, slower search of the pixel encoders.
  std::vector<std::string> rest;
  // --smallest is taken out first, because SplitArguments refuses any other dash argument; it may
  // appear anywhere in the arguments.
  EncodeLevel level = EncodeLevel::Default;
  for (const std::string& arg : args) {
    if (arg == "--smallest") level = EncodeLevel::Smallest;
    else rest.push_back(arg);
  }
  if (!SplitInputsAndOutput(rest, &force, &files, &out)) return Usage();
  edits::EncodedKind kind;
  if (!edits::EncodedKindOf(out, &kind)) return Fail(out, "the output must be named .ipf, .ipq or .mcg");
  // Only an IPQ file takes several PNG files, one per frame.
  if (kind != edits::EncodedKind::Ipq && files.size() != 1) return Fail(out, "an IPF or MCG picture is made from one PNG file");

  // Every picture is decoded and held in memory before any encoding starts.
  std::vector<edits::PngPicture> pictures(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    std::vector<uint8_t> png;
    std::string reason;
    if (!ReadWholeFile(PathFromArgument(files[i]), &png, &reason) ||
        !ReadPng(png.data(), png.size(), &pictures[i], &reason)) {
      return Fail(files[i], reason);
    }
  }
  OutputBatch batch(force);
  std::string reason;
  const fs::path target = PathFromArgument(out);
  if (!batch.MayWrite(target, &reason)) return Fail(out, reason);
  std::vector<uint8_t> file;
  if (!edits::EncodePictures(kind, pictures, &file, &reason, level)) {
    // With a single input, an encoding failure is blamed on that PNG file; with several, it is
    // blamed on the output.
    return Fail(files.size() == 1 ? files[0] : out, reason);
  }
  if (!batch.Stage(target, file.data(), file.size(), &reason)) return Fail(out, reason);
  std::vector<uint8_t> back;
  // The bytes are read back from the temporary and checked against the source pictures, not
  // against the encoded buffer.
  if (!ReadWholeFile(batch.LastTemporary(), &back, &reason) ||
      !edits::VerifyEncoded(kind, back.data(), back.size(), pictures, &reason)) {
    return Fail(out, reason + "; nothing was kept");
  }
  if (!batch.Commit(&reason)) return Fail(out, reason);
  // The reported size is that of the first picture.
  const edits::RgbImage& first = pictures[0].Image;
  Print(stdout, "wrote %s (%d x %d%s, %zu bytes)\n", out.c_str(), first.Width, first.Height,
        pictures.size() > 1 ? Format(", %zu frames", pictures.size()).c_str() : "", file.size());
  return ExitSuccess;
}

int Pack(const std::vector<std::string>& args) {
  bool force = false;
  std::vector<std::string> files;
  std::string out;
  if (!SplitInputsAndOutput(args, &force, &files, &out)) return Usage();

  // A directory alone stands for its files, in name order.
  std::error_code error;
  // Only a directory named alone is expanded; a directory among several inputs is refused below.
  if (files.size() == 1 && fs::is_directory(PathFromArgument(files[0]), error)) {
    const std::string dir = files[0];
    files.clear();
    std::vector<std::string> names;
    // The iterator reports failure through the error code, which is checked after the loop.
    for (const fs::directory_entry& entry : fs::directory_iterator(PathFromArgument(dir), error)) {
      names.push_back(PathText(entry.path().filename()));
    }
    if (error) return Fail(dir, "cannot be read: " + error.message());
    // Names are sorted by plain string comparison, so the member order does not depend on the
    // order the directory lists them.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) files.push_back(OutputName(dir, name));
  }
  std::vector<edits::PackMember> members;
  for (const std::string& file : files) {
    const fs::path path = PathFromArgument(file);
    if (fs::is_directory(path, error)) return Fail(file, "is a directory; a VFS archive holds no directories");
    std::string reason, name;
    // MemberBytes turns the file name into the member's stored name and may refuse it.
    if (!edits::MemberBytes(PathText(path.filename()), &name, &reason)) return Fail(file, "its name " + reason);
    size_t size = 0;
    if (!InputSize(file, &size, &reason)) return Fail(file, reason);
    // The Source index is members.size() before the push, so it is the file's index in files.
    members.push_back(edits::PackMember{name, VfsPiece{nullptr, size, members.size()}});
  }
  VfsPlan plan;
  std::string reason;
  if (!edits::PlanPack(members, &plan, &reason)) return Fail(out, "refused: " + reason);
  // Pack maps no input, so nothing has to be let go before the rename.
  const int status = WriteArchive(plan, files, out, force, members.size(), [] {});
  if (status != ExitSuccess) return status;
  Print(stdout, "packed %zu member%s into %s\n", members.size(), members.size() == 1 ? "" : "s", out.c_str());
  return ExitSuccess;
}

namespace {

// NAME=FILE pairs: each NAME one member (no wildcard), each member once.
struct ReplacedMember {
  // Index into the member list, which is also the frame index for an IPQ file.
  size_t Entry;
  std::string Source;
};

bool MatchPairs(const std::string& file, const std::vector<Member>& members, const std::vector<std::string>& pairs,
                std::vector<ReplacedMember>* matched, int* status) {
  for (const std::string& pair : pairs) {
    const size_t equals = pair.find('=');
    // A pair with no '=', an empty name or an empty file name (for example "A.BMP=") is a usage
    // error.
    if (equals == std::string::npos || equals == 0 || equals + 1 == pair.size()) {
      *status = Usage();
      return false;
    }
    const std::string name = pair.substr(0, equals);
    std::vector<size_t> found;
    for (size_t i = 0; i < members.size(); ++i) {
      // A name with a wildcard matches nothing, so it is refused as "no member named".
      if (!edits::HasWildcard(name) && edits::NameMatches(name, members[i].Text)) found.push_back(i);
    }
    // already reads found[0], and any_of calls it only in the third branch, where found holds
    // exactly one entry.
    const auto already = [&](const ReplacedMember& earlier) { return earlier.Entry == found[0]; };
    std::string refusal;
    if (found.empty()) refusal = "no member named " + name;
    else if (found.size() > 1) refusal = "more than one member is named " + name;
    else if (std::any_of(matched->begin(), matched->end(), already)) refusal = "member " + members[found[0]].Text + " is replaced twice";
    if (!refusal.empty()) {
      *status = Fail(file, refusal);
      return false;
    }
    // The file name is everything after the first '=', so it may itself contain '='.
    matched->push_back(ReplacedMember{found[0], pair.substr(equals + 1)});
  }
  return true;
}

// An IPQ file's frames (its members #00001.IPF on) given new pictures, one
// after the other, every other frame kept as it was.
int ReplaceFrames(const std::string& file, MappedInput* ipq, const std::vector<ReplacedMember>& matched,
                  size_t frames, const std::string& out, bool force) {
  // The bytes are copied before the mapping is let go, and every edit works on this copy.
  std::vector<uint8_t> bytes(ipq->File.Data, ipq->File.Data + ipq->File.Size);
  // The file may be its own output (with --force): it is let go at once.
  UnmapWholeFile(&ipq->File);
  for (const ReplacedMember& m : matched) {
    std::vector<uint8_t> png, next;
    edits::PngPicture picture;
    std::string reason;
    edits::FrameFault fault;
    if (!ReadWholeFile(PathFromArgument(m.Source), &png, &reason) || !ReadPng(png.data(), png.size(), &picture, &reason)) {
      return Fail(m.Source, reason);
    }
    // The member index is used directly as the frame index.
    const int32_t index = static_cast<int32_t>(m.Entry);
    if (!edits::ReplaceIpqFrame(InputRange{bytes.data(), bytes.size()}, index, picture, &next, &reason, &fault)) {
      return Fail(fault == edits::FrameFault::Picture ? m.Source : file, reason);
    }
    // Each replacement works on the result of the previous one, in the order the pairs were given.
    bytes.swap(next);
  }
  OutputBatch batch(force);
  std::string reason;
  const fs::path target = PathFromArgument(out);
  if (!batch.MayWrite(target, &reason)) return Fail(out, reason);
  if (!batch.Stage(target, bytes.data(), bytes.size(), &reason)) return Fail(out, reason);
  std::vector<uint8_t> back;
  // The whole file read back must equal the bytes made, byte for byte.
  if (!ReadWholeFile(batch.LastTemporary(), &back, &reason) || back != bytes) {
    return Fail(out, "the file written does not read back as made; nothing was kept");
  }
  if (!batch.Commit(&reason)) return Fail(out, reason);
  Print(stdout, "wrote %s: %zu frame%s, %zu replaced\n", out.c_str(), frames, frames == 1 ? "" : "s", matched.size());
  return ExitSuccess;
}

} // namespace

int Replace(const std::vector<std::string>& args) {
  bool force = false;
  std::vector<std::string> positional;
  // At least three positional arguments are needed: the file, the output and one NAME=FILE pair.
  if (!SplitArguments(args, &force, &positional) || positional.size() < 3) return Usage();
  const std::string& file = positional[0];
  const std::string& out = positional[1];

  MappedInput archive;
  edits::ArchiveKind kind{};
  std::vector<Member> members;
  int status = ExitSuccess;
  if (!LoadArchive(file, &archive, &kind, &members, &status)) return status;
  std::vector<ReplacedMember> matched;
  if (!MatchPairs(file, members, {positional.begin() + 2, positional.end()}, &matched, &status)) return status;
  // IPQ frames are replaced in memory; only a VFS archive goes on to the streamed plan below.
  if (kind.Format == &IpqFormat) return ReplaceFrames(file, &archive, matched, members.size(), out, force);
  if (kind.Format != &VfsFormat) return Fail(file, "not a VFS archive or IPQ file");

  std::vector<std::string> sources;
  std::vector<edits::Replacement> replacements;
  for (const ReplacedMember& m : matched) {
    std::string reason;
    size_t size = 0;
    // Each source is sized and opened once now; its index in sources becomes the plan's Source
    // number.
    if (!InputSize(m.Source, &size, &reason)) return Fail(m.Source, reason);
    replacements.push_back(edits::Replacement{m.Entry, VfsPiece{nullptr, size, sources.size()}});
    sources.push_back(m.Source);
  }
  VfsPlan plan;
  std::string reason;
  // The plan is built while the archive is still mapped, since it reads the archive's existing
  // members from that range.
  if (!edits::PlanReplace(archive.Range(), replacements, &plan, &reason)) return Fail(file, reason);
  // The archive may be its own output (with --force): it is let go before the rename.
  status = WriteArchive(plan, sources, out, force, members.size(), [&archive] { UnmapWholeFile(&archive.File); });
  if (status != ExitSuccess) return status;
  Print(stdout, "wrote %s: %zu member%s, %zu replaced\n", out.c_str(), members.size(), members.size() == 1 ? "" : "s",
        replacements.size());
  return ExitSuccess;
}

} // namespace fcview
