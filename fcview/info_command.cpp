// fcview info: the kind, size, depth and frames of each picture named; a file
// that is no picture is reported and the rest are still described.
#include <cstdio>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "edits/pictures.h"
#include "fcview/cli.h"
#include "fcview/commands.h"
#include "fcview/text.h"

namespace fcview {

namespace {

// The frames line shows summary.Frames, while the per-frame lines come from FrameSizes; the two
// are printed independently.
void PrintSummary(const std::string& file, const edits::PictureSummary& summary) {
  Print(stdout, "%s: %s\n", file.c_str(), edits::KindName(summary.Kind));
  Print(stdout, "  size: %d x %d%s\n", summary.Info.Width, summary.Info.Height,
              summary.Kind == IpqPicture ? " (all frames connected)" : "");
  Print(stdout, "  depth: %d bits\n", summary.Info.ColorDepth);
  Print(stdout, "  frames: %d\n", summary.Frames);
  for (size_t i = 0; i < summary.FrameSizes.size(); ++i) {
    Print(stdout, "  frame %zu: %d x %d\n", i + 1, summary.FrameSizes[i].Width, summary.FrameSizes[i].Height);
  }
}

} // namespace

int Info(const std::vector<std::string>& args) {
  // With no file named there is nothing to describe, so the usage text is shown.
  if (args.empty()) return Usage();
  int status = ExitSuccess;
  bool first = true;
  for (const std::string& file : args) {
    MappedInput input;
    std::string reason;
    edits::PictureSummary summary;
    if (!Load(file, &input, &reason)) {
      // A failing file sets status and the loop moves on, so the exit status is that of the last
      // failure.
      status = Fail(file, reason);
      continue;
    }
    const int32_t result = edits::DescribePicture(input.Range(), &summary);
    if (result != ResultSuccess) {
      status = Fail(file, PictureFailure(result));
      continue;
    }
    // A blank line is printed only between summaries, never before the first or for a file that
    // failed.
    if (!first) Print(stdout, "\n");
    first = false;
    PrintSummary(file, summary);
  }
  // Output is flushed before the status is returned.
  std::fflush(stdout);
  return status;
}

} // namespace fcview
