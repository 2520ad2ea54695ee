// Loads an archive plug-in ("00AM") as a host does, and the bits a host
// test needs around it: progress logging, records, files on disk.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/dll/plugin_library.h"
#include "tests/support/host_interface.h"

struct ArchiveApi {
  HMODULE Module = nullptr;
  GetPluginInfoExport GetPluginInfo = nullptr;
  IsSupportedExport IsSupported = nullptr;
  GetArchiveInfoExport GetArchiveInfo = nullptr;
  GetFileInfoExport GetFileInfo = nullptr;
  GetFileExport GetFile = nullptr;
};

// Loads <program directory>/<fileName> and resolves the five exports.
bool LoadArchivePlugin(const char* fileName, ArchiveApi* api);
void UnloadArchivePlugin(ArchiveApi* api);

// Every call the plug-in made to the progress callback; answers non-zero to call StopAt (0-based).
struct ProgressLog {
  std::vector<std::pair<int32_t, int32_t>> Calls;
  int StopAt = -1;
  intptr_t UserData() { return reinterpret_cast<intptr_t>(this); }
};
int32_t __stdcall LogProgress(int32_t done, int32_t total, intptr_t userData);

// The records of a GetArchiveInfo handle up to (not including) the all-zero
// one, for the narrow and the wide record alike.
template <typename Record>
std::vector<Record> ReadRecordsOf(HLOCAL handle, bool* terminated) {
  std::vector<Record> records;
  *terminated = false;
  const size_t count = LocalSize(handle) / sizeof(Record);
  const Record* first = static_cast<const Record*>(LocalLock(handle));
  if (first == nullptr) return records;
  static const Record zero{};
  for (size_t i = 0; i < count; ++i) {
    if (std::memcmp(&first[i], &zero, sizeof zero) == 0) {
      *terminated = true;
      break;
    }
    records.push_back(first[i]);
  }
  LocalUnlock(handle);
  return records;
}

inline std::vector<HostFileInfo> ReadRecords(HLOCAL handle, bool* terminated) {
  return ReadRecordsOf<HostFileInfo>(handle, terminated);
}

// Memory input without a size: committed pages with a no-access page right
// after them, so that an image can end exactly where readable memory ends.
struct ReadableEdge {
  uint8_t* Region = nullptr;
  size_t PageSize = 0;
  size_t Readable = 0; // bytes before the no-access page

  bool Open(size_t pages);
  void Close();
  // The bytes placed so that their last byte is the last readable one; zeros before them.
  const char* AtEnd(const Bytes& bytes);
};

// Bytes of a moveable block (its whole allocated size).
Bytes BlockBytes(HLOCAL handle);

// Files on disk.
bool FileExists(const std::string& path);
bool ReadFileBytes(const std::string& path, Bytes* bytes);
// The whole of a file opened for reading (or false for INVALID_HANDLE_VALUE); closes it.
bool ReadOpenedFile(HANDLE file, Bytes* bytes);
// Names of the files in `directory` whose names start with `prefix`. A directory
// ending in a two-byte character must be passed with its final backslash.
std::vector<std::string> FilesStartingWith(const std::string& directory, const std::string& prefix);
// Deletes a file or a directory with everything in it.
void RemoveTree(const std::string& path);
// A new empty directory below the scratch directory, ending in '\'.
std::string FreshDirectory(const std::string& name);
