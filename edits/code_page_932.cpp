/*
 * Converts single characters between code page 932 and UTF-8 using the platform's converters. On
 * Windows the conversion goes through UTF-16 with MultiByteToWideChar and WideCharToMultiByte;
 * elsewhere it is one iconv conversion per call. Each direction refuses input that does not
 * convert whole and exactly, so callers can convert a character there and back to test it.
 */
#include "edits/code_page_932.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace edits {

#if defined(_WIN32)

namespace {

// UTF-16 and UTF-8 as the system converts them; an empty result on failure.
std::wstring Utf16Of(const std::string& utf8) {
  wchar_t wide[8];
  // At most eight UTF-16 units are produced. Invalid UTF-8 makes the call return zero, which gives
  // an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         wide, 8);
  return std::wstring(wide, static_cast<size_t>(length > 0 ? length : 0));
}

std::string Utf8Of(const wchar_t* wide, int count) {
  char text[8];
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, count, text, sizeof text, nullptr, nullptr);
  return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

} // namespace

bool Cp932CharToUtf8(const uint8_t* bytes, size_t count, std::string* utf8) {
  wchar_t wide[2];
  const int length = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                                         static_cast<int>(count), wide, 2);
  // Exactly one UTF-16 unit is required. Bytes that form no character, or that form more than one,
  // are refused.
  if (length != 1) return false;
  *utf8 = Utf8Of(wide, 1);
  return true;
}

bool Utf8CharToCp932(const std::string& utf8, std::string* bytes) {
  const std::wstring wide = Utf16Of(utf8);
  if (wide.empty()) return false;
  char out[8];
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS together with the used-default flag refuses look-alike or default
  // substitutes. The output is limited to the eight-byte buffer.
  const int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out,
                                         sizeof out, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return false;
  bytes->assign(out, static_cast<size_t>(length));
  return true;
}

#else

namespace {

// One conversion through iconv; false unless every input byte converted.
bool Convert(const char* to, const char* from, const std::string& input, std::string* output) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  char buffer[16];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  // Calling with no input flushes any pending shift state into the buffer. The flush is skipped
  // when the main conversion has already failed.
  const size_t flushed = converted == static_cast<size_t>(-1) ? converted : iconv(converter, nullptr, nullptr, &out, &outLeft);
  iconv_close(converter);
  // Output longer than the 16-byte buffer makes iconv fail, so such input is refused. Input left
  // unconverted means only part of it was a character.
  if (converted == static_cast<size_t>(-1) || flushed == static_cast<size_t>(-1) || inLeft != 0) return false;
  // A non-zero count means irreversible conversions: a substitute, not the character.
  if (converted != 0) return false;
  output->assign(buffer, static_cast<size_t>(out - buffer));
  // An empty result counts as failure, so empty input never succeeds.
  return !output->empty();
}

} // namespace

bool Cp932CharToUtf8(const uint8_t* bytes, size_t count, std::string* utf8) {
  return Convert("UTF-8", "CP932", std::string(reinterpret_cast<const char*>(bytes), count), utf8);
}

bool Utf8CharToCp932(const std::string& utf8, std::string* bytes) { return Convert("CP932", "UTF-8", utf8, bytes); }

#endif

} // namespace edits
