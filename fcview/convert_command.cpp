// fcview convert: a picture as a PNG file (an IPQ as a display mode shows it,
// or every frame on its own), or, for a directory or an archive, every
// picture into the directory (convert_archive.h).
#include <cstdio>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "edits/archives.h"
#include "edits/pictures.h"
#include "fcview/cli.h"
#include "fcview/commands.h"
#include "fcview/convert_archive.h"
#include "fcview/files.h"
#include "fcview/png_encoder.h"
#include "fcview/text.h"
#include "vfs_archive/vfs_format.h"

namespace fcview {

namespace {

// ModeGiven records an explicit --mode, so it can be refused alongside --all-frames or with
// directory output.
struct ConvertRequest {
  int32_t Mode = ShowConnected;
  bool ModeGiven = false;
  bool AllFrames = false;
  bool Force = false;
  bool All = false;
  unsigned Jobs = 0;
  std::vector<std::string> Files; // the input, the output, then member names
};

bool ParseMode(const std::string& text, int32_t* mode) {
  // Accepts a single digit below IpqDisplayModeCount; "03", "-1" or an empty string are refused.
  if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + IpqDisplayModeCount) return false;
  *mode = text[0] - '0';
  return true;
}

// False for a usage error.
bool ParseConvert(const std::vector<std::string>& args, ConvertRequest* request) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--all") {
      request->All = true;
    } else if (args[i] == "--jobs") {
      // --jobs and --mode consume the next argument, and a repeat is refused: a second --jobs once
      // a nonzero count is set, or a second --mode.
      if (request->Jobs != 0 || i + 1 == args.size() || !ParseCount(args[i + 1], &request->Jobs)) return false;
      ++i;
    } else if (args[i] == "--mode") {
      if (request->ModeGiven || i + 1 == args.size() || !ParseMode(args[i + 1], &request->Mode)) return false;
      request->ModeGiven = true;
      ++i;
    } else if (args[i] == "--all-frames") {
      request->AllFrames = true;
    } else if (args[i] == "--force") {
      request->Force = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return false;
    } else {
      request->Files.push_back(args[i]);
    }
  }
  // Needs at least an input and an output; --mode and --all-frames cannot be combined.
  return request->Files.size() >= 2 && !(request->ModeGiven && request->AllFrames);
}

