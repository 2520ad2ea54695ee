// fcview list: the members of a VFS archive, or the frames of an IPQ file, as
// a table or as JSON, each name as text (code page 932 decoded, %XX where a
// byte is no character).
#include <cstdio>
#include <string>
#include <vector>

#include "edits/archives.h"
#include "edits/names.h"
#include "fcview/cli.h"
#include "fcview/commands.h"
#include "fcview/text.h"
#include "ipq_archive/ipq_frames.h"

namespace fcview {

namespace {

// A record field (32 or 64 bits wide by build) for printing.
unsigned long long Wide(uint64_t value) { return value; }

void PrintJson(const edits::ArchiveKind& kind, const std::vector<Member>& members) {
  Print(stdout, "{\"format\": \"%s\", \"members\": [", kind.Format == &IpqFormat ? "ipq" : "vfs");
  for (size_t i = 0; i < members.size(); ++i) {
    const FileInfo& m = members[i].Record;
    Print(stdout, "%s\n  {\"name\": %s, \"position\": %llu, \"stored_size\": %llu, \"size\": %llu, "
                "\"method\": %s}",
                i == 0 ? "" : ",", JsonString(members[i].Text).c_str(), Wide(m.Position), Wide(m.CompressedSize),
                Wide(m.FileSize), JsonString(edits::MethodName(m)).c_str());
  }
  Print(stdout, "%s]}\n", members.empty() ? "" : "\n");
}

void PrintTable(const std::string& file, const edits::ArchiveKind& kind, const std::vector<Member>& members) {
  Print(stdout, "%s: %s, %zu member%s\n", file.c_str(), kind.Name, members.size(),
              members.size() == 1 ? "" : "s");
  Print(stdout, "%10s %10s %10s  %-8s  %s\n", "position", "stored", "size", "method", "name");
  for (const Member& member : members) {
    const FileInfo& m = member.Record;
    Print(stdout, "%10llu %10llu %10llu  %-8s  %s\n", Wide(m.Position), Wide(m.CompressedSize), Wide(m.FileSize),
          edits::MemberText(edits::MethodName(m)).c_str(), member.Text.c_str());
  }
}

} // namespace

int List(const std::vector<std::string>& args) {
  bool json = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 1) return Usage();
  MappedInput input;
  edits::ArchiveKind kind{};
  std::vector<Member> members;
  int status = ExitSuccess;
  if (!LoadArchive(files[0], &input, &kind, &members, &status)) return status;
  if (json) {
    PrintJson(kind, members);
  } else {
    PrintTable(files[0], kind, members);
  }
  std::fflush(stdout);
  return ExitSuccess;
}

} // namespace fcview
