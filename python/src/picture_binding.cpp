// Pictures: collected through the loader core (its limits, its one-sentence
// failures), described by fcview's routines, decoded as every host decodes
// them into the DIB the picture filter hands to hosts. The DIB's rows go to
// Pillow as they are (bottom row first, padded rows): 8-bit rows become the
// image's own memory, the others are copied once, into the image.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <vector>

#include "common/result_codes.h"
#include "container/ipq_display_mode.h"
#include "container/picture_kind.h"
#include "edits/pictures.h"
#include "picture_filter/frames/shown_picture.h"
#include "picture_filter/picture_loader.h"
#include "python/src/bindings.h"
#include "python/src/failures.h"
#include "python/src/lenient_decode.h"

namespace py = pybind11;

namespace fcpictures {

namespace {

// One picture's bytes as they arrive, in the loader core's bounded buffer.
struct PictureBytes {
  PictureLoader Loader;
  PictureBytes() { BeginPictureLoad(&Loader, DesktopLoaderLimits); }
  ~PictureBytes() { EndPictureLoad(&Loader); }
  PictureBytes(const PictureBytes&) = delete;
  PictureBytes& operator=(const PictureBytes&) = delete;
  InputRange Input() const { return InputRange{Loader.Data, Loader.Size}; }
};

void Feed(PictureBytes& bytes, const py::buffer& data) {
  const BufferBytes piece = RequestBytes(data);
  const int32_t result = AppendPictureBytes(&bytes.Loader, piece.Data(), piece.Size());
  if (result != ResultSuccess) RaiseLoadFailure(result);
}

bool Probe(PictureBytes& bytes) {
  const int32_t result = ProbePictureSize(&bytes.Loader);
  if (result == LoadNeedsMoreData) return false;
  if (result != ResultSuccess) RaiseLoadFailure(result);
  return true;
}

void Finish(PictureBytes& bytes) {
  PictureSize size;
  const int32_t result = DescribeLoadedPicture(&bytes.Loader, &size);
  if (result != ResultSuccess) RaiseLoadFailure(result);
}

const char* KindText(PictureKind kind) {
  switch (kind) {
    case IpfPicture: return "IPF";
    case IpqPicture: return "IPQ";
    case McgPicture: return "MCG";
    default: return nullptr;
  }
}

// Kind, size and depth as the loader knows them (an IPQ as its stacked
// picture), and for an IPQ every frame's width, height, left and top.
py::dict Describe(const PictureBytes& bytes) {
  if (!bytes.Loader.SizeKnown) RaiseLoadFailure(ResultBrokenData);
  edits::PictureSummary summary;
  const int32_t result = edits::DescribePicture(bytes.Input(), &summary);
  if (result != ResultSuccess) RaiseLoadFailure(result);
  py::list frames;
  for (const edits::FrameSize& frame : summary.FrameSizes) {
    frames.append(py::make_tuple(frame.Width, frame.Height, frame.Left, frame.Top));
  }
  const PictureSize& known = bytes.Loader.Known;
  py::dict description;
  description["kind"] = KindText(known.Kind);
  description["width"] = known.Width;
  description["height"] = known.Height;
  description["depth"] = known.Depth;
  description["frames"] = frames;
  return description;
}

const char* RawModeOf(int32_t depth) {
  switch (depth) {
    case 1: return "P;1";
    case 4: return "P;4";
    case 8: return "P";
    default: return "BGR";
  }
}

// The picture (frame -1: an IPQ all frames stacked, as display mode 1 shows
// it) or one IPQ frame alone, described and decoded as every host does, within
// the loader's limits. Gives the raw mode, the DIB's stride, the palette as
// RGB triples and the DIB's rows, bottom row first. `lenient`: pixel data
// that end early or break off give the rows decoded so far, the rest left at
// index (or colour) 0.
py::tuple Decode(const PictureBytes& bytes, int32_t frame, bool lenient) {
  if (!bytes.Loader.SizeKnown) RaiseLoadFailure(ResultBrokenData);
  const InputRange input = bytes.Input();
  const PictureImage picture{input, input.First};
  const ShownPart part = frame >= 0 ? FrameShown(frame) : WholeShown(ShowConnected);
  ShownPicture shown;
  int32_t result = DescribeShownPicture(picture, part, bytes.Loader.Limits, &shown);
  if (result != ResultSuccess) RaiseLoadFailure(result);
  const PictureInfo& info = shown.Info;
  const DibLayout& layout = shown.Layout;

  // 8-bit rows become a Pillow image's memory, so they are a bytearray; the rest go through Pillow's unpacking.
  const ZeroedBlock rows = ZeroedBytes(static_cast<size_t>(layout.ImageSize), info.ColorDepth == 8);
  uint8_t table[4 * 256] = {};
  const DibTarget dib{layout.ColourEntries > 0 ? table : nullptr, layout.ColourEntries, rows.First, layout.Stride,
                      info.Height};
  {
    py::gil_scoped_release unlocked;
    result = DecodeShownPicture(picture, part, dib, Progress{nullptr, 0});
  }
  const bool cutShort = result == DataEnded || result == ResultBrokenData;
  if (result != ResultSuccess && !(lenient && cutShort)) RaiseLoadFailure(result);
  if (result != ResultSuccess) DecodeWhatIsThere(picture, part, dib);
  std::string palette;
  for (int32_t i = 0; i < layout.ColourEntries; ++i) {
    const uint8_t* entry = table + 4 * i; // blue, green, red, reserved
    palette += {static_cast<char>(entry[2]), static_cast<char>(entry[1]), static_cast<char>(entry[0])};
  }
  return py::make_tuple(RawModeOf(info.ColorDepth), layout.Stride, py::bytes(palette), rows.Object);
}

// The kind the first 12 bytes show, or None.
py::object KindOfHead(const py::bytes& head) {
  const std::string text = head;
  if (text.size() < 12) return py::none();
  const char* kind = KindText(DetectPictureKind(reinterpret_cast<const uint8_t*>(text.data())));
  return kind == nullptr ? py::none() : py::object(py::str(kind));
}

} // namespace

void BindPictures(py::module_& module) {
  py::class_<PictureBytes>(module, "PictureBytes",
                           "One picture's bytes, collected through the loader core up to its limits.")
      .def(py::init<>())
      .def("feed", &Feed, "Adds the next bytes; OSError once they are more than the loader takes.")
      .def("probe", &Probe, "True once the headers are in and describe the picture; OSError when they never will.")
      .def("finish", &Finish, "After the last byte: OSError when the bytes describe no picture.")
      .def("describe", &Describe, "Kind, size, depth and the IPQ frames' sizes and positions.")
      .def("decode", &Decode, py::arg("frame") = -1, py::arg("lenient") = false,
           "Raw mode, stride, RGB palette and the DIB rows of the picture or of one IPQ frame.")
      .def_property_readonly("size", [](const PictureBytes& bytes) { return bytes.Loader.Size; });
  module.def("kind_of_head", &KindOfHead, "'IPF', 'IPQ' or 'MCG' for the first 12 bytes of a picture, else None.");
  module.def("failure_text", &LoadFailureSentence, "The loader's sentence for a result code.");
  module.attr("BROKEN_DATA") = ResultBrokenData;
  module.attr("MAX_INPUT_BYTES") = DesktopLoaderLimits.MaxInputBytes;
}

} // namespace fcpictures
