// The little the tool needs from the operating system, behind one interface
// for both builds: paths from text, files opened by path, exclusive creation,
// the two renames, read-only mappings and console text. Text inside the tool
// is UTF-8 everywhere; only this layer meets the system's own encodings (and
// the editing library's code page 932 conversion, edits/code_page_932.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fcview {

namespace fs = std::filesystem;

// The command line as UTF-8 text: argv as it is natively; on Windows the wide
// command line, so that arguments outside the ANSI code page arrive intact.
std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv);

// A path from UTF-8 text (a command-line argument, a decoded member name).
fs::path PathFromArgument(const std::string& text);

// The path as UTF-8 text, for messages and names.
std::string PathText(const fs::path& path);

// Writes UTF-8 text to stdout or stderr: through the console's wide output
// when the stream is a Windows console, else as the bytes they are.
void WriteText(std::FILE* stream, const std::string& utf8);

std::FILE* OpenForReading(const fs::path& path);

// Creates `path` for writing only when nothing of that name exists; null otherwise.
std::FILE* CreateExclusive(const fs::path& path);

// Gives `from` the name `to` when nothing of that name exists (never replacing
// anything, even a file created at the same moment by another program).
bool RenameNoReplace(const fs::path& from, const fs::path& to);

// Gives `from` the name `to`, replacing a file of that name in one step.
bool RenameReplace(const fs::path& from, const fs::path& to);

// A file mapped read-only; an empty file has no mapping and Size 0.
struct MappedFile {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};

// False with the reason when the file cannot be opened or mapped.
bool MapWholeFile(const fs::path& path, MappedFile* file, std::string* reason);
void UnmapWholeFile(MappedFile* file);

bool StderrIsTerminal();
unsigned long ProcessId();

} // namespace fcview
