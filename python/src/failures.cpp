/*
 * Turns result codes and sentences into Python exceptions: each raiser sets the Python error
 * indicator with one sentence, then throws error_already_set, which pybind11 passes back to Python
 * as that exception.
 */
#include "python/src/failures.h"

#include <pybind11/pybind11.h>

#include "common/result_codes.h"
#include "picture_filter/load_messages.h"

namespace fcpictures {

namespace {

[[noreturn]] void Raise(PyObject* type, const std::string& sentence) {
  PyErr_SetString(type, sentence.c_str());
  throw pybind11::error_already_set();
}

} // namespace

std::string LoadFailureSentence(int32_t result) { return LoadFailureText(result); }

void RaiseLoadFailure(int32_t result) {
  Raise(result == ResultNoMemory ? PyExc_MemoryError : PyExc_OSError, LoadFailureSentence(result));
}

void RaiseOsError(const std::string& sentence) { Raise(PyExc_OSError, sentence); }

void RaiseValueError(const std::string& sentence) { Raise(PyExc_ValueError, sentence); }

} // namespace fcpictures
