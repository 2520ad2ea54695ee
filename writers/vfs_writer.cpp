/*
 * Builds VFS archives as a head (header plus one directory entry per member) followed by the
 * members' bytes, either whole in memory or as a plan. A plan is the head's bytes plus a list of
 * pieces, each pointing at caller data or at a stretch of an existing archive. PlanVfsPack lays
 * out new members without copying their data. PlanVfsReplaceFromHead checks an existing directory,
 * keeps the archive's gaps and tail, and swaps in replacements while rewriting offsets and sizes.
 * PlanBytes joins a plan into bytes, and MatchesPlan checks written output against one.
 */
#include "writers/vfs_writer.h"

#include <algorithm>
#include <cstring>

#include "vfs_archive/vfs_format.h"

namespace {

constexpr uint64_t LargestArchive = 0xFFFFFFFFu; // offsets and sizes are 32-bit

// `entry` and `other` name the directory entries involved (other only for two members sharing
// bytes); results that concern no entry leave both 0.
VfsPlanOutcome Refused(VfsPlanResult result, size_t entry = 0, size_t other = 0) {
  return VfsPlanOutcome{result, entry, other};
}

} // namespace

// Copies at most 13 bytes of the name and pads the rest with zeros, so "A.BIN" gives 5 bytes then
// 8 zeros, and a 13-character name ends with no zero byte.
std::array<uint8_t, 13> VfsNameField(const std::string& name) {
  std::array<uint8_t, 13> field{};
  for (size_t i = 0; i < name.size() && i < field.size(); ++i) field[i] = static_cast<uint8_t>(name[i]);
  return field;
}

// With index equal to the entry count this gives the end of the directory, where the first
// member's data begins.
uint32_t VfsEntryPosition(size_t index) { return static_cast<uint32_t>(VfsHeaderSize + VfsEntrySize * index); }

// Members' data follow the directory in the given order: for members of 10 and 4 bytes, the first
// starts at VfsEntryPosition(2) and the second 10 bytes later.
VfsLayout LayOutVfs(const std::vector<VfsMember>& members) {
  VfsLayout layout;
  layout.EntryCount = static_cast<uint16_t>(members.size());
  layout.DirectorySize = static_cast<uint32_t>(members.size() * VfsEntrySize);
  uint32_t offset = VfsEntryPosition(members.size());
  for (const VfsMember& member : members) {
    VfsEntryFields entry;
    entry.Name = VfsNameField(member.Name);
    entry.DataOffset = offset;
    entry.DataSize = static_cast<uint32_t>(member.Data.size());
    layout.Entries.push_back(entry);
    layout.Data.insert(layout.Data.end(), member.Data.begin(), member.Data.end());
    offset += entry.DataSize;
  }
  return layout;
}

Bytes WriteVfsHead(const VfsLayout& layout) {
  Bytes out;
  PutU16(out, VfsMagic);
  PutU16(out, 0);
  PutU16(out, layout.EntryCount);
  PutU16(out, 0);
  PutU32(out, layout.DirectorySize);
  PutU32(out, 0);
  // Each entry is written as name, 6 zero bytes, offset, size, then 5 zero bytes.
  for (const VfsEntryFields& entry : layout.Entries) {
    out.insert(out.end(), entry.Name.begin(), entry.Name.end());
    out.insert(out.end(), 6, 0);
    PutU32(out, entry.DataOffset);
    PutU32(out, entry.DataSize);
    out.insert(out.end(), 5, 0);
  }
  return out;
}

Bytes WriteVfs(const VfsLayout& layout) {
  Bytes out = WriteVfsHead(layout);
  out.insert(out.end(), layout.Data.begin(), layout.Data.end());
  return out;
}

Bytes MakeVfs(const std::vector<VfsMember>& members) { return WriteVfs(LayOutVfs(members)); }

uint64_t VfsPlan::Size() const {
  uint64_t size = Head.size();
  for (const VfsPiece& piece : Pieces) size += piece.Size;
  return size;
}

// Each piece is the member's own VfsPiece, so the plan refers to the caller's data rather than
// holding a copy.
VfsPlanOutcome PlanVfsPack(const std::vector<VfsPackMember>& members, VfsPlan* plan) {
  if (members.size() > VfsMostEntries) return Refused(VfsTooManyMembers);
  // The directory as LayOutVfs would make it, the data left where they lie.
  VfsLayout layout;
  layout.EntryCount = static_cast<uint16_t>(members.size());
  layout.DirectorySize = static_cast<uint32_t>(members.size() * VfsEntrySize);
  uint64_t offset = VfsEntryPosition(members.size());
  plan->Pieces.clear();
  for (size_t i = 0; i < members.size(); ++i) {
    const VfsPackMember& member = members[i];
    // The offset is kept in 64 bits so this sum cannot wrap before the 32-bit limit is checked.
    if (offset + member.Data.Size > LargestArchive) return Refused(VfsTooLarge, i);
    VfsEntryFields entry;
    entry.Name = VfsNameField(member.Name);
    entry.DataOffset = static_cast<uint32_t>(offset);
    entry.DataSize = static_cast<uint32_t>(member.Data.Size);
    layout.Entries.push_back(entry);
    plan->Pieces.push_back(member.Data);
    offset += member.Data.Size;
  }
  plan->Head = WriteVfsHead(layout);
  return VfsPlanOutcome{};
}

