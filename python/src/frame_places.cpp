// Frame places: an IPQ file the encoders made, its frames set at the
// offsets they had where they came from. The encoders start every frame at
// (0, 0); a frame's place lies in its own picture header, so setting it
// touches four bytes a frame and none of the pixels.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "common/input_range.h"
#include "container/frames.h"
#include "container/picture_image.h"
#include "python/src/bindings.h"
#include "python/src/failures.h"

namespace py = pybind11;

namespace fcpictures {

namespace {

constexpr size_t PlaceInHeader = 16; // chunk header (8), width, height, a 32-bit field, then left and top

void PutU16At(uint8_t* at, int32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The IPQ's bytes with frame k at places[k] (left, top), each 0 to 65535.
py::bytes PlaceFrames(const py::buffer& ipq, const std::vector<std::pair<int32_t, int32_t>>& places) {
  const BufferBytes given = RequestBytes(ipq);
  std::vector<uint8_t> file(given.Data(), given.Data() + given.Size());
  const InputRange input{file.data(), file.size()};
  const PictureImage picture{input, input.First};
  if (FrameCount(picture) != static_cast<int32_t>(places.size())) {
    RaiseValueError(std::to_string(places.size()) + " offsets given for " + std::to_string(FrameCount(picture)) +
                    " frames");
  }
  for (size_t k = 0; k < places.size(); ++k) {
    const auto [left, top] = places[k];
    if (left < 0 || top < 0 || left > 0xFFFF || top > 0xFFFF) {
      RaiseValueError("frame " + std::to_string(k + 1) + "'s offset (" + std::to_string(left) + ", " +
                      std::to_string(top) + ") lies outside 0 to 65535, the places an IPQ frame can take");
    }
    const uint8_t* chunk = FrameChunk(picture, static_cast<int32_t>(k));
    if (chunk == nullptr || !IsReadable(input, chunk, BitmapHeaderSize)) RaiseValueError("not an IPQ file the encoders made");
    uint8_t* at = file.data() + (chunk - file.data()) + PlaceInHeader;
    PutU16At(at, left);
    PutU16At(at + 2, top);
  }
  return py::bytes(reinterpret_cast<const char*>(file.data()), file.size());
}

} // namespace

void BindFramePlaces(py::module_& module) {
  module.def("place_frames", &PlaceFrames, "An IPQ file's bytes with every frame at the (left, top) given for it.");
}

} // namespace fcpictures
