/*
 * Test helpers that run a program through the shell, read back what it leaves, write PNGs of an
 * exact bit depth, decode pictures through the picture filter and parse JSON. RunProgram sends the
 * program's output into files inside a ScratchDir and reads them before the directory is removed.
 * DecodeThroughDib calls ReadPictureInfo, ComputeDibLayout and DecodePicture in that order and
 * stops at the first result other than ResultSuccess. ParseJson runs one recursive JsonReader over
 * the text and succeeds only when the whole text is a single value.
 */
#include "tests/fcview/fcview_harness.h"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/result_codes.h"
#include "container/picture_image.h"
#include "container/read_picture_info.h"
#include "picture_filter/decode_picture.h"
#include "picture_filter/dib_layout.h"

namespace {

// Wraps the text in single quotes and turns each quote inside into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and the shell passes it through as one word.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads in binary mode so bytes come back unchanged; a file that cannot be opened gives an empty
// string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& prefix) {
  ScratchDir capture;
  std::string command = prefix.empty() ? "" : prefix + " ";
  command += Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // Stdin comes from /dev/null so a program that reads input sees end of file at once; stdout and
  // stderr go to separate files.
  command += " >" + Quote(capture.Str("out")) + " 2>" + Quote(capture.Str("err")) + " </dev/null";
  RunResult result;
  const int status = std::system(command.c_str());
  // std::system returns a wait status; a normal exit gives its code, and anything else (a signal,
  // or no shell at all) gives -1.
  result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Both files are read here, before capture goes out of scope and its destructor deletes them.
  result.Out = ReadText(capture / "out");
  result.Err = ReadText(capture / "err");
  return result;
}

RunResult RunFcview(const std::vector<std::string>& args) { return RunProgram(FCVIEW_BINARY, args); }

