/*
 * Gives the commands their shared steps: usage and failure lines with their exit codes, mapping an
 * input, listing an archive's members with their names as text, choosing members by pattern, and
 * parsing counts. LoadArchive is the usual entry point. It maps the file with Load, recognises the
 * archive, lists its records, and keeps each member's raw bytes beside its text. Later steps can
 * then show and match the text and still pass the bytes on.
 */
#include "fcview/cli.h"

#include "archive/path_text.h"
#include "common/result_codes.h"
#include "edits/names.h"
#include "edits/pictures.h"
#include "fcview/text.h"

namespace fcview {

namespace {

const char* const UsageLine =
    "usage: fcview info FILE... | convert [--mode N | --all-frames] [--force] FILE OUT.png"
    " | convert [--all] [--jobs N] [--force] ARCHIVE OUTDIR/ [NAME...] | list [--json] ARCHIVE"
    " | extract [--force] ARCHIVE DIR [NAME...] | encode [--smallest] [--force] IN.png... OUT.ipf|.ipq|.mcg"
    " | pack [--force] DIR|FILE... OUT.vfs | replace [--force] ARCHIVE OUT.vfs|.ipq NAME=FILE...";

} // namespace

int Usage() {
  Print(stderr, "%s\n", UsageLine);
  return ExitUsage;
}

int Fail(const std::string& file, const std::string& reason) {
  Print(stderr, "fcview: %s: %s\n", file.c_str(), reason.c_str());
  return ExitFailure;
}

bool Load(const std::string& argument, MappedInput* input, std::string* reason) {
  if (!MapWholeFile(PathFromArgument(argument), &input->File, reason)) return false;
  // An empty file is refused here, so no format routine is ever handed zero bytes.
  if (input->File.Size == 0) {
    *reason = "empty file";
    return false;
  }
  return true;
}

bool LoadArchive(const std::string& file, MappedInput* input, edits::ArchiveKind* kind, std::vector<Member>* members,
                 int* status) {
  std::string reason;
  if (!Load(file, input, &reason)) {
    *status = Fail(file, reason);
    return false;
  }
  // DetectArchive fills kind, whose Format is the one the members are listed with.
  if (!edits::DetectArchive(input->Range(), kind)) {
    *status = Fail(file, "not a VFS archive or IPQ file");
    return false;
  }
  std::vector<FileInfo> records;
  const int32_t result = edits::ListMembers(input->Range(), *kind->Format, &records);
  if (result != ResultSuccess) {
    *status = Fail(file, edits::ResultText(result));
    return false;
  }
  members->clear();
  for (const FileInfo& record : records) {
    const std::string name = edits::MemberName(record);
    // Name keeps the listed bytes; Text is what is printed and matched against patterns.
    members->push_back(Member{record, name, edits::MemberText(name)});
  }
  return true;
}

bool SelectMembers(const std::vector<Member>& members, const std::vector<std::string>& patterns,
                   std::vector<bool>* chosen, std::string* unmatched) {
  // With no patterns every member starts chosen. Otherwise none does and each pattern adds its
  // matches, so a member matched by two patterns is still chosen once.
  chosen->assign(members.size(), patterns.empty());
  for (const std::string& pattern : patterns) {
    bool found = false;
    for (size_t i = 0; i < members.size(); ++i) {
      // Every pattern is tried against every member's text, so one pattern may choose many
      // members.
      if (edits::NameMatches(pattern, members[i].Text)) (*chosen)[i] = found = true;
    }
    if (!found) {
      *unmatched = pattern;
      return false;
    }
  }
  return true;
}

std::string PictureFailure(int32_t result) {
  return result == ResultNotOurFormat ? "not an IPF, IPQ or MCG picture" : edits::ResultText(result);
}

std::string OutputName(const std::string& dir, const std::string& name) {
  // An empty dir counts as ending in a separator, so it gives just "NAME". "out" gives "out/NAME",
  // and "out\" gives "out\NAME".
  const char last = dir.empty() ? '/' : dir.back();
  return dir + (last == '/' || last == '\\' ? "" : "/") + name;
}

bool ParseCount(const std::string& text, unsigned* count) {
  // At most four digits, so the value stays below 10000 and cannot overflow; signs, spaces and "0"
  // are refused.
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0) return false;
  *count = value;
  return true;
}

} // namespace fcview
