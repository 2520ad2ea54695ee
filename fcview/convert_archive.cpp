/*
 * Converts a VFS archive's chosen members, or one picture file, into a directory of PNG files
 * using a pool of worker threads. ConvertToDirectory first plans every output as a Job, through
 * PlanArchive for an archive or AddPicture for a single picture. It then checks that every target
 * may be written and creates the directory before any decoding starts. Workers pull jobs through a
 * shared atomic index in Run, decode or copy each one, and write it through an OutputBatch of
 * their own. Failures are counted and reported under Run's mutex, which also guards the progress
 * bar that the main thread redraws until every job is done, before it joins the workers and prints
 * a summary.
 */
#include "fcview/convert_archive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "container/picture_kind.h"
#include "edits/names.h"
#include "edits/pictures.h"
#include "fcview/cli.h"
#include "fcview/files.h"
#include "fcview/png_encoder.h"
#include "fcview/progress_bar.h"
#include "fcview/text.h"
#include "vfs_archive/vfs_format.h"

namespace fcview {

namespace {

// One output file.
struct Job {
  InputRange Picture;     // the member's bytes, or the whole input file
  // -1 decodes the whole picture with ShowConnected; 0 or more decodes that single IPQ frame,
  // shown to the user one-based.
  int32_t Frame;          // -1: the whole picture; else this IPQ frame
  // Skips decoding: the member's bytes are written unchanged and counted in Copied rather than
  // Converted.
  bool Copy;              // a member that is no picture, written as it is
  std::string Shown;      // "member NAME: " (or "" for a picture file), for messages
  std::string TargetText; // the output as messages name it
  fs::path Target;
};

// What the workers share: the next job, the count done, and stderr.
struct Run {
  // Both pointers refer to ConvertToDirectory's locals, which outlive the workers because every
  // thread is joined before that function returns.
  const ConvertOptions* Options;
  const std::vector<Job>* Jobs;
  // fetch_add hands each worker a distinct index, so each job is performed by exactly one worker.
  std::atomic<size_t> Next{0};
  // Counts finished jobs, failed or not; when it reaches the job count, the main thread stops
  // waiting.
  std::atomic<size_t> Done{0};
  std::atomic<size_t> Failed{0};
  std::atomic<size_t> Converted{0};
  std::atomic<size_t> Copied{0};
  std::mutex Lock; // stderr and the bar
  std::condition_variable Finished;
  // Set before any worker starts; when true, a message first clears the bar so the two never share
  // a line.
  bool Bar = false;
};

// Compares the last four characters after uppercasing ASCII letters only, so "a.ipq" matches
// ".IPQ"; names shorter than four characters never match.
bool IsPictureName(const std::string& text) {
  if (text.size() < 4) return false;
  std::string suffix = text.substr(text.size() - 4);
  for (char& c : suffix) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return suffix == ".IPF" || suffix == ".IPQ" || suffix == ".MCG";
}

void Report(Run& run, const std::string& what, const std::string& reason) {
  // Holding the lock keeps messages from concurrent workers whole; the main thread redraws the bar
  // on its next tick.
  std::lock_guard<std::mutex> hold(run.Lock);
  if (run.Bar) ClearBar();
  Fail(run.Options->Input, what + reason);
}

// Decodes (or copies) one job and gives the file its name. Empty on success, else the reason.
std::string Perform(const Job& job, bool force) {
  std::vector<uint8_t> bytes;
  if (job.Copy) {
    bytes.assign(job.Picture.First, job.Picture.First + job.Picture.Size);
  } else {
    edits::RgbImage image;
    int32_t result;
    if (job.Frame < 0) {
      result = edits::DecodeToRgb(job.Picture, ShowConnected, &image);
    } else {
      result = edits::DecodeFrameToRgb(job.Picture, job.Frame, &image);
    }
    // A decode failure returns its text before anything is staged, so no file is written for this
    // job.
    if (result != ResultSuccess) return edits::ResultText(result);
    if (!EncodePng(image, &bytes)) return "out of memory while encoding the PNG file";
  }
  // Each job gets its own batch, so a failure here leaves other jobs' files in place; if Stage
  // fails, the || skips Commit.
  OutputBatch batch(force);
  std::string reason;
  if (!batch.Stage(job.Target, bytes.data(), bytes.size(), &reason) || !batch.Commit(&reason)) {
    return job.TargetText + ": " + reason;
  }
  return std::string();
}

void Work(Run& run) {
  // fetch_add returns the value before the increment; a worker leaves the loop once the indices
  // run past the last job.
  for (size_t i; (i = run.Next.fetch_add(1)) < run.Jobs->size();) {
    const Job& job = (*run.Jobs)[i];
    const std::string failure = Perform(job, run.Options->Force);
    if (!failure.empty()) {
      ++run.Failed;
      // Frame 0 is shown as "frame 1: ".
      const std::string frame = job.Frame >= 0 ? "frame " + std::to_string(job.Frame + 1) + ": " : "";
      Report(run, job.Shown + frame, failure);
    } else {
      ++(job.Copy ? run.Copied : run.Converted);
    }
    // Only the worker whose increment reaches the job count notifies; doing it under the lock
    // keeps the wakeup from slipping between the main thread's check and its wait.
    if (++run.Done == run.Jobs->size()) {
      std::lock_guard<std::mutex> hold(run.Lock);
      run.Finished.notify_all();
    }
  }
}

// The jobs of one picture (one per frame for an IPQ), named after `base`.
bool AddPicture(const InputRange& picture, const std::string& base, const std::string& shown,
                const std::string& dir, std::vector<Job>* jobs, std::string* reason) {
  edits::PictureSummary summary;
  const int32_t result = edits::DescribePicture(picture, &summary);
  if (result != ResultSuccess) {
    *reason = result == ResultNotOurFormat ? "not an IPF, IPQ or MCG picture" : edits::ResultText(result);
    return false;
  }
  // Only an IPQ gives frames; any other kind, or an IPQ with no frames, yields the single pass f =
  // -1 for the whole picture.
  const int32_t frames = summary.Kind == IpqPicture ? summary.Frames : 0;
  for (int32_t f = (frames > 0 ? 0 : -1); f < frames; ++f) {
    // For base "x.ipq" with three frames this gives x.ipq-00001.png through x.ipq-00003.png; a
    // whole picture gives x.ipq.png.
    const std::string name = f < 0 ? base + ".png" : FrameFileName(base + ".png", static_cast<size_t>(f));
    const std::string targetText = OutputName(dir, name);
    // The job keeps the range into the input mapping rather than a copy of the bytes.
    jobs->push_back(Job{picture, f, false, shown, targetText, PathFromArgument(targetText)});
  }
  return true;
}

// Every job of a VFS archive; members that cannot be converted are reported
// here. False (reported) when nothing can be done at all.
bool PlanArchive(const ConvertOptions& options, const InputRange& input, std::vector<Job>* jobs, size_t* failed) {
  std::vector<FileInfo> records;
  // A listing failure stops the whole conversion; per-member failures below do not.
  const int32_t listed = edits::ListMembers(input, VfsFormat, &records);
  if (listed != ResultSuccess) {
    Fail(options.Input, edits::ResultText(listed));
    return false;
  }
  std::vector<Member> members;
  for (const FileInfo& record : records) {
    const std::string name = edits::MemberName(record);
    members.push_back(Member{record, name, edits::MemberText(name)});
  }
  std::vector<bool> chosen;
  std::string unmatched;
  // On failure, unmatched holds a name or pattern that matched no member.
  if (!SelectMembers(members, options.Patterns, &chosen, &unmatched)) {
    Fail(options.Input, "no member named " + unmatched);
    return false;
  }
  // A member that cannot be planned is reported and counted in *failed, and the others still go
  // ahead.
  for (size_t i = 0; i < members.size(); ++i) {
    if (!chosen[i]) continue;
    const FileInfo& record = members[i].Record;
    const std::string& text = members[i].Text;
    const std::string shown = "member " + text + ": ";
    VfsMemberCursor cursor{};
    char name[MemberNameBufferSize] = {};
    int32_t size = 0;
    // The position is checked against the input size before a pointer is formed from it; an
    // out-of-range record is treated as ResultNotOurFormat.
    const int32_t located = record.Position < input.Size
                                ? VfsFormat.Locate(input, input.First + record.Position, name, &size, &cursor)
                                : ResultNotOurFormat;
    std::string reason;
    if (located != ResultSuccess) {
      reason = edits::ResultText(located);
    } else if (!edits::IsPlainText(text)) {
      reason = "refused: \"" + text + "\" is not a plain file name";
    } else {
      const InputRange member{cursor.MemberStart, static_cast<size_t>(size)};
      // Content detection needs at least 12 bytes; a member recognised by content or by its suffix
      // is handled as a picture, and if AddPicture then fails, the member is reported.
      const bool picture = size >= 12 && DetectImageKind(PictureImage{member, member.First}) != NotAPicture;
      if (picture || IsPictureName(text)) {
        if (AddPicture(member, text, shown, options.OutDir, jobs, &reason)) continue;
      } else if (options.All) {
        const std::string targetText = OutputName(options.OutDir, text);
        jobs->push_back(Job{member, -1, true, shown, targetText, PathFromArgument(targetText)});
        continue;
      } else {
        continue;
      }
    }
    // Reached only when reason has been set by one of the branches above.
    Fail(options.Input, shown + reason);
    ++*failed;
  }
  // True even if every member failed: the run proceeds, and the failed count decides the exit
  // status.
  return true;
}

} // namespace

// A trailing ".png" of any case is removed only from names longer than four characters, then a
// five-digit one-based index is added: ("out.PNG", 0) gives "out-00001.png", and (".png", 0) gives
// ".png-00001.png".
std::string FrameFileName(const std::string& out, size_t index) {
  std::string base = out;
  if (base.size() > 4) {
    std::string suffix = base.substr(base.size() - 4);
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (suffix == ".png") base.resize(base.size() - 4);
  }
  return base + Format("-%05zu.png", index + 1);
}

int ConvertToDirectory(const ConvertOptions& options, const InputRange& input) {
  std::vector<Job> jobs;
  size_t failed = 0;
  edits::ArchiveKind kind{};
  // Member patterns are only meaningful for an archive, so a non-archive input given patterns is a
  // usage error.
  if (edits::DetectArchive(input, &kind) && kind.Format == &VfsFormat) {
    if (!PlanArchive(options, input, &jobs, &failed)) return ExitFailure;
  } else if (!options.Patterns.empty()) {
    return Usage();
  } else {
    std::string reason;
    // Only the input's file name is used, so "dir/pic.ipf" becomes "pic.ipf.png" in the output
    // directory.
    const std::string base = PathText(PathFromArgument(options.Input).filename());
    if (!AddPicture(input, base, "", options.OutDir, &jobs, &reason)) {
      return Fail(options.Input, reason == "not an IPF, IPQ or MCG picture"
                                     ? "not a VFS archive or an IPF, IPQ or MCG picture"
                                     : reason);
    }
  }

  // Every output may be written, or nothing is.
  const fs::path dir = PathFromArgument(options.OutDir);
  std::error_code error;
  // With an error_code, a failing exists() counts as false, and the run goes on.
  if (fs::exists(dir, error) && !fs::is_directory(dir, error)) return Fail(options.OutDir, "is not a directory");
  OutputBatch check(options.Force);
  for (const Job& job : jobs) {
    std::string reason;
    if (!check.MayWrite(job.Target, &reason)) return Fail(job.TargetText, reason);
  }
  // The directory is created only after every target has passed, so a refused target leaves no new
  // directory behind.
  fs::create_directories(dir, error);
  if (error) return Fail(options.OutDir, "cannot be created: " + error.message());

  Run run;
  run.Options = &options;
  run.Jobs = &jobs;
  run.Bar = StderrIsTerminal() && !jobs.empty();
  unsigned workers = options.Jobs != 0 ? options.Jobs : std::thread::hardware_concurrency();
  // Jobs 0 means hardware_concurrency(), which may itself be 0; the count is then clamped to
  // between 1 and the number of jobs, so 8 cores and 3 jobs give 3 threads.
  workers = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(std::max<size_t>(jobs.size(), 1))));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(Work, std::ref(run));
  {
    // The main thread holds the lock except while inside wait_for, which releases it so workers
    // can report and notify.
    std::unique_lock<std::mutex> hold(run.Lock);
    while (run.Done < jobs.size()) {
      if (run.Bar) {
        const size_t done = run.Done;
        // The percentage comes from a snapshot of Done: 7 of 20 jobs gives 35.
        DrawBar("converting", static_cast<int>(done * 100 / jobs.size()), static_cast<long>(done),
                static_cast<long>(jobs.size()));
      }
      // The timeout redraws the bar every 100 ms, since workers notify only after the last job.
      run.Finished.wait_for(hold, std::chrono::milliseconds(100));
    }
    if (run.Bar) {
      // A final full bar is drawn, then cleared so the summary starts on a clean line.
      DrawBar("converting", 100, static_cast<long>(jobs.size()), static_cast<long>(jobs.size()));
      ClearBar();
    }
  }
  // Workers may still be leaving their loops after the last job; joining them keeps run and jobs
  // alive until every worker has finished.
  for (std::thread& thread : threads) thread.join();

  // Adds planning failures to the workers' failures.
  failed += run.Failed;
  const size_t pictures = run.Converted;
  const size_t copies = run.Copied;
  // The temporaries that Format returns live until the end of this full expression, so their
  // c_str() pointers stay valid for Print.
  Print(stdout, "converted %zu picture%s%s of %s into %s%s\n", pictures, pictures == 1 ? "" : "s",
        options.All ? Format(" and copied %zu other member%s", copies, copies == 1 ? "" : "s").c_str() : "",
        options.Input.c_str(), options.OutDir.c_str(),
        failed != 0 ? Format("; %zu failed", failed).c_str() : "");
  std::fflush(stdout);
  return failed == 0 ? ExitSuccess : ExitFailure;
}

} // namespace fcview
