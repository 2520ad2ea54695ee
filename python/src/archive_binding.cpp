// Archives: VFS archives and IPQ files as archives of frames, recognised,
// listed and read by the editing library's routines over the formats' own enumerators,
// locators and writers. The archive's bytes are whatever buffer Python hands
// over (a read-only memory map): only the pages that are read are touched.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "common/result_codes.h"
#include "edits/archives.h"
#include "edits/names.h"
#include "edits/pictures.h"
#include "ipq_archive/ipq_frames.h"
#include "python/src/bindings.h"
#include "python/src/failures.h"
#include "vfs_archive/vfs_format.h"

namespace py = pybind11;

namespace fcpictures {

namespace {

const ArchiveFormat& FormatNamed(const std::string& name) {
  if (name == "vfs") return VfsFormat;
  if (name == "ipq") return IpqFormat;
  throw py::value_error("the archive format is 'vfs' or 'ipq'");
}

// Why an archive cannot be listed or read, in words a user can act on (the
// result numbers are the plug-ins' business). Running out of memory is no
// fault of the file: it is MemoryError.
[[noreturn]] void RaiseArchiveFailure(const std::string& what, int32_t result) {
  if (result == ResultNoMemory) {
    PyErr_NoMemory();
    throw py::error_already_set();
  }
  RaiseOsError(what + (result == ResultNotOurFormat ? "it is not a VFS archive or IPQ file" : "its data are broken"));
}

py::object DetectFormat(const py::buffer& archive) {
  const BufferBytes bytes = RequestBytes(archive);
  edits::ArchiveKind kind{};
  if (!edits::DetectArchive(InputRange{bytes.Data(), bytes.Size()}, &kind)) return py::none();
  return py::str(kind.Format == &VfsFormat ? "vfs" : "ipq");
}

// Every member as (name bytes, position, stored size, size, method), in the archive's order.
py::list List(const py::buffer& archive, const std::string& format) {
  const BufferBytes bytes = RequestBytes(archive);
  std::vector<FileInfo> records;
  const int32_t result = edits::ListMembers(InputRange{bytes.Data(), bytes.Size()}, FormatNamed(format), &records);
  if (result != ResultSuccess) RaiseArchiveFailure("cannot be listed: ", result);
  py::list members;
  for (const FileInfo& record : records) {
    members.append(py::make_tuple(py::bytes(edits::MemberName(record)), uint64_t{record.Position},
                                  uint64_t{record.CompressedSize}, uint64_t{record.FileSize},
                                  edits::MethodName(record)));
  }
  return members;
}

// The member listed at `position`, as extraction writes it.
py::bytes Read(const py::buffer& archive, const std::string& format, uint64_t position) {
  const BufferBytes bytes = RequestBytes(archive);
  const ArchiveFormat& kind = FormatNamed(format);
  const InputRange input{bytes.Data(), bytes.Size()};
  edits::MemberOutput output;
  int32_t result;
  {
    py::gil_scoped_release unlocked;
    result = edits::ProduceMember(input, kind, position, Progress{nullptr, 0}, &output);
  }
  if (result != ResultSuccess) RaiseArchiveFailure("cannot be read: ", result);
  return py::bytes(reinterpret_cast<const char*>(output.Bytes.data()), output.Bytes.size());
}

py::str Text(const py::bytes& name) { return edits::MemberText(name); }

py::bytes NameBytes(const std::string& text) {
  std::string bytes, reason;
  if (!edits::MemberBytes(text, &bytes, &reason)) RaiseValueError("the name \"" + text + "\" " + reason);
  return py::bytes(bytes);
}

bool IsPlainName(const std::string& text) { return edits::IsPlainText(text); }

bool Matches(const std::string& pattern, const std::string& text) { return edits::NameMatches(pattern, text); }

} // namespace

void BindArchives(py::module_& module) {
  module.def("detect_archive", &DetectFormat, "'vfs' or 'ipq' for the archive's first bytes, else None.");
  module.def("list_members", &List, "(name bytes, position, stored size, size, method) of every member.");
  module.def("read_member", &Read, "The bytes of the member listed at a position.");
  module.def("member_text", &Text, "A member name's bytes (code page 932) as fcview shows them.");
  module.def("member_bytes", &NameBytes, "The code page 932 bytes of a name given as fcview shows it.");
  module.def("is_plain_name", &IsPlainName, "Whether a name is safe as a file name directly inside a folder.");
  module.def("name_matches", &Matches, "Whether a name matches a pattern (* and ?, ASCII letters in either case).");
}

} // namespace fcpictures
