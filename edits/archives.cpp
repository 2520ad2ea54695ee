/*
 * Recognises an archive by running each known format's head check on the input's first bytes. It
 * lists members by giving the format's enumerator a catalogue whose record storage is a local
 * vector, grown through ResizeVector. It also produces single members by their listed position.
 * LocateMember and ProduceMember both point into the input at that position, zero a cursor and
 * call the format's locator. ProduceMember then sizes an output buffer and calls the writer with
 * the same cursor, so the locator has to run before the writer.
 */
#include "edits/archives.h"

#include <cstring>
#include <new>

#include "archive/catalogue.h"
#include "common/result_codes.h"
#include "container/frames.h"
#include "ipq_archive/ipq_frames.h"
#include "vfs_archive/vfs_format.h"

namespace edits {

namespace {

// The catalogue's record storage: a vector that Block points at.
int32_t ResizeVector(Catalogue* catalogue, int32_t capacity) {
  // The catalogue's Block must point at a std::vector<FileInfo>, as ListMembers sets it up.
  auto* records = static_cast<std::vector<FileInfo>*>(catalogue->Block);
  try {
    // The vector is sized to one more record than the capacity asked for.
    records->resize(static_cast<size_t>(capacity) + 1, FileInfo{});
  } catch (const std::bad_alloc&) {
    return ResultNoMemory;
  }
  // Records is pointed at the vector's data again because a resize can move the storage, and the
  // enumerator writes through Records.
  catalogue->Records = records->data();
  return ResultSuccess;
}

// The scratch record a locator hands to its writer: large enough for either format's.
union MemberCursor {
  VfsMemberCursor Vfs;
  FrameWalk Ipq;
};

const uint8_t* MemberPointer(const InputRange& input, uint64_t position) {
  return position < input.Size ? input.First + position : nullptr;
}

} // namespace

bool DetectArchive(const InputRange& input, ArchiveKind* kind) {
  // The head checks read only the bytes they are shown: never more than the input holds.
  static const ArchiveKind Kinds[] = {{"VFS archive", &VfsFormat}, {"IPQ archive of frames", &IpqFormat}};
  for (const ArchiveKind& candidate : Kinds) {
    // A format is skipped when the input is shorter than its head. VFS is tried before IPQ, and
    // the first check that passes decides the kind.
    if (input.Size < candidate.Format->HeadSize) continue;
    if (candidate.Format->CheckHead(InputRange{input.First, candidate.Format->HeadSize}) != 0) {
      *kind = candidate;
      return true;
    }
  }
  return false;
}

int32_t ListMembers(const InputRange& input, const ArchiveFormat& format, std::vector<FileInfo>* members) {
  // The vector starts with one record so that Records points at real storage before the enumerator
  // first calls Resize.
  std::vector<FileInfo> records(1, FileInfo{});
  Catalogue catalogue{};
  catalogue.Mode = ListMode;
  catalogue.Block = &records;
  catalogue.Records = records.data();
  catalogue.Resize = ResizeVector;
  const int32_t result = format.Enumerate(input, input.First, &catalogue);
  // FinishCatalogue runs on failure as well as success. Only on success is the vector trimmed to
  // Count and moved out.
  FinishCatalogue(&catalogue, result);
  if (result != ResultSuccess) return result;
  records.resize(static_cast<size_t>(catalogue.Count));
  *members = std::move(records);
  return ResultSuccess;
}

std::string MemberName(const FileInfo& record) {
  char full[FullNameBufferSize];
  JoinFullName(record, full);
  return full;
}

std::string MethodName(const FileInfo& record) {
  const void* end = std::memchr(record.Method, 0, sizeof record.Method);
  // When the field holds no NUL, the whole field is taken as the tag.
  const size_t length = end == nullptr ? sizeof record.Method : static_cast<const uint8_t*>(end) - record.Method;
  return std::string(reinterpret_cast<const char*>(record.Method), length);
}

// For example, 0x82 leads a two-byte character, while 0xA1 to 0xDF fall between the two ranges and
// are not lead bytes.
bool IsCp932LeadByte(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

int32_t LocateMember(const InputRange& input, const ArchiveFormat& format, uint64_t position, std::string* name,
                     int32_t* size) {
  const uint8_t* member = MemberPointer(input, position);
  // A position at or past the input's end has no member, so it is reported as not this format.
  if (member == nullptr) return ResultNotOurFormat;
  MemberCursor cursor;
  // The locator gets a zeroed cursor that is large enough for either format's state.
  std::memset(&cursor, 0, sizeof cursor);
  char buffer[MemberNameBufferSize] = {};
  const int32_t result = format.Locate(input, member, buffer, size, &cursor);
  // The last byte is zeroed whatever the locator wrote, so copying the name stops inside the
  // buffer.
  buffer[MemberNameBufferSize - 1] = '\0';
  if (result == ResultSuccess) *name = buffer;
  return result;
}

int32_t ProduceMember(const InputRange& input, const ArchiveFormat& format, uint64_t position,
                      const Progress& progress, MemberOutput* output) {
  const uint8_t* member = MemberPointer(input, position);
  if (member == nullptr) return ResultNotOurFormat;
  MemberCursor cursor;
  std::memset(&cursor, 0, sizeof cursor);
  char buffer[MemberNameBufferSize] = {};
  int32_t size = 0;
  int32_t result = format.Locate(input, member, buffer, &size, &cursor);
  buffer[MemberNameBufferSize - 1] = '\0';
  if (result != ResultSuccess) return result;
  // A negative size from the locator is refused before it can become a vector length.
  if (size < 0) return ResultBrokenData;
  output->Name = buffer;
  try {
    output->Bytes.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    return ResultNoMemory;
  }
  // An empty member needs no writer call.
  if (size == 0) return ResultSuccess;
  // The writer continues from the cursor that the locator filled.
  return format.Write(input, member, output->Bytes.data(), size, progress, &cursor);
}

} // namespace edits
