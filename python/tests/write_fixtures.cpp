// Writes the package tests' inputs into a folder, all made by the writers:
//   pictures/NAME.ipf|ipq|mcg   patterned pictures of every kind and depth
//   hostile/N                   the hostile picture and VFS corpus, with
//   hostile/pictures.txt        "FILE MODE INFO PICTURE NAME": the results the plug-in gives
//   hostile/archives.txt        "FILE LIST COUNT [POSITION RESULT]..." for the VFS cases
// usage: fcpictures_fixtures OUTDIR
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/hostile/hostile_cases.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pattern_pictures.h"

namespace {

// Takes the frame by value and returns the copy with its left and top set, so a pattern frame can
// be placed inline inside the IPQ list.
BitmapFrame Placed(BitmapFrame frame, uint16_t left, uint16_t top) {
  frame.Left = left;
  frame.Top = top;
  return frame;
}

// Each entry pairs the file name under pictures/ with the file's bytes; frames.ipq mixes offset
// and (0, 0) frames, and the MCGs cover depths 1, 4, 8 and 24.
std::vector<std::pair<std::string, Bytes>> WriterPictures() {
  const ChunkPalette palette = FullPalette(PatternColour);
  return {
      {"stored.ipf", MakeIpf(palette, PatternFrame(301, 37, false, 3))},
      {"coded.ipf", MakeIpf(palette, PatternFrame(257, 190, true, 11))},
      {"frames.ipq", MakeIpq(palette, {Placed(PatternFrame(120, 50, true, 2), 4, 9),
                                       Placed(PatternFrame(200, 30, false, 5), 0, 0),
                                       Placed(PatternFrame(64, 71, true, 9), 33, 17)})},
      {"one-bit.mcg", PatternMcg(333, 41, 1, 2)},
      {"four-bits.mcg", PatternMcg(151, 60, 4, 9)},
      {"eight-bits.mcg", PatternMcg(211, 77, 8, 200)},
      {"true-colour.mcg", PatternMcg(190, 91, 24, 0)},
  };
}

// Stops at the first file that cannot be written; the directory itself must already exist, since
// nothing here creates it.
bool WritePictures(const std::string& dir) {
  for (const auto& [name, file] : WriterPictures()) {
    if (!WriteFileBytes(dir + "/" + name, file)) return false;
  }
  return true;
}

// Built-in cases come first and the found ones after them; one counter numbers both kinds, so
// archive names continue from where picture names stop.
bool WriteHostile(const std::string& dir) {
  std::ofstream pictures(dir + "/pictures.txt"), archives(dir + "/archives.txt");
  int number = 0;
  std::vector<PictureCase> cases = HostilePictureCases();
  for (const PictureCase& found : FoundPictureCases(FC_HOSTILE_FINDINGS)) cases.push_back(found);
  for (const PictureCase& hostile : cases) {
    // A case with OpenFault gets neither a file nor a line, and the counter does not advance for
    // it.
    if (hostile.OpenFault) continue;
    const std::string file = "picture-" + std::to_string(number++);
    if (!WriteFileBytes(dir + "/" + file, hostile.File)) return false;
    pictures << file << ' ' << hostile.Mode << ' ' << hostile.InfoResult << ' ' << hostile.PictureResult << ' '
             << hostile.Name << '\n';
  }
  std::vector<VfsCase> vfs = HostileVfsCases();
  for (const VfsCase& found : FoundVfsCases(FC_HOSTILE_FINDINGS)) vfs.push_back(found);
  for (const VfsCase& hostile : vfs) {
    const std::string file = "archive-" + std::to_string(number++);
    if (!WriteFileBytes(dir + "/" + file, hostile.File)) return false;
    // A CutDirectory case records 3 as its list result in place of ListResult.
    archives << file << ' ' << (hostile.CutDirectory ? 3 : hostile.ListResult) << ' ' << hostile.ListedCount;
    for (const VfsExtraction& extraction : hostile.Extractions) {
      archives << ' ' << extraction.Position << ' ' << extraction.Result;
    }
    archives << '\n';
  }
  // Stream errors stick, so a failed open or any failed line shows up here once, at the end.
  return static_cast<bool>(pictures) && static_cast<bool>(archives);
}

} // namespace

// Exits with 2 for wrong arguments, 1 when a file cannot be written, 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fcpictures_fixtures OUTDIR (with OUTDIR/pictures and OUTDIR/hostile made)\n");
    return 2;
  }
  const std::string out = argv[1];
  // The hostile set is not written when the pictures already failed.
  if (!WritePictures(out + "/pictures") || !WriteHostile(out + "/hostile")) {
    std::fprintf(stderr, "fcpictures_fixtures: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
