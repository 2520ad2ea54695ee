// Writing: pictures by fcview encode's routines (never a colour reduced,
// every file decoded again and compared before it is handed back), VFS
// archives by the plans behind fcview pack and replace, which the package
// writes piece by piece from where the data lie.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <utility>
#include <vector>

#include "edits/encode.h"
#include "edits/frame_replace.h"
#include "edits/vfs_pack.h"
#include "python/src/bindings.h"
#include "python/src/failures.h"

namespace py = pybind11;

namespace fcpictures {

namespace {

edits::EncodedKind KindNamed(const std::string& name) {
  if (name == "ipf") return edits::EncodedKind::Ipf;
  if (name == "ipq") return edits::EncodedKind::Ipq;
  if (name == "mcg") return edits::EncodedKind::Mcg;
  throw py::value_error("the picture format is 'ipf', 'ipq' or 'mcg'");
}

// A picture as fcview's PNG reader hands it to the encoders: with
// `indexDepth` 1, 2, 4 or 8 one index a pixel and the palette's RGB triples,
// with 0 RGB triples.
edits::PngPicture PictureOf(int32_t width, int32_t height, int32_t indexDepth, const std::string& palette,
                             const py::buffer& pixels, const std::string& which) {
  const BufferBytes data = RequestBytes(pixels);
  edits::PngPicture picture;
  picture.Image.Width = width;
  picture.Image.Height = height;
  picture.IndexDepth = indexDepth;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (width <= 0 || height <= 0) RaiseValueError(which + "has no pixels");
  if (data.Size() != count * (indexDepth > 0 ? 1 : 3)) throw py::value_error("the pixel data do not match the size");
  if (indexDepth == 0) {
    picture.Image.Rgb.assign(data.Data(), data.Data() + data.Size());
    return picture;
  }
  for (size_t i = 0; i + 2 < palette.size(); i += 3) {
    const auto* rgb = reinterpret_cast<const uint8_t*>(palette.data() + i);
    picture.Palette.push_back((uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2]);
  }
  picture.Indexes.assign(data.Data(), data.Data() + data.Size());
  picture.Image.Rgb.resize(count * 3);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t index = picture.Indexes[i];
    if (index >= picture.Palette.size()) RaiseValueError(which + "has a pixel whose index lies beyond its palette");
    const uint32_t rgb = picture.Palette[index];
    picture.Image.Rgb[3 * i] = static_cast<uint8_t>(rgb >> 16);
    picture.Image.Rgb[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
    picture.Image.Rgb[3 * i + 2] = static_cast<uint8_t>(rgb);
  }
  return picture;
}

// An IPQ frame's (left, top) each, checked against what its header holds.
std::vector<edits::FramePlace> PlacesOf(const std::vector<std::pair<int32_t, int32_t>>& given) {
  std::vector<edits::FramePlace> places;
  for (size_t k = 0; k < given.size(); ++k) {
    const auto [left, top] = given[k];
    if (left < 0 || top < 0 || left > 0xFFFF || top > 0xFFFF) {
      RaiseValueError("frame " + std::to_string(k + 1) + "'s offset (" + std::to_string(left) + ", " +
                      std::to_string(top) + ") lies outside 0 to 65535, the places an IPQ frame can take");
    }
    places.push_back(edits::FramePlace{static_cast<uint16_t>(left), static_cast<uint16_t>(top)});
  }
  return places;
}

// The file's bytes for pictures given as (width, height, index depth, palette, pixels);
// `smallest`: fcview encode --smallest's deeper search; `places`: an IPQ's frames at
// these (left, top), one a picture, else all at (0, 0).
py::bytes Encode(const std::string& format, const py::list& pictures, bool smallest,
                 const std::vector<std::pair<int32_t, int32_t>>& places) {
  const edits::EncodedKind kind = KindNamed(format);
  const std::vector<edits::FramePlace> placed = PlacesOf(places);
  std::vector<edits::PngPicture> decoded;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const py::tuple picture = pictures[k].cast<py::tuple>();
    const std::string which = pictures.size() > 1 ? "picture " + std::to_string(k + 1) + " " : "the picture ";
    decoded.push_back(PictureOf(picture[0].cast<int32_t>(), picture[1].cast<int32_t>(), picture[2].cast<int32_t>(),
                                picture[3].cast<std::string>(), picture[4].cast<py::buffer>(), which));
  }
  std::vector<uint8_t> file;
  std::string reason;
  bool encoded;
  {
    py::gil_scoped_release unlocked;
    const EncodeLevel level = smallest ? EncodeLevel::Smallest : EncodeLevel::Default;
    encoded = edits::EncodePictures(kind, decoded, &file, &reason, level, placed) &&
              edits::VerifyEncoded(kind, file.data(), file.size(), decoded, &reason);
  }
  if (!encoded) RaiseValueError(reason);
  return py::bytes(reinterpret_cast<const char*>(file.data()), file.size());
}

// The IPQ file's bytes with frame `index` made of the picture, as fcview
// replace makes them; a refusal names whom it is about: the file or the picture.
py::bytes ReplaceFrame(const py::buffer& ipq, int32_t index, const py::tuple& picture, const std::string& file,
                       const std::string& source) {
  const BufferBytes bytes = RequestBytes(ipq);
  const edits::PngPicture decoded = PictureOf(picture[0].cast<int32_t>(), picture[1].cast<int32_t>(), picture[2].cast<int32_t>(),
                                               picture[3].cast<std::string>(), picture[4].cast<py::buffer>(), source + " ");
  std::vector<uint8_t> made;
  std::string reason;
  edits::FrameFault fault = edits::FrameFault::Ipq;
  bool replaced;
  {
    py::gil_scoped_release unlocked;
    replaced = edits::ReplaceIpqFrame(InputRange{bytes.Data(), bytes.Size()}, index, decoded, &made, &reason, &fault);
  }
  if (!replaced) RaiseValueError((fault == edits::FrameFault::Picture ? source : file) + ": " + reason);
  return py::bytes(reinterpret_cast<const char*>(made.data()), made.size());
}

// A VFS plan with the buffers its pieces lie in, kept exported while it lives.
struct ArchivePlan {
  edits::VfsPlan Plan;
  std::vector<std::unique_ptr<BufferBytes>> Sources;
  const BufferBytes& Keep(const py::buffer& buffer) {
    Sources.push_back(std::make_unique<BufferBytes>(RequestBytes(buffer)));
    return *Sources.back();
  }
};

edits::VfsPiece PieceOf(const BufferBytes& bytes) { return edits::VfsPiece{bytes.Data(), bytes.Size()}; }

std::unique_ptr<ArchivePlan> PlanPack(const std::vector<std::pair<py::bytes, py::buffer>>& members) {
  auto plan = std::make_unique<ArchivePlan>();
  std::vector<edits::PackMember> packed;
  for (const auto& member : members) packed.push_back(edits::PackMember{member.first, PieceOf(plan->Keep(member.second))});
  std::string reason;
  if (!edits::PlanPack(packed, &plan->Plan, &reason)) RaiseValueError(reason);
  return plan;
}

std::unique_ptr<ArchivePlan> PlanReplace(const py::buffer& archive, const std::vector<std::pair<size_t, py::buffer>>& replacements) {
  auto plan = std::make_unique<ArchivePlan>();
  const BufferBytes& original = plan->Keep(archive);
  std::vector<edits::Replacement> replaced;
  for (const auto& replacement : replacements) {
    replaced.push_back(edits::Replacement{replacement.first, PieceOf(plan->Keep(replacement.second))});
  }
  std::string reason;
  if (!edits::PlanReplace(InputRange{original.Data(), original.Size()}, replaced, &plan->Plan, &reason)) {
    RaiseValueError(reason);
  }
  return plan;
}

// Writes the archive's bytes in order into a binary file object, each piece
// straight from where it lies (a view that lives only for the write).
void WriteTo(const ArchivePlan& plan, const py::object& file) {
  const py::object write = file.attr("write");
  write(py::bytes(reinterpret_cast<const char*>(plan.Plan.Head.data()), plan.Plan.Head.size()));
  for (const edits::VfsPiece& piece : plan.Plan.Pieces) {
    if (piece.Size > 0) write(py::memoryview::from_memory(piece.Data, static_cast<ssize_t>(piece.Size)));
  }
}

bool Matches(const ArchivePlan& plan, const py::buffer& written) {
  const BufferBytes bytes = RequestBytes(written);
  return edits::MatchesPlan(InputRange{bytes.Data(), bytes.Size()}, plan.Plan);
}

} // namespace

void BindWriters(py::module_& module) {
  module.def("encode", &Encode, py::arg("format"), py::arg("pictures"), py::arg("smallest") = false,
             py::arg("places") = std::vector<std::pair<int32_t, int32_t>>{},
             "An IPF, IPQ or MCG file made as fcview encode makes it, an IPQ's frames at the places given; "
             "ValueError when it cannot be.");
  module.def("replace_frame", &ReplaceFrame, "An IPQ file with one frame made of a picture in its palette, as fcview replace makes it.");
  py::class_<ArchivePlan>(module, "ArchivePlan", "A VFS archive to be written: its head and the data where they lie.")
      .def("write_to", &WriteTo, "Writes the archive's bytes into a binary file object.")
      .def("matches", &Matches, "Whether a written archive holds exactly the planned bytes.")
      .def_property_readonly("size", [](const ArchivePlan& plan) { return plan.Plan.Size(); });
  module.def("plan_pack", &PlanPack, "The plan of fcview pack for (name bytes, data) members.");
  module.def("plan_replace", &PlanReplace, "The plan of fcview replace for (directory entry, data) replacements.");
}

} // namespace fcpictures
