// _fcpictures: the F&C format code of the plug-ins and fcview, reached from
// Python. Everything here only carries values across; the package around it
// (fcpictures) is the interface people use.
#include <cstring>

#include "python/src/bindings.h"

namespace py = pybind11;

namespace fcpictures {

ZeroedBlock ZeroedBytes(size_t size, bool mutableBytes) {
  PyObject* object = mutableBytes ? PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size))
                                  : PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (object == nullptr) throw py::error_already_set();
  char* first = mutableBytes ? PyByteArray_AS_STRING(object) : PyBytes_AS_STRING(object);
  std::memset(first, 0, size);
  return ZeroedBlock{py::reinterpret_steal<py::object>(object), reinterpret_cast<uint8_t*>(first)};
}

BufferBytes RequestBytes(const py::buffer& buffer) {
  BufferBytes bytes{buffer.request()};
  const bool contiguous = bytes.Info.ndim == 0 || (bytes.Info.ndim == 1 && bytes.Info.strides[0] == bytes.Info.itemsize);
  if (!contiguous) throw py::type_error("F&C data must be given as one contiguous run of bytes");
  return bytes;
}

} // namespace fcpictures

PYBIND11_MODULE(_fcpictures, module) {
  module.doc() = "The F&C format code of the Susie plug-ins and fcview (used by the fcpictures package).";
  fcpictures::BindPictures(module);
  fcpictures::BindArchives(module);
  fcpictures::BindWriters(module);
}