// An output named *.png (any case) asks for one picture.
bool NamesAPng(const std::string& out) {
  // The name must be longer than ".png" itself, so ".png" alone does not count.
  if (out.size() <= 4) return false;
  std::string suffix = out.substr(out.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return suffix == ".png";
}

// A directory as the output, or an archive as the input: every picture goes into the directory.
bool ToDirectory(const std::string& out, const MappedInput& input) {
  std::error_code error;
  edits::ArchiveKind kind{};
  const bool endsInSeparator = !out.empty() && (out.back() == '/' || out.back() == '\\');
  // A trailing separator or an existing directory always means directory output; an archive goes
  // to a directory unless the output names a .png, in which case it takes the single-picture path.
  return endsInSeparator || fs::is_directory(PathFromArgument(out), error) ||
         (edits::DetectArchive(input.Range(), &kind) && kind.Format == &VfsFormat && !NamesAPng(out));
}

int StagePng(OutputBatch* batch, const std::string& file, const edits::RgbImage& image) {
  std::vector<uint8_t> png;
  // The PNG is only staged here; it gets its name when the batch commits.
  if (!EncodePng(image, &png)) return Fail(file, "out of memory while encoding the PNG file");
  std::string reason;
  if (!batch->Stage(PathFromArgument(file), png.data(), png.size(), &reason)) return Fail(file, reason);
  return ExitSuccess;
}

std::string WrittenLine(const std::string& target, const edits::RgbImage& image) {
  // For example "out.png (640 x 480)", printed only after the commit.
  return target + " (" + std::to_string(image.Width) + " x " + std::to_string(image.Height) + ")";
}

// The picture as `mode` shows it, staged as `target`.
int StagePicture(const std::string& file, const MappedInput& input, int32_t mode, const std::string& target,
                 OutputBatch* batch, std::vector<std::string>* written) {
  std::string reason;
  // The target is checked before decoding, so a refused output costs no decode.
  if (!batch->MayWrite(PathFromArgument(target), &reason)) return Fail(target, reason);
  edits::RgbImage image;
  const int32_t result = edits::DecodeToRgb(input.Range(), mode, &image);
  if (result != ResultSuccess) return Fail(file, PictureFailure(result));
  // StagePng has already reported its failure.
  if (StagePng(batch, target, image) != ExitSuccess) return ExitFailure;
  written->push_back(WrittenLine(target, image));
  return ExitSuccess;
}

// Every frame of the IPQ as a picture of its own, OUT-00001.png on; every
// target is checked before the first is decoded.
int StageFrames(const std::string& file, const MappedInput& input, size_t frames, const std::string& out,
                OutputBatch* batch, std::vector<std::string>* written) {
  std::string reason;
  for (size_t i = 0; i < frames; ++i) {
    const std::string target = FrameFileName(out, i);
    if (!batch->MayWrite(PathFromArgument(target), &reason)) return Fail(target, reason);
  }
  // A failing frame returns here, before ConvertToPng reaches Commit.
  for (size_t i = 0; i < frames; ++i) {
    const std::string target = FrameFileName(out, i);
    edits::RgbImage image;
    const int32_t result = edits::DecodeFrameToRgb(input.Range(), static_cast<int32_t>(i), &image);
    // Frames are numbered from 1 in the message.
    if (result != ResultSuccess) return Fail(file, "frame " + std::to_string(i + 1) + ": " + edits::ResultText(result));
    if (StagePng(batch, target, image) != ExitSuccess) return ExitFailure;
    written->push_back(WrittenLine(target, image));
  }
  return ExitSuccess;
}

// The one picture (or, with --all-frames, each frame) as PNG files.
int ConvertToPng(const ConvertRequest& request, const MappedInput& input) {
  const std::string& file = request.Files[0];
  const std::string& out = request.Files[1];
  edits::PictureSummary summary;
  const int32_t result = edits::DescribePicture(input.Range(), &summary);
  if (result != ResultSuccess) return Fail(file, PictureFailure(result));
  OutputBatch batch(request.Force);
  std::vector<std::string> written;
  const int status =
      !request.AllFrames || summary.Kind != IpqPicture
          ? StagePicture(file, input, request.Mode, request.AllFrames ? FrameFileName(out, 0) : out, &batch, &written)
          : StageFrames(file, input, summary.FrameSizes.size(), out, &batch, &written);
  if (status != ExitSuccess) return status;
  std::string reason;
  // The "wrote" lines are printed only after every staged file has been committed.
  if (!batch.Commit(&reason)) return Fail(out, reason);
  for (const std::string& line : written) Print(stdout, "wrote %s\n", line.c_str());
  std::fflush(stdout);
  return ExitSuccess;
}

} // namespace

int Convert(const std::vector<std::string>& args) {
  ConvertRequest request;
  if (!ParseConvert(args, &request)) return Usage();
  const std::string& file = request.Files[0];
  const std::string& out = request.Files[1];
  MappedInput input;
  std::string reason;
  if (!Load(file, &input, &reason)) return Fail(file, reason);
  if (ToDirectory(out, input)) {
    // Directory output always decodes with ShowConnected, so --mode and --all-frames are refused
    // there.
    if (request.ModeGiven || request.AllFrames) return Usage();
    // Arguments after the output are member names or patterns for the archive.
    const std::vector<std::string> patterns(request.Files.begin() + 2, request.Files.end());
    return ConvertToDirectory(ConvertOptions{file, out, request.All, request.Force, request.Jobs, patterns},
                              input.Range());
  }
  // --all, --jobs and member names apply only to directory output.
  if (request.All || request.Jobs != 0 || request.Files.size() != 2) return Usage();
  return ConvertToPng(request, input);
}

} // namespace fcview
