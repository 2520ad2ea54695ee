// The parts of the extension module, each adding its functions and classes.
#pragma once
#include <pybind11/pybind11.h>

namespace fcpictures {

void BindPictures(pybind11::module_& module);
void BindArchives(pybind11::module_& module);
void BindWriters(pybind11::module_& module);

// `size` zero bytes to be filled in place before anyone else sees them: a
// bytearray, or a bytes object (which Pillow's raw decoder requires).
struct ZeroedBlock {
  pybind11::object Object;
  uint8_t* First;
};
ZeroedBlock ZeroedBytes(size_t size, bool mutableBytes);

// The bytes a buffer object (bytes, bytearray, memoryview, mmap) exposes;
// the buffer_info keeps them exported while it lives.
struct BufferBytes {
  pybind11::buffer_info Info;
  const uint8_t* Data() const { return static_cast<const uint8_t*>(Info.ptr); }
  size_t Size() const { return static_cast<size_t>(Info.size) * static_cast<size_t>(Info.itemsize); }
};
BufferBytes RequestBytes(const pybind11::buffer& buffer);

} // namespace fcpictures
