// fcview pack and replace: archives written from files and from other
// archives, read back by the tool's own listing and extraction.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/input_range.h"
#include "tests/fcview/fcview_harness.h"
#include "edits/vfs_pack.h"
#include "writers/vfs_writer.h"

namespace {

// Copies each char of the string as one byte, with no terminator added, so Text("") gives an empty
// member.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Used as UTF-8 in file names, while the archive bytes checked below hold the same name in code
// page 932, which takes a different number of bytes.
const std::string GazouText = "\xE7\x94\xBB\xE5\x83\x8F"; // 画像

TEST(FcviewPack, ExtractingAPackedDirectoryGivesTheDirectoryBack) {
  ScratchDir dir;
  fs::create_directory(dir / "in");
  // Each name tests one kind of name: a multibyte name, a name the content text itself describes,
  // a %-escape for a raw byte, an empty member, a 12-byte name with a member of 70000 bytes, and a
  // real picture as data.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {GazouText + ".txt", Text("picture")},        {"\xE3\x82\xBD.IPF", Text("so, trail byte 0x5C")},
      {"%89.BIN", Text("a byte of no character")}, {"EMPTY", {}},
      {"TWELVE__.BYT", Bytes(70000, 0x5A)},         {"castle.ipf", ReadBytes(Sample("sunset.ipf"))}};
  for (const auto& f : files) ASSERT_TRUE(WriteFileBytes((dir / "in" / f.first).string(), f.second));
  RunResult run = RunFcview({"pack", dir.Str("in"), dir.Str("a.vfs")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "packed 6 members into " + dir.Str("a.vfs") + "\n");
  run = RunFcview({"extract", dir.Str("a.vfs"), dir.Str("out")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // The extracted directory must hold exactly the packed names, with nothing added or renamed.
  EXPECT_EQ(Entries(dir / "out"), Entries(dir / "in"));
  for (const auto& f : files) EXPECT_EQ(ReadBytes(dir / "out" / f.first), f.second) << f.first;

  // The names are stored in code page 932, in name order: the escape as its
  // byte, 画像 as its four bytes.
  const Bytes vfs = ReadBytes(dir / "a.vfs");
  // Needs the 16-byte header and six 32-byte directory entries before any entry below can be read.
  ASSERT_GT(vfs.size(), 16u + 6 * 32);
  // Entry 0 starts at byte 16: the "%89" escape has become the single byte 0x89, and the name is
  // zero-padded, so 8 bytes compare as "\x89.BIN" plus three zeros.
  EXPECT_EQ(std::string(vfs.begin() + 16, vfs.begin() + 24), std::string("\x89.BIN\0\0\0", 8));
  // Entry 5, the last, at 16 + 5 * 32 = 176: four code page 932 bytes, ".txt", then the zero that
  // ends the name, 9 bytes in all.
  EXPECT_EQ(std::string(vfs.begin() + 16 + 5 * 32, vfs.begin() + 16 + 5 * 32 + 9), std::string("\x89\xE6\x91\x9C.txt\0", 9));
  // Listed files instead of a directory, in the order given.
  run = RunFcview({"pack", dir.Str("in/EMPTY"), dir.Str("in/castle.ipf"), dir.Str("b.vfs")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // Byte-for-byte equal to MakeVfs with EMPTY first, so listed inputs keep their order on the
  // command line.
  EXPECT_EQ(ReadBytes(dir / "b.vfs"), MakeVfs({{"EMPTY", {}}, {"castle.ipf", files[5].second}}));
}

// The most members a VFS holds: packed with one input open at a time (all
// mapped at once, they ran out of the kernel's 65530 mappings), then replaced.
TEST(FcviewPack, TheMostMembersAVfsHoldsPackAndReplace) {
  ScratchDir dir;
  fs::create_directory(dir / "in");
  std::vector<VfsMember> members;
  char name[16];
  // VfsMostEntries is the 65535 that the list line below prints.
  for (size_t i = 0; i < VfsMostEntries; ++i) {
    // Zero-padded to five digits, so "00042.BIN" sorts before "00100.BIN" and every name takes 9
    // bytes.
    std::snprintf(name, sizeof name, "%05zu.BIN", i);
    members.push_back({name, Text(std::to_string(i))});
    ASSERT_TRUE(WriteFileBytes(dir.Str("in/" + members.back().Name), members.back().Data));
  }
  RunResult run = RunFcview({"pack", dir.Str("in"), dir.Str("a.vfs")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // The packed archive must equal MakeVfs over the members in creation order, which is also name
  // order here.
  EXPECT_EQ(ReadBytes(dir / "a.vfs"), MakeVfs(members));
  const std::vector<std::string> listed = Lines(RunFcview({"list", dir.Str("a.vfs")}).Out);
  ASSERT_EQ(listed.size(), VfsMostEntries + 2); // the archive's line and the column heads first
  EXPECT_EQ(listed[0], dir.Str("a.vfs") + ": VFS archive, 65535 members");
  // listed[2] is the first member line; its last 10 characters are a space and the name.
  EXPECT_EQ(listed[2].substr(listed[2].size() - 10), " 00000.BIN");
  EXPECT_EQ(listed.back().substr(listed.back().size() - 10), " 65534.BIN");

  ASSERT_TRUE(WriteFileBytes(dir.Str("new"), Text("replaced")));
  run = RunFcview({"replace", dir.Str("a.vfs"), dir.Str("r.vfs"), "00000.BIN=" + dir.Str("new"),
                   "65534.BIN=" + dir.Str("new")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  // Chained assignment: the first and last members both now expect the replacement bytes.
  members.front().Data = members.back().Data = Text("replaced");
  EXPECT_EQ(ReadBytes(dir / "r.vfs"), MakeVfs(members));

  // One more is refused before anything is written.
  ASSERT_TRUE(WriteFileBytes(dir.Str("in/65535.BIN"), Text("one too many")));
  run = RunFcview({"pack", dir.Str("in"), dir.Str("b.vfs")});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "fcview: " + dir.Str("b.vfs") + ": refused: a VFS archive holds at most 65535 members\n");
  // b.vfs is absent, so the refusal came before the output was opened.
  EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"a.vfs", "in", "new", "r.vfs"}));
}

// Sizes past the 32-bit offsets are refused from the files' sizes alone
// (sparse files: nothing is read, nothing written).
TEST(FcviewPack, ArchivesPastFourGiBAreRefusedBeforeWriting) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Str("a.vfs"), MakeVfs({{"A.TXT", Text("a")}})));
  // Sizes 3 GiB and 1 GiB sum to exactly 4 GiB, which is already refused, since the header and
  // directory come on top.
  for (const auto& sparse : {std::make_pair("3G", 3ull << 30), std::make_pair("1G", 1ull << 30),
                             std::make_pair("4G", 4ull << 30)}) {
    // Creates an empty file, then resize_file extends it without writing data, so the test needs
    // no 4 GiB of disk.
    std::ofstream(dir.Str(sparse.first)).close();
    fs::resize_file(dir / sparse.first, sparse.second);
  }
  const std::string packed = "refused: the members come to more than the 4 GiB a VFS archive can address";
  const std::string replaced = "the archive would grow past the 4 GiB a VFS archive can address";
  struct Case {
    std::vector<std::string> Args;
    std::string File, Reason;
  };
  for (const Case& c : {Case{{"pack", "3G", "1G", "out.vfs"}, "out.vfs", packed},
                        Case{{"pack", "4G", "out.vfs"}, "out.vfs", packed},
                        Case{{"replace", "a.vfs", "out.vfs", "A.TXT=" + dir.Str("4G")}, "a.vfs", replaced}}) {
    std::vector<std::string> args;
    // Turns every bare name into a path in the scratch directory, but leaves the subcommand and
    // "NAME=path" pairs, whose path is already full, unchanged.
    for (const std::string& arg : c.Args) args.push_back(arg.find('=') == std::string::npos && arg != c.Args[0] ? dir.Str(arg) : arg);
    const RunResult run = RunFcview(args);
    EXPECT_EQ(run.Exit, 1) << c.Args[1];
    // Pack failures name the output, while a replace failure names the source archive.
    EXPECT_EQ(run.Err, "fcview: " + dir.Str(c.File) + ": " + c.Reason + "\n");
  }
  // No out.vfs was left by any case.
  EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"1G", "3G", "4G", "a.vfs"}));
}

