// Single characters between code page 932, in which member names are
// written, and Unicode as UTF-8: through the system's own tables (the
// Windows code page, iconv elsewhere), so that a name reads as the system
// that wrote it reads it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace edits {

// One character of code page 932 (one or two bytes) as UTF-8; false when the
// bytes are not a character of the code page.
bool Cp932CharToUtf8(const uint8_t* bytes, size_t count, std::string* utf8);

// One Unicode character (given as its UTF-8 bytes) in code page 932; false
// when the code page has no such character. Best-fit substitutes are refused.
bool Utf8CharToCp932(const std::string& utf8, std::string* bytes);

} // namespace edits
