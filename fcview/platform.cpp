/*
 * Adapts the operating system for the tool, with one Windows and one POSIX build of the same
 * functions. Text is UTF-8 throughout: on Windows it is widened only at the system boundary (wide
 * paths, the wide command line, console output) and narrowed back. Files are opened by path,
 * created exclusively, renamed with or without replacement, and mapped read-only. MapWholeFile
 * fills a MappedFile that only UnmapWholeFile releases; an empty file yields no mapping.
 */
#include "fcview/platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fcview {

#if defined(_WIN32)

namespace {

// Two passes: the first call asks for the wide length, the second converts into a string of that
// size. False when either call reports no length or a different one; empty text gives an empty
// result and true.
bool Widen(unsigned codePage, DWORD flags, const std::string& text, std::wstring* wide) {
  wide->clear();
  if (text.empty()) return true;
  const int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return false;
  wide->assign(static_cast<size_t>(length), L'\0');
  return MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), &(*wide)[0], length) ==
         length;
}

// Same two-pass scheme as Widen, into UTF-8. If the length query fails, the result is an empty
// string rather than an error.
std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
  }
  return text;
}

} // namespace

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    // The C runtime and the shell parsed differently: keep what the runtime saw.
    if (wide != nullptr) LocalFree(wide);
    for (int i = 0; i < argc; ++i) {
      std::wstring text;
      // argv holds the ANSI code page's bytes, so they are widened from CP_ACP before being
      // narrowed to UTF-8.
      Widen(CP_ACP, 0, argv[i], &text);
      arguments.push_back(Narrow(text));
    }
    return arguments;
  }
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

fs::path PathFromArgument(const std::string& text) {
  std::wstring wide;
  // Text that does not widen as UTF-8 is copied byte by byte into wide characters, so a path is
  // still formed.
  if (!Widen(CP_UTF8, 0, text, &wide)) wide.assign(text.begin(), text.end());
  return fs::path(wide);
}

std::string PathText(const fs::path& path) { return Narrow(path.wstring()); }

void WriteText(std::FILE* stream, const std::string& utf8) {
  // Any stream other than stderr is treated as stdout.
  const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::wstring wide;
  // GetConsoleMode succeeds only for a real console. Redirected output (a file or a pipe) falls
  // through to fwrite and gets the raw UTF-8 bytes.
  if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) && Widen(CP_UTF8, 0, utf8, &wide)) {
    // Bytes still buffered in the C stream must reach the console before the text written past it.
    std::fflush(stream);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

std::FILE* OpenForReading(const fs::path& path) { return _wfopen(path.c_str(), L"rb"); }

std::FILE* CreateExclusive(const fs::path& path) {
  // _O_EXCL makes the existence check and the creation one step, so a file appearing in between
  // makes the call fail instead of being overwritten.
  const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  // Closes the descriptor when no FILE could be wrapped around it, so nothing stays open.
  if (file == nullptr) _close(fd);
  return file;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING, the move fails when `to` exists.
  return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
}

bool RenameReplace(const fs::path& from, const fs::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool MapWholeFile(const fs::path& path, MappedFile* file, std::string* reason) {
  *file = MappedFile{};
  const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *reason = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? "No such file or directory"
              : error == ERROR_ACCESS_DENIED                                 ? "Permission denied"
                                                                             : "cannot be opened";
    return false;
  }
  LARGE_INTEGER size{};
  // On a 32-bit build a file larger than SIZE_MAX cannot be viewed whole, so it is refused.
  bool ok = GetFileSizeEx(handle, &size) != 0 && static_cast<uint64_t>(size.QuadPart) <= SIZE_MAX;
  // A zero-length file cannot be mapped; it succeeds with Data null and Size 0.
  if (ok && size.QuadPart > 0) {
    const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (mapping != nullptr) CloseHandle(mapping); // the view keeps the mapping alive
    ok = view != nullptr;
    if (ok) *file = MappedFile{static_cast<const uint8_t*>(view), static_cast<size_t>(size.QuadPart)};
  }
  CloseHandle(handle);
  // Also covers a failed GetFileSizeEx, not only a failed mapping.
  if (!ok) *reason = "cannot be mapped";
  return ok;
}

void UnmapWholeFile(MappedFile* file) {
  if (file->Data != nullptr) UnmapViewOfFile(file->Data);
  *file = MappedFile{};
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
unsigned long ProcessId() { return static_cast<unsigned long>(_getpid()); }

#else

std::vector<std::string> ArgumentsAsUtf8(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

fs::path PathFromArgument(const std::string& text) { return fs::path(text); }

std::string PathText(const fs::path& path) { return path.string(); }

void WriteText(std::FILE* stream, const std::string& utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stream); }

std::FILE* OpenForReading(const fs::path& path) { return std::fopen(path.c_str(), "rb"); }

std::FILE* CreateExclusive(const fs::path& path) {
  // The mode 0666 is reduced by the process umask; O_CLOEXEC keeps the descriptor out of child
  // processes.
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

bool RenameNoReplace(const fs::path& from, const fs::path& to) {
#if defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the filesystem or kernel lacks RENAME_NOREPLACE, so the link fallback
  // is tried. Any other error, such as an existing target, is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A second name that fails when the target exists, then the first name goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // Once `to` exists, the move counts as done; the result of unlink does not change the answer.
  unlink(from.c_str());
  return true;
}

// On POSIX, rename swaps the name in a single step and replaces an existing `to`.
bool RenameReplace(const fs::path& from, const fs::path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool MapWholeFile(const fs::path& path, MappedFile* file, std::string* reason) {
  *file = MappedFile{};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat status {};
  bool ok = fstat(fd, &status) == 0;
  // open with O_RDONLY succeeds on a directory, so this is caught here.
  if (ok && S_ISDIR(status.st_mode)) {
    *reason = "is a directory";
    ok = false;
  } else if (ok && status.st_size > 0) {
    // st_size is checked to be positive first because mmap rejects a length of 0.
    void* view = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ok = view != MAP_FAILED;
    if (ok) *file = MappedFile{static_cast<const uint8_t*>(view), static_cast<size_t>(status.st_size)};
    if (!ok) *reason = std::string("cannot be mapped: ") + std::strerror(errno);
  } else if (!ok) {
    *reason = std::strerror(errno);
  }
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  return ok;
}

void UnmapWholeFile(MappedFile* file) {
  // munmap needs the original length, which is why MappedFile keeps Size.
  if (file->Data != nullptr) munmap(const_cast<uint8_t*>(file->Data), file->Size);
  *file = MappedFile{};
}

bool StderrIsTerminal() { return isatty(fileno(stderr)) != 0; }
unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

#endif

} // namespace fcview