std::string Sample(const char* name) { return std::string(FC_SAMPLES_DIR) + "/" + name; }

Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return Bytes(text.begin(), text.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Drops a carriage return so CRLF and LF output give the same lines; getline adds no empty
    // line after a final newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/fcview-test-XXXXXX";
  // mkdtemp creates the directory and fills in the Xs of the local array, which Path copies before
  // the array goes away.
  Path = mkdtemp(pattern);
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // Owner permissions are added first so remove_all can enter directories a test made read-only;
  // the error_code forms keep the destructor from throwing.
  fs::permissions(Path, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(Path, error);
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // The names are sorted so tests do not depend on the order the directory returns them in; the
  // error_code form gives an empty list for a missing directory.
  for (const auto& entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// A non-null file name selects reading from that file; otherwise memory and size are read. Any
// failure returns the result as default-constructed.
edits::RgbImage FinishRead(png_image* image, const void* memory, size_t size, const char* file) {
  edits::RgbImage result;
  const int begun = file != nullptr ? png_image_begin_read_from_file(image, file)
                                    : png_image_begin_read_from_memory(image, memory, size);
  if (begun == 0) return result;
  // Asking for PNG_FORMAT_RGB makes libpng convert every input to 8-bit RGB, so the buffer is
  // width * height * 3 and stride 0 means tightly packed rows.
  image->format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(*image));
  if (png_image_finish_read(image, nullptr, pixels.data(), 0, nullptr) == 0) return result;
  result.Width = static_cast<int32_t>(image->width);
  result.Height = static_cast<int32_t>(image->height);
  result.Rgb = std::move(pixels);
  return result;
}

} // namespace

edits::RgbImage ReadPng(const fs::path& path) {
  png_image image{};
  // The simplified libpng API needs version set in a zeroed png_image before begin_read.
  image.version = PNG_IMAGE_VERSION;
  const std::string name = path.string();
  return FinishRead(&image, nullptr, 0, name.c_str());
}

edits::RgbImage ReadPngBytes(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  return FinishRead(&image, png.data(), png.size(), nullptr);
}

bool WritePng(const fs::path& path, const PngPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Rows laid out by hand (samples packed most significant first), so the file has exactly the given depth.
  const int channels = picture.ColourType == 2 ? 3 : picture.ColourType == 4 ? 2 : picture.ColourType == 6 ? 4 : 1;
  // Colour type 2 gives 3 channels, 4 gives 2 and 6 gives 4; grey and palette give 1. Width 5 at
  // depth 2 with one channel is 10 bits, rounded up to 2 bytes a row.
  const size_t rowBits = static_cast<size_t>(picture.Width) * channels * picture.Depth;
  std::vector<Bytes> rows(static_cast<size_t>(picture.Height), Bytes((rowBits + 7) / 8, 0));
  for (int32_t y = 0; y < picture.Height; ++y) {
    for (int32_t x = 0; x < picture.Width; ++x) {
      const uint32_t v = picture.Pixels[static_cast<size_t>(y) * picture.Width + x];
      std::vector<uint32_t> samples;
      if (channels == 1) samples = {v};
      // Grey plus alpha takes grey from the low byte and alpha from the top byte of 0xAARRGGBB.
      if (channels == 2) samples = {v & 0xFF, v >> 24};
      if (channels >= 3) samples = {(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
      if (channels == 4) samples.push_back(v >> 24);
      for (int c = 0; c < channels; ++c) {
        const size_t bit = (static_cast<size_t>(x) * channels + c) * picture.Depth;
        Bytes& row = rows[static_cast<size_t>(y)];
        // At depth 16 the 8-bit sample fills both bytes, so 0xAB is written as 0xABAB.
        if (picture.Depth == 16) {
          row[bit / 8] = static_cast<uint8_t>(samples[c]);
          row[bit / 8 + 1] = static_cast<uint8_t>(samples[c]);
        } else {
          // Each sample must fit in Depth bits, or its extra bits spill into the neighbouring
          // samples of the same byte.
          row[bit / 8] |= static_cast<uint8_t>(samples[c] << (8 - picture.Depth - bit % 8));
        }
      }
    }
  }
  // libpng reports errors in the calls below by jumping back here, where the write structures are
  // freed, the file is closed and false is returned.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width), static_cast<png_uint_32>(picture.Height), picture.Depth,
               picture.ColourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Each 0xRRGGBB entry is split into three bytes; the png_byte casts keep only the low eight bits
  // of each shift.
  for (uint32_t rgb : picture.Palette) {
    palette.push_back(png_color{static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8),
                                static_cast<png_byte>(rgb)});
  }
  // PLTE is written only when a palette is given, and tRNS only when alpha values are given; tRNS
  // covers the first Alpha.size() palette indices.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!picture.Alpha.empty()) {
    png_set_tRNS(png, info, picture.Alpha.data(), static_cast<int>(picture.Alpha.size()), nullptr);
  }
  png_write_info(png, info);
  for (Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose can fail while flushing buffered data, so its result decides success too.
  return std::fclose(file) == 0;
}

edits::RgbImage DecodeThroughDib(const Bytes& file, int32_t mode, int32_t* result) {
  edits::RgbImage rgb;
  const PictureImage picture{InputRange{file.data(), file.size()}, file.data()};
  PictureInfo info{};
  DibLayout layout{};
  *result = ReadPictureInfo(picture, mode, &info);
  if (*result == ResultSuccess) *result = ComputeDibLayout(info, &layout);
  if (*result != ResultSuccess) return rgb;
  // Four bytes per colour table entry; the lookup below reads blue, green and red at offsets 0, 1
  // and 2.
  std::vector<uint8_t> table(static_cast<size_t>(layout.ColourEntries) * 4);
  std::vector<uint8_t> pixels(static_cast<size_t>(layout.ImageSize));
  *result = DecodePicture(picture, mode, DibTarget{table.data(), layout.ColourEntries, pixels.data(), layout.Stride,
                                                   info.Height},
                          Progress{nullptr, 0});
  if (*result != ResultSuccess) return rgb;
  rgb.Width = info.Width;
  rgb.Height = info.Height;
  for (int32_t y = 0; y < info.Height; ++y) {
    // DIB rows are stored bottom-up, so output row y reads DIB row Height - 1 - y: with Height 4,
    // row 0 comes from DIB row 3.
    const uint8_t* dibRow = pixels.data() + static_cast<size_t>(layout.Stride) * (info.Height - 1 - y);
    for (int32_t x = 0; x < info.Width; ++x) {
      uint8_t bgr[3];
      // 24-bit rows hold blue, green, red bytes directly; every other depth holds colour table
      // indices.
      if (info.ColorDepth == 24) {
        for (int c = 0; c < 3; ++c) bgr[c] = dibRow[3 * x + c];
      } else {
        // The pixel's bits, most significant first within each byte.
        unsigned index = 0;
        for (int bit = 0; bit < info.ColorDepth; ++bit) {
          const int at = x * info.ColorDepth + bit;
          // At depth 4, pixel x = 1 covers bits 4 to 7, which is the low nibble of byte 0.
          index = (index << 1) | ((dibRow[at / 8] >> (7 - at % 8)) & 1);
        }
        for (int c = 0; c < 3; ++c) bgr[c] = table[index * 4 + c];
      }
      // The BGR order of the DIB is reversed to RGB.
      rgb.Rgb.insert(rgb.Rgb.end(), {bgr[2], bgr[1], bgr[0]});
    }
  }
  return rgb;
}

// ---- JSON

const JsonValue* JsonValue::Find(const std::string& key) const {
  // Members are kept in source order, duplicates included, and the first match wins.
  for (const auto& member : Members) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

// Each code point becomes one to four bytes depending on its range: U+753B gives E7 94 BB.
std::string JsonValue::Utf8() const {
  std::string out;
  for (uint32_t c : Text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Code points above 255 come out as '?'.
std::string JsonValue::Bytes() const {
  std::string out;
  for (uint32_t c : Text) out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

namespace {

// S is a reference to the caller's text and At is the cursor; each method advances At over what it
// accepts, and on failure the caller abandons the parse.
struct JsonReader {
  const std::string& S;
  size_t At = 0;

  void Space() {
    while (At < S.size() && (S[At] == ' ' || S[At] == '\n' || S[At] == '\r' || S[At] == '\t')) ++At;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (S.compare(At, w.size(), w) != 0) return false;
    At += w.size();
    return true;
  }
  // Reads exactly four hex digits in either case: "00e9" gives 233.
  bool Hex4(uint32_t* value) {
    if (At + 4 > S.size()) return false;
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = S[At++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      *value = *value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  bool String(std::vector<uint32_t>* text) {
    if (At >= S.size() || S[At] != '"') return false;
    ++At;
    while (At < S.size()) {
      const uint8_t c = static_cast<uint8_t>(S[At++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (At >= S.size()) return false;
        const char e = S[At++];
        static const std::string simple = "\"\\/bfnrt";
        static const uint32_t meaning[] = {'"', '\\', '/', '\b', '\f', '\n', '\r', '\t'};
        const size_t k = simple.find(e);
        uint32_t code;
        if (k != std::string::npos) {
          code = meaning[k];
        } else if (e != 'u' || !Hex4(&code)) {
          return false;
        }
        text->push_back(code);
      } else if (c >= 0x80) {
        // UTF-8, strictly: the shortest form, no surrogates.
        const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || At + extra > S.size()) return false;
        // The mask 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07.
        uint32_t code = c & (0x3F >> extra);
        for (int k = 0; k < extra; ++k) {
          const uint8_t next = static_cast<uint8_t>(S[At++]);
          if ((next & 0xC0) != 0x80) return false;
          code = (code << 6) | (next & 0x3F);
        }
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms are refused because they decode below the minimum for their length: C0 80
        // gives 0, which is below 0x80.
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        text->push_back(code);
      } else {
        text->push_back(c);
      }
    }
    return false;
  }
  bool Number(double* value) {
    const size_t start = At;
    if (At < S.size() && S[At] == '-') ++At;
    if (At >= S.size() || !isdigit(static_cast<unsigned char>(S[At]))) return false;
    // A leading zero followed by another digit, as in "01", is refused.
    if (S[At] == '0' && At + 1 < S.size() && isdigit(static_cast<unsigned char>(S[At + 1]))) return false;
    while (At < S.size() && (isdigit(static_cast<unsigned char>(S[At])) || S[At] == '.' || S[At] == 'e' ||
                             S[At] == 'E' || S[At] == '+' || S[At] == '-')) {
      ++At;
    }
    char* end = nullptr;
    const std::string text = S.substr(start, At - start);
    *value = std::strtod(text.c_str(), &end);
    // strtod must use up the whole span, so a span like "1.2.3" is refused.
    return end == text.c_str() + text.size();
  }
  bool Value(JsonValue* v, int depth) {
    // Nesting is capped at 64 levels, which bounds the recursion.
    if (depth > 64) return false;
    Space();
    if (At >= S.size()) return false;
    const char c = S[At];
    if (c == '{') {
      v->Type = JsonValue::Object;
      ++At;
      Space();
      if (At < S.size() && S[At] == '}') return ++At, true;
      for (;;) {
        Space();
        std::vector<uint32_t> key;
        if (!String(&key)) return false;
        Space();
        if (At >= S.size() || S[At++] != ':') return false;
        JsonValue member;
        if (!Value(&member, depth + 1)) return false;
        std::string keyText;
        // Each key code point is narrowed to one char, so Find matches keys byte for byte only
        // when all their code points are below 256.
        for (uint32_t k : key) keyText += static_cast<char>(k);
        v->Members.emplace_back(keyText, member);
        Space();
        if (At < S.size() && S[At] == ',') {
          ++At;
          continue;
        }
        // After a member only ',' or '}' may follow; a trailing comma fails because String then
        // meets '}'.
        return At < S.size() && S[At++] == '}';
      }
    }
    if (c == '[') {
      v->Type = JsonValue::Array;
      ++At;
      Space();
      if (At < S.size() && S[At] == ']') return ++At, true;
      for (;;) {
        JsonValue item;
        if (!Value(&item, depth + 1)) return false;
        v->Items.push_back(item);
        Space();
        if (At < S.size() && S[At] == ',') {
          ++At;
          continue;
        }
        return At < S.size() && S[At++] == ']';
      }
    }
    if (c == '"') {
      v->Type = JsonValue::String;
      return String(&v->Text);
    }
    // The comma expressions set the type, and for true also Flag, before returning true.
    if (Literal("true")) return v->Type = JsonValue::Bool, v->Flag = true, true;
    if (Literal("false")) return v->Type = JsonValue::Bool, true;
    if (Literal("null")) return v->Type = JsonValue::Null, true;
    // Anything that is not a structure, string or literal is tried as a number.
    v->Type = JsonValue::Number;
    return Number(&v->Value);
  }
};

} // namespace

// value may be partly filled when this returns false; whitespace after the value is allowed,
// anything else is not.
bool ParseJson(const std::string& text, JsonValue* value) {
  JsonReader reader{text};
  if (!reader.Value(value, 0)) return false;
  reader.Space();
  return reader.At == text.size();
}
