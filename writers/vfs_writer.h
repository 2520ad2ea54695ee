// VFS archives, byte by byte: a 16-byte header, the 32-byte directory entries,
// then the members' bytes. Two ways in, one writer of the header and
// directory under both: a layout whose every field is given (so that a test
// can write a broken archive), and plans that pack members anew or copy an
// archive with some members' data replaced. A plan is the header and
// directory, then the pieces of member data in order, so that the data go
// straight from where they lie into the output: fcview reads each input file
// only while it writes it, the browser joins file slices into a Blob.
#pragma once
#include <array>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "common/input_range.h"
#include "writers/picture_writer.h"

struct VfsMember {
  std::string Name; // at most 12 characters to keep a terminator in the field
  Bytes Data;
};

// One directory entry as stored; the name field is taken as given, so a
// test can leave it without a terminator.
struct VfsEntryFields {
  std::array<uint8_t, 13> Name{};
  uint32_t DataOffset = 0; // from the archive's first byte
  uint32_t DataSize = 0;
};

struct VfsLayout {
  uint16_t EntryCount = 0;
  uint32_t DirectorySize = 0; // EntryCount * 32 for a well-formed archive
  std::vector<VfsEntryFields> Entries;
  Bytes Data; // everything after the directory
};

// The 13-byte name field of `name`: cut to 13 bytes, zero-padded.
std::array<uint8_t, 13> VfsNameField(const std::string& name);

// The members' entries and data, each member's bytes right after the previous one's.
VfsLayout LayOutVfs(const std::vector<VfsMember>& members);

// The header and directory exactly as the layout says (its Data left out).
Bytes WriteVfsHead(const VfsLayout& layout);

// The archive's bytes, header and entries exactly as the layout says.
Bytes WriteVfs(const VfsLayout& layout);

Bytes MakeVfs(const std::vector<VfsMember>& members);

// Offset of entry `index`'s directory entry from the archive start.
uint32_t VfsEntryPosition(size_t index);

// ---- Plans ----

// Bytes of the new archive: in memory at Data, or (Data null) fetched by the
// caller from where Source and From say, so that a plan can be made from
// sizes alone and each input read only while it is written.
constexpr size_t VfsArchiveBytes = SIZE_MAX; // Source: the replaced archive's own bytes

struct VfsPiece {
  const uint8_t* Data;
  size_t Size;
  size_t Source = VfsArchiveBytes; // the caller's number for the input (a member's, a replacement's)
  uint64_t From = 0;               // where in the archive its own bytes start
};

struct VfsPlan {
  Bytes Head;                   // header and directory
  std::vector<VfsPiece> Pieces; // everything after the directory, in order
  uint64_t Size() const;
};

// The most bytes a member name holds: the 13-byte field keeps its terminator.
constexpr size_t VfsLongestName = 12;
// The entry count is a 16-bit field.
constexpr size_t VfsMostEntries = 0xFFFF;

// Why a plan was refused; VfsPlanned when it was made.
enum VfsPlanResult : int32_t {
  VfsPlanned = 0,
  VfsTooManyMembers,    // more than VfsMostEntries
  VfsTooLarge,          // an offset or size past the 32-bit fields
  VfsNotAnArchive,      // no VFS header
  VfsDirectoryPastEnd,  // the directory runs past the archive's end
  VfsMemberOutside,     // Entry's data lie outside the archive's data
  VfsMembersShareBytes, // Entry's and Other's data overlap
  VfsNoSuchEntry,       // a replacement names Entry, which the directory lacks
};

// The result and the directory indexes it speaks of.
struct VfsPlanOutcome {
  VfsPlanResult Result = VfsPlanned;
  size_t Entry = 0;
  size_t Other = 0;
};

struct VfsPackMember {
  std::string Name; // the name field's bytes (VfsNameField); the caller checks it
  VfsPiece Data;
};

// A new archive of the members in the order given: every field the plug-ins
// do not read is zero.
VfsPlanOutcome PlanVfsPack(const std::vector<VfsPackMember>& members, VfsPlan* plan);

struct VfsReplacement {
  size_t Entry; // directory index
  VfsPiece Data;
};

// A copy of `archive` with the given entries' data replaced. Every byte but
// the entries' data offsets and sizes and the replaced data stays as it is:
// the header, the other fields of every entry, the directory's order, the
// members' order in the file, and any bytes between or after the members.
// Refused when the archive is damaged or its members overlap.
VfsPlanOutcome PlanVfsReplace(const InputRange& archive, const std::vector<VfsReplacement>& replacements,
                              VfsPlan* plan);

// The same from the archive's head and directory alone (`head` holds at
// least its first 16 + 32 * count bytes) and its size: the pieces of the
// archive's own bytes then have no Data, only From and Size.
VfsPlanOutcome PlanVfsReplaceFromHead(const InputRange& head, uint64_t archiveSize,
                                      const std::vector<VfsReplacement>& replacements, VfsPlan* plan);

// The plan's bytes in one block (for small archives and tests).
Bytes PlanBytes(const VfsPlan& plan);

// True when `written` holds exactly the plan's bytes.
bool MatchesPlan(const InputRange& written, const VfsPlan& plan);
