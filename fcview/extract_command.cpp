// fcview extract: all or the named members of a VFS archive (IPQ frames as
// stand-alone IPF files) into a directory, under their names as text. Every
// member is located and every target checked before anything is written; a
// failure removes what this run wrote, directories included.
#include <cstdio>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/result_codes.h"
#include "edits/archives.h"
#include "edits/names.h"
#include "edits/pictures.h"
#include "fcview/cli.h"
#include "fcview/commands.h"
#include "fcview/files.h"
#include "fcview/platform.h"
#include "fcview/progress_bar.h"
#include "fcview/text.h"

namespace fcview {

namespace {

struct ExtractRequest {
  bool Force = false;
  std::string File;                // the archive as given
  std::string Dir;                 // the directory as given
  std::vector<std::string> Wanted; // names or patterns; empty: every member
};

// False for a usage error. An argument after the directory may start with '-': it is a name.
bool ParseExtract(const std::vector<std::string>& args, ExtractRequest* request) {
  std::vector<std::string> positional;
  for (const std::string& arg : args) {
    if (arg == "--force") {
      request->Force = true;
    } else if (arg.size() > 1 && arg[0] == '-' && positional.size() < 2) {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2) return false;
  request->File = positional[0];
  request->Dir = positional[1];
  request->Wanted.assign(positional.begin() + 2, positional.end());
  return true;
}

// A bar on stderr while members are written, only when stderr is a terminal.
struct ProgressBar {
  bool Enabled = false;
  int64_t Total = 0;
  int64_t Before = 0; // bytes of the members already done
  int Shown = -1;

  void Show(int64_t done) {
    if (!Enabled || Total <= 0) return;
    const int percent = static_cast<int>(done * 100 / Total);
    if (percent == Shown) return;
    Shown = percent;
    DrawBar("extracting", percent);
  }
  void Clear() {
    if (!Enabled || Shown < 0) return;
    ClearBar();
  }
  static int32_t FC_STDCALL Report(int32_t done, int32_t /*total*/, intptr_t user) {
    ProgressBar* bar = reinterpret_cast<ProgressBar*>(user);
    bar->Show(bar->Before + done);
    return 0;
  }
};

struct PlannedMember {
  uint64_t Position;
  std::string Name; // as the locator gives it
  fs::path Target;
  std::string Shown; // the target as messages name it
  int32_t Size;
};

// The member located, named as text and its target checked; nothing is written.
int PlanMember(const ExtractRequest& request, const MappedInput& input, const edits::ArchiveKind& kind,
               const Member& listed, const fs::path& dir, const OutputBatch& batch, PlannedMember* member) {
  *member = PlannedMember{listed.Record.Position, "", {}, "", 0};
  const int32_t result = edits::LocateMember(input.Range(), *kind.Format, member->Position, &member->Name, &member->Size);
  if (result != ResultSuccess) return Fail(request.File, "member " + listed.Text + ": " + edits::ResultText(result));
  // The file takes the name as text; escapes keep it unique and free of control characters.
  const std::string text = edits::MemberText(member->Name);
  if (!edits::IsPlainText(text)) {
    return Fail(request.File, "member " + listed.Text + ": refused: \"" + text + "\" is not a plain file name");
  }
  member->Target = dir / PathFromArgument(text);
  member->Shown = OutputName(request.Dir, text);
  std::string reason;
  if (!batch.MayWrite(member->Target, &reason)) return Fail(member->Shown, reason);
  return ExitSuccess;
}

// Every chosen member planned, in the archive's order; the first failure's status.
int PlanMembers(const ExtractRequest& request, const MappedInput& input, const edits::ArchiveKind& kind,
                const std::vector<Member>& members, const std::vector<bool>& chosen, const fs::path& dir,
                const OutputBatch& batch, std::vector<PlannedMember>* plan) {
  for (size_t i = 0; i < members.size(); ++i) {
    if (!chosen[i]) continue;
    plan->emplace_back();
    const int status = PlanMember(request, input, kind, members[i], dir, batch, &plan->back());
    if (status != ExitSuccess) return status;
  }
  return ExitSuccess;
}

// The directory and the parents of it that do not exist yet, outermost first.
std::vector<fs::path> MissingDirectories(const fs::path& dir) {
  std::error_code error;
  std::vector<fs::path> missing;
  for (fs::path level = dir; !level.empty() && !fs::exists(level, error); level = level.parent_path()) {
    missing.insert(missing.begin(), level);
    if (level == level.parent_path()) break;
  }
  return missing;
}

// Removes the directories this run created (innermost first) while they are empty.
void RemoveCreatedDirectories(const std::vector<fs::path>& created) {
  std::error_code error;
  for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, error);
}

// Every planned member produced into its temporary file, then all given their
// names; the bar counts the bytes done.
int WriteMembers(const ExtractRequest& request, const MappedInput& input, const edits::ArchiveKind& kind,
                 const std::vector<PlannedMember>& plan, OutputBatch* batch, ProgressBar* bar) {
  bar->Enabled = StderrIsTerminal();
  for (const PlannedMember& member : plan) bar->Total += member.Size;
  const Progress progress{ProgressBar::Report, reinterpret_cast<intptr_t>(bar)};
  std::string reason;
  for (const PlannedMember& member : plan) {
    edits::MemberOutput output;
    const int32_t result = edits::ProduceMember(input.Range(), *kind.Format, member.Position, progress, &output);
    if (result != ResultSuccess) {
      bar->Clear();
      return Fail(request.File, "member " + edits::MemberText(member.Name) + ": " + edits::ResultText(result));
    }
    if (!batch->Stage(member.Target, output.Bytes.data(), output.Bytes.size(), &reason)) {
      bar->Clear();
      return Fail(member.Shown, reason);
    }
    bar->Before += member.Size;
    bar->Show(bar->Before);
  }
  if (batch->Commit(&reason)) return ExitSuccess;
  bar->Clear();
  return Fail(request.Dir, reason);
}

} // namespace

int Extract(const std::vector<std::string>& args) {
  ExtractRequest request;
  if (!ParseExtract(args, &request)) return Usage();
  MappedInput input;
  edits::ArchiveKind kind{};
  std::vector<Member> members;
  int status = ExitSuccess;
  if (!LoadArchive(request.File, &input, &kind, &members, &status)) return status;
  // The members asked for, each once, in the archive's order.
  std::vector<bool> chosen;
  std::string unmatched;
  if (!SelectMembers(members, request.Wanted, &chosen, &unmatched)) {
    return Fail(request.File, "no member named " + unmatched);
  }
  const fs::path dir = PathFromArgument(request.Dir);
  std::error_code error;
  if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return Fail(request.Dir, "is not a directory");
  OutputBatch batch(request.Force);
  std::vector<PlannedMember> plan;
  status = PlanMembers(request, input, kind, members, chosen, dir, batch, &plan);
  if (status != ExitSuccess) return status;

  const std::vector<fs::path> created = MissingDirectories(dir);
  fs::create_directories(dir, error);
  if (error) {
    RemoveCreatedDirectories(created);
    return Fail(request.Dir, "cannot be created: " + error.message());
  }
  ProgressBar bar;
  status = WriteMembers(request, input, kind, plan, &batch, &bar);
  if (status != ExitSuccess) {
    // Temporary files first, then the directories they were in.
    batch.Abandon();
    RemoveCreatedDirectories(created);
    return status;
  }
  bar.Clear();
  Print(stdout, "extracted %zu member%s of %s into %s\n", plan.size(), plan.size() == 1 ? "" : "s",
        request.File.c_str(), request.Dir.c_str());
  std::fflush(stdout);
  return ExitSuccess;
}

} // namespace fcview