VfsPlanOutcome PlanVfsReplaceFromHead(const InputRange& head, uint64_t archiveSize,
                                      const std::vector<VfsReplacement>& replacements, VfsPlan* plan) {
  // `head` may hold only the archive's start; it must reach the directory's end, while archiveSize
  // bounds the members.
  if (IsVfsHeader(head, head.First) == 0) return Refused(VfsNotAnArchive);
  const size_t count = ReadU16(head.First + VfsEntryCountAt);
  const size_t directoryEnd = VfsEntryPosition(count);
  if (directoryEnd > archiveSize || directoryEnd > head.Size) return Refused(VfsDirectoryPastEnd);
  struct Member {
    size_t Entry;
    uint64_t Offset, Size;
  };
  std::vector<Member> members;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = head.First + VfsEntryPosition(i);
    const Member m{i, ReadU32(entry + VfsDataOffsetAt), ReadU32(entry + VfsDataSizeAt)};
    if (m.Offset < directoryEnd || m.Offset + m.Size > archiveSize) return Refused(VfsMemberOutside, i);
    members.push_back(m);
  }
  // The members in the order of their data; their gaps and the tail are kept.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.Offset < b.Offset; });
  // After sorting, only neighbours need comparing; members of size 0 are exempt, so they may sit
  // inside another's bytes.
  for (size_t k = 1; k < members.size(); ++k) {
    const Member& before = members[k - 1];
    if (before.Size != 0 && members[k].Size != 0 && before.Offset + before.Size > members[k].Offset) {
      return Refused(VfsMembersShareBytes, before.Entry, members[k].Entry);
    }
  }
  // When the same entry is replaced more than once, the last replacement wins.
  std::vector<const VfsPiece*> replaced(count, nullptr);
  for (const VfsReplacement& r : replacements) {
    if (r.Entry >= count) return Refused(VfsNoSuchEntry, r.Entry);
    replaced[r.Entry] = &r.Data;
  }
  // Kept pieces have no data pointer, only their archive offset; PlanVfsReplace fills the pointer
  // in.
  const auto kept = [](uint64_t from, uint64_t size) {
    return VfsPiece{nullptr, static_cast<size_t>(size), VfsArchiveBytes, from};
  };
  plan->Head.assign(head.First, head.First + directoryEnd);
  plan->Pieces.clear();
  // `next` follows positions in the old archive and `written` follows positions in the new one;
  // they drift apart when a replacement changes a member's size.
  uint64_t next = directoryEnd; // next byte of the archive not yet taken
  uint64_t written = directoryEnd;
  for (const Member& m : members) {
    if (m.Offset > next) {
      plan->Pieces.push_back(kept(next, m.Offset - next));
      written += m.Offset - next;
      next = m.Offset;
    }
    const VfsPiece data = replaced[m.Entry] != nullptr ? *replaced[m.Entry] : kept(m.Offset, m.Size);
    // A member of size 0 inside another's bytes moves to where that one ends.
    const uint64_t offset = written;
    if (offset + data.Size > LargestArchive) return Refused(VfsTooLarge, m.Entry);
    const size_t entryAt = VfsEntryPosition(m.Entry);
    PokeU32(plan->Head, entryAt + VfsDataOffsetAt, static_cast<uint32_t>(offset));
    PokeU32(plan->Head, entryAt + VfsDataSizeAt, static_cast<uint32_t>(data.Size));
    if (data.Size != 0) plan->Pieces.push_back(data);
    written += data.Size;
    // The max stops a zero-size member inside another's bytes from moving `next` back, which would
    // copy those bytes twice.
    next = std::max<uint64_t>(next, m.Offset + m.Size);
  }
  if (next < archiveSize) {
    plan->Pieces.push_back(kept(next, archiveSize - next));
    written += archiveSize - next;
  }
  if (written > LargestArchive) return Refused(VfsTooLarge);
  return VfsPlanOutcome{};
}

VfsPlanOutcome PlanVfsReplace(const InputRange& archive, const std::vector<VfsReplacement>& replacements,
                              VfsPlan* plan) {
  const VfsPlanOutcome outcome = PlanVfsReplaceFromHead(archive, archive.Size, replacements, plan);
  if (outcome.Result != VfsPlanned) return outcome;
  // Only pieces taken from the archive lack data, so replacements' own pointers are left alone.
  for (VfsPiece& piece : plan->Pieces) {
    if (piece.Data == nullptr && piece.Source == VfsArchiveBytes) piece.Data = archive.First + piece.From;
  }
  return outcome;
}

Bytes PlanBytes(const VfsPlan& plan) {
  Bytes bytes = plan.Head;
  for (const VfsPiece& piece : plan.Pieces) bytes.insert(bytes.end(), piece.Data, piece.Data + piece.Size);
  return bytes;
}

bool MatchesPlan(const InputRange& written, const VfsPlan& plan) {
  if (written.Size != plan.Size()) return false;
  // The head is compared first, then each piece at its running position; Size already made sure
  // every piece lies inside `written`.
  if (!plan.Head.empty() && std::memcmp(written.First, plan.Head.data(), plan.Head.size()) != 0) return false;
  size_t at = plan.Head.size();
  for (const VfsPiece& piece : plan.Pieces) {
    if (piece.Size != 0 && std::memcmp(written.First + at, piece.Data, piece.Size) != 0) return false;
    at += piece.Size;
  }
  return true;
}