TEST(FcviewPack, NamesTheArchiveCannotHoldAreRefusedByName) {
  ScratchDir dir;
  // Each directory holds the input for one case; "twice" gets two subdirectories so the two names
  // can differ only in case.
  for (const char* sub : {"long", "wide", "euro", "nested/sub", "twice/a", "twice/b"}) fs::create_directories(dir / sub);
  WriteFileBytes(dir.Str("long/THIRTEEN.BYT"), Text("x"));
  // 画像 twice takes 4 + 4 bytes in code page 932, plus "AB.txt" makes 14.
  WriteFileBytes((dir / "wide" / (GazouText + GazouText + "AB.txt")).string(), Text("x")); // 14 bytes in code page 932
  // The name holds a character outside code page 932; this failure names the input file, not the
  // archive.
  WriteFileBytes(dir.Str("euro/\xE2\x82\xAC.TXT"), Text("x"));
  WriteFileBytes(dir.Str("twice/a/SAME.TXT"), Text("x"));
  WriteFileBytes(dir.Str("twice/b/same.txt"), Text("x"));
  struct Case {
    std::vector<std::string> Inputs;
    std::string File, Reason;
  };
  // The "long" case expects success (THIRTEEN.BYT is 12 bytes), so its Reason is never compared.
  const std::vector<Case> cases = {
      {{"long"}, "out.vfs",
       "refused: member \"THIRTEEN.BYT\": a member name takes 1 to 12 bytes of code page 932; this one takes 12"},
      {{"wide"}, "out.vfs",
       "refused: member \"" + GazouText + GazouText +
           "AB.txt\": a member name takes 1 to 12 bytes of code page 932; this one takes 14"},
      {{"euro"}, "euro/\xE2\x82\xAC.TXT", "its name has the character \"\xE2\x82\xAC\", which code page 932 does not hold"},
      {{"nested"}, "nested/sub", "is a directory; a VFS archive holds no directories"},
      {{"twice/a/SAME.TXT", "twice/b/same.txt"}, "out.vfs",
       "refused: member \"same.txt\": given twice (names are compared ignoring case)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"pack"};
    for (const std::string& input : c.Inputs) args.push_back(dir.Str(input));
    args.push_back(dir.Str("out.vfs"));
    const RunResult run = RunFcview(args);
    // Removes the output so later cases can check that a refusal leaves no out.vfs.
    if (c.Inputs[0] == "long") {
      EXPECT_EQ(run.Exit, 0) << "twelve bytes fit";
      fs::remove(dir / "out.vfs");
      continue;
    }
    EXPECT_EQ(run.Exit, 1) << c.Inputs[0];
    EXPECT_EQ(run.Err, "fcview: " + dir.Str(c.File) + ": " + c.Reason + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.vfs"));
  }
  // One more character makes 13 bytes, one past the limit.
  WriteFileBytes(dir.Str("long/THIRTEEN.BYTE"), Text("x"));
  const RunResult run = RunFcview({"pack", dir.Str("long/THIRTEEN.BYTE"), dir.Str("out.vfs")});
  EXPECT_EQ(run.Err, "fcview: " + dir.Str("out.vfs") +
                         ": refused: member \"THIRTEEN.BYTE\": a member name takes 1 to 12 bytes of code page 932; "
                         "this one takes 13\n");
  // Only the input directories remain in the scratch root; no refused pack left an output.
  EXPECT_EQ(Entries(dir.Path), (std::vector<std::string>{"euro", "long", "nested", "twice", "wide"}));
}

// An archive with something in every field the plug-ins do not read, bytes
// between its members and after the last, and data in another order than
// its directory.
struct OddArchive {
  // The whole archive as written to disk.
  Bytes File;
  std::vector<Bytes> Data;
  // Five entries: a gap before each of the four members, then the bytes after the last.
  std::vector<Bytes> Gaps; // before each member in file order, then the tail
};

// Data begins at 16 + 4 * 32 = 144. ONE.TXT sits at 150 after the 6-byte "<gap0>", TWO.TXT at 162
// (no gap), THREE.TXT at 203 after a 14-byte gap, FOUR.BIN at 206 after "g3", and the 16-byte tail
// follows at 5206.
OddArchive MakeOddArchive() {
  OddArchive a;
  a.Data = {Text("first member"), Text("second, longer member bytes"), Text("3"), Bytes(5000, 0x33)};
  a.Gaps = {Text("<gap0>"), {}, Text("<gap2 between>"), Text("g3"), Text("<trailing bytes>")};
  const std::vector<std::string> names = {"ONE.TXT", "TWO.TXT", "THREE.TXT", "FOUR.BIN"};
  // A 16-byte header with distinct nonzero bytes in the unread fields, so any change to them shows
  // in a byte comparison.
  a.File = {'V', 'F', 0xA1, 0xA2, 4, 0, 0xA6, 0xA7, 128, 0, 0, 0, 0xAC, 0xAD, 0xAE, 0xAF};
  uint32_t offset = 16 + 4 * 32;
  Bytes data;
  for (size_t i = 0; i < 4; ++i) {
    Bytes entry(32, 0);
    // Name bytes start at 0; the zero at byte 12 after a name of at most 12 bytes is left in
    // place.
    for (size_t k = 0; k < names[i].size(); ++k) entry[k] = static_cast<uint8_t>(names[i][k]);
    // Bytes 13..18 and 27..31 are filler, different in each entry through i, so a rewrite that
    // moved or cleared them would be seen.
    for (size_t k = 13; k < 19; ++k) entry[k] = static_cast<uint8_t>(0x40 + i * 16 + k);
    for (size_t k = 27; k < 32; ++k) entry[k] = static_cast<uint8_t>(0x80 + i * 16 + k);
    // The gap is counted before the member's offset is recorded, so the offset points past the gap
    // to the data.
    offset += static_cast<uint32_t>(a.Gaps[i].size());
    data.insert(data.end(), a.Gaps[i].begin(), a.Gaps[i].end());
    // Offset goes at byte 19 of the entry and size at byte 23.
    PokeU32(entry, 19, offset);
    PokeU32(entry, 23, static_cast<uint32_t>(a.Data[i].size()));
    offset += static_cast<uint32_t>(a.Data[i].size());
    data.insert(data.end(), a.Data[i].begin(), a.Data[i].end());
    a.File.insert(a.File.end(), entry.begin(), entry.end());
  }
  data.insert(data.end(), a.Gaps[4].begin(), a.Gaps[4].end());
  a.File.insert(a.File.end(), data.begin(), data.end());
  return a;
}

// What replace must write: the same bytes with other data, offsets and sizes.
Bytes ExpectedReplacement(const OddArchive& a, const std::vector<Bytes>& data) {
  // Header and directory are copied unchanged; only the offset and size fields are overwritten
  // below.
  Bytes file(a.File.begin(), a.File.begin() + 16 + 4 * 32);
  Bytes rest;
  uint32_t offset = 16 + 4 * 32;
  for (size_t i = 0; i < 4; ++i) {
    // Same walk as MakeOddArchive with new sizes: with a 9000-byte TWO.TXT at 162, THREE.TXT moves
    // to 9162 + 14 = 9176.
    offset += static_cast<uint32_t>(a.Gaps[i].size());
    rest.insert(rest.end(), a.Gaps[i].begin(), a.Gaps[i].end());
    PokeU32(file, 16 + 32 * i + 19, offset);
    PokeU32(file, 16 + 32 * i + 23, static_cast<uint32_t>(data[i].size()));
    offset += static_cast<uint32_t>(data[i].size());
    rest.insert(rest.end(), data[i].begin(), data[i].end());
  }
  rest.insert(rest.end(), a.Gaps[4].begin(), a.Gaps[4].end());
  file.insert(file.end(), rest.begin(), rest.end());
  return file;
}

TEST(FcviewReplace, OnlyTheReplacedMembersAndTheOffsetsAndSizesChange) {
  ScratchDir dir;
  const OddArchive odd = MakeOddArchive();
  ASSERT_TRUE(WriteFileBytes(dir.Str("odd.vfs"), odd.File));
  const Bytes longer(9000, 0x77), shorter = Text("x");
  WriteFileBytes(dir.Str("longer"), longer);
  WriteFileBytes(dir.Str("shorter"), shorter);
  // "two.txt" matches TWO.TXT, since member names are compared ignoring case.
  RunResult run = RunFcview({"replace", dir.Str("odd.vfs"), dir.Str("new.vfs"), "two.txt=" + dir.Str("longer"),
                             "FOUR.BIN=" + dir.Str("shorter")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Out, "wrote " + dir.Str("new.vfs") + ": 4 members, 2 replaced\n");
  // Every gap, the tail and all filler bytes must survive; only data, offsets and sizes differ.
  EXPECT_EQ(ReadBytes(dir / "new.vfs"), ExpectedReplacement(odd, {odd.Data[0], longer, odd.Data[2], shorter}));
  // Extraction by the tool checks that the rewritten offsets point at the right bytes.
  run = RunFcview({"extract", dir.Str("new.vfs"), dir.Str("out")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(ReadBytes(dir / "out/TWO.TXT"), longer);
  EXPECT_EQ(ReadBytes(dir / "out/THREE.TXT"), odd.Data[2]);

  // Replacing with the same bytes gives the archive back; the archive may be its own output with --force.
  WriteFileBytes(dir.Str("two"), odd.Data[1]);
  WriteFileBytes(dir.Str("four"), odd.Data[3]);
  run = RunFcview({"replace", dir.Str("new.vfs"), dir.Str("new.vfs"), "TWO.TXT=" + dir.Str("two"),
                   "FOUR.BIN=" + dir.Str("four")});
  EXPECT_EQ(run.Exit, 1);
  // Without --force, an output that already exists is refused even when it is the input itself.
  EXPECT_EQ(run.Err, "fcview: " + dir.Str("new.vfs") + ": exists (use --force to replace it)\n");
  run = RunFcview({"replace", "--force", dir.Str("new.vfs"), dir.Str("new.vfs"), "TWO.TXT=" + dir.Str("two"),
                   "FOUR.BIN=" + dir.Str("four")});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(ReadBytes(dir / "new.vfs"), odd.File);
}

TEST(FcviewReplace, RefusesWhatItCannotDoExactly) {
  ScratchDir dir;
  const std::string archive = dir.Str("a.vfs");
  ASSERT_TRUE(WriteFileBytes(archive, MakeVfs({{"A.TXT", Text("a")}, {"B.TXT", Text("b")}})));
  WriteFileBytes(dir.Str("new"), Text("new"));
  // Suffix for each "NAME=path" pair below.
  const std::string file = "=" + dir.Str("new");
  struct Case {
    std::vector<std::string> Pairs;
    std::string Reason;
  };
  // Cases cover an unknown name, a pattern (not expanded), one member named twice in different
  // case, and a missing replacement file.
  for (const Case& c : {Case{{"C.TXT" + file}, archive + ": no member named C.TXT"},
                        Case{{"*.TXT" + file}, archive + ": no member named *.TXT"},
                        Case{{"A.TXT" + file, "a.txt" + file}, archive + ": member A.TXT is replaced twice"},
                        Case{{"A.TXT=" + dir.Str("missing")}, dir.Str("missing") + ": No such file or directory"}}) {
    std::vector<std::string> args = {"replace", archive, dir.Str("out.vfs")};
    args.insert(args.end(), c.Pairs.begin(), c.Pairs.end());
    const RunResult run = RunFcview(args);
    EXPECT_EQ(run.Exit, 1) << c.Reason;
    EXPECT_EQ(run.Err, "fcview: " + c.Reason + "\n");
  }
  // A pair with no '=' is a usage error, exit status 2 rather than 1.
  EXPECT_EQ(RunFcview({"replace", archive, dir.Str("out.vfs"), "A.TXT"}).Exit, 2);
  EXPECT_FALSE(fs::exists(dir / "out.vfs"));

  // Members that share bytes cannot be replaced one at a time.
  VfsLayout layout = LayOutVfs({{"A.TXT", Text("aaaa")}, {"B.TXT", Text("bbbb")}});
  // Moves B.TXT's data back 2 bytes, so its first two bytes are A.TXT's last two.
  layout.Entries[1].DataOffset -= 2;
  const Bytes shared = WriteVfs(layout);
  edits::VfsPlan plan;
  std::string reason;
  // With no replacements at all, PlanReplace still checks the layout and refuses before planning
  // anything.
  EXPECT_FALSE(edits::PlanReplace(InputRange{shared.data(), shared.size()}, {}, &plan, &reason));
  EXPECT_EQ(reason, "members 1 and 2 share bytes; replacing one would change the other");
  // Now 98 bytes past the original place, so B.TXT's 4 bytes run past the end of the file; members
  // are numbered from 1 in messages.
  layout.Entries[1].DataOffset += 100;
  const Bytes outside = WriteVfs(layout);
  EXPECT_FALSE(edits::PlanReplace(InputRange{outside.data(), outside.size()}, {}, &plan, &reason));
  EXPECT_EQ(reason, "member 2 lies outside the archive's data");
}

} // namespace
