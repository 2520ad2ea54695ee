// Failures cross into Python as exceptions carrying one sentence: the
// loader core's sentence for a picture that does not load, the writers' and
// fcview's reasons for what cannot be written.
#pragma once
#include <cstdint>
#include <string>

namespace fcpictures {

// Raises OSError (MemoryError when memory ran out) with the loader's sentence for `result`.
[[noreturn]] void RaiseLoadFailure(int32_t result);

// Raises OSError with `sentence` (a damaged archive, a member that cannot be read).
[[noreturn]] void RaiseOsError(const std::string& sentence);

// Raises ValueError with `sentence` (what cannot be stored or written).
[[noreturn]] void RaiseValueError(const std::string& sentence);

// "Not an F&C picture ..." and the rest: the sentence alone, for messages built around it.
std::string LoadFailureSentence(int32_t result);

} // namespace fcpictures
