// A minimal Susie host: loads a plug-in with LoadLibraryA and shows what a
// viewer would get from it.
//   fc_host describe PLUGIN FILE...     kind, size and depth of each picture
//   fc_host decode PLUGIN FILE OUT.bmp  the decoded picture as a BMP file
//   fc_host list PLUGIN ARCHIVE         the members of an archive
//   fc_host extract PLUGIN ARCHIVE DIR  every member into DIR
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tests/support/host_interface.h"

namespace {

// Holds the loaded module and its four picture exports, filled by LoadFilter; Describe and Decode
// call the plug-in only through these pointers.
struct PictureFilter {
  HMODULE Module;
  GetPluginInfoExport GetPluginInfo;
  IsSupportedExport IsSupported;
  GetPictureInfoExport GetPictureInfo;
  GetPictureExport GetPicture;
};

// Casts the address from GetProcAddress through void* to the export's pointer type and reports
// whether the name was found; a missing name leaves the pointer null.
template <typename Function>
bool Resolve(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *function != nullptr;
}

bool LoadFilter(const char* path, PictureFilter* filter) {
  filter->Module = LoadLibraryA(path);
  if (filter->Module == nullptr) {
    std::fprintf(stderr, "%s: cannot load (error %lu)\n", path, GetLastError());
    return false;
  }
  // All four exports must resolve, and the && chain stops at the first missing one, so a module
  // lacking any of them is reported as not a picture plug-in.
  if (Resolve(filter->Module, "GetPluginInfo", &filter->GetPluginInfo) &&
      Resolve(filter->Module, "IsSupported", &filter->IsSupported) &&
      Resolve(filter->Module, "GetPictureInfo", &filter->GetPictureInfo) &&
      Resolve(filter->Module, "GetPicture", &filter->GetPicture)) {
    return true;
  }
  std::fprintf(stderr, "%s: not a picture plug-in\n", path);
  return false;
}

// The kind IsSupported gives for the file's first 2 KB, as hosts pass them.
int32_t ProbeFile(const PictureFilter& filter, const char* path) {
  // Zero-filled, so a file shorter than 2 KB reaches IsSupported with zeros after its last byte.
  char head[2048] = {};
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // -1 stands for an unopenable file and is printed in the IsSupported column like any other
  // answer.
  if (file == INVALID_HANDLE_VALUE) return -1;
  DWORD read = 0;
  ReadFile(file, head, sizeof head, &read, nullptr);
  CloseHandle(file);
  // The buffer's address goes in as an integer, the form the export's second parameter takes here.
  return filter.IsSupported(path, reinterpret_cast<uintptr_t>(head));
}

int Describe(const PictureFilter& filter, int count, char** paths) {
  char text[256];
  // Info numbers 0, 3 and 2 are asked for in that order and printed on one line; each call is
  // given the buffer's size.
  filter.GetPluginInfo(0, text, sizeof text);
  std::printf("plug-in API %s", text);
  filter.GetPluginInfo(3, text, sizeof text);
  std::printf(", \"%s\"", text);
  filter.GetPluginInfo(2, text, sizeof text);
  std::printf(" %s\n", text);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    // Only the part after the last backslash is shown, so "C:\\pics\\a.ipf" prints as "a.ipf"; a
    // path without one is shown whole.
    const char* name = std::strrchr(paths[i], '\\') ? std::strrchr(paths[i], '\\') + 1 : paths[i];
    const int32_t kind = ProbeFile(filter, paths[i]);
    HostPictureInfo info{};
    const int32_t result = filter.GetPictureInfo(paths[i], 0, 0, &info);
    // A failing file is counted and the loop moves on, so every file on the command line is still
    // described.
    if (result != 0) {
      std::printf("%-24s IsSupported %d, GetPictureInfo failed: result %d\n", name, kind, result);
      ++failures;
      continue;
    }
    std::printf("%-24s IsSupported %d, %d x %d pixels, %d bits, at (%d, %d)\n", name, kind, info.Width,
                info.Height, info.ColorDepth, info.Left, info.Top);
  }
  // Exit status 1 if any file failed, 0 if all were described.
  return failures == 0 ? 0 : 1;
}

// Writes the plug-in's two blocks behind a BITMAPFILEHEADER, taking their sizes from the blocks
// themselves; the info block is assumed to hold the BITMAPINFOHEADER and any palette.
bool WriteBmp(const char* path, HLOCAL infoHandle, HLOCAL pixelHandle) {
  const SIZE_T infoSize = LocalSize(infoHandle);
  const SIZE_T pixelSize = LocalSize(pixelHandle);
  const void* info = LocalLock(infoHandle);
  const void* pixels = LocalLock(pixelHandle);
  BITMAPFILEHEADER file{};
  // bfType takes the BMP signature.
  file.bfType = 0x4D42;
  // The pixels start after the 14-byte file header and the whole info block: a 40-byte header with
  // 256 palette entries (1064 bytes) gives 1078, and 320 x 240 bytes of pixels then make bfSize
  // 77878.
  file.bfOffBits = static_cast<DWORD>(sizeof file + infoSize);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + pixelSize);
  FILE* out = std::fopen(path, "wb");
  bool written = out != nullptr && std::fwrite(&file, sizeof file, 1, out) == 1 &&
                 std::fwrite(info, 1, infoSize, out) == infoSize && std::fwrite(pixels, 1, pixelSize, out) == pixelSize;
  // fclose's result is folded in, so a failure while flushing counts as a failed write.
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  LocalUnlock(infoHandle);
  LocalUnlock(pixelHandle);
  return written;
}

int Decode(const PictureFilter& filter, const char* path, const char* outPath) {
  HLOCAL info = nullptr;
  HLOCAL pixels = nullptr;
  // On success GetPicture hands over two local-memory handles, the info block and the pixels; this
  // host frees both below, whether or not the write works.
  const int32_t result = filter.GetPicture(path, 0, 0, &info, &pixels, nullptr, 0);
  if (result != 0) {
    std::fprintf(stderr, "%s: GetPicture failed: result %d\n", path, result);
    return 1;
  }
  const bool written = WriteBmp(outPath, info, pixels);
  LocalFree(info);
  LocalFree(pixels);
  if (!written) std::fprintf(stderr, "%s: cannot write\n", outPath);
  return written ? 0 : 1;
}

// The archive counterpart of PictureFilter, filled by LoadExtractor and passed to each visit
// callback.
struct ArchiveExtractor {
  HMODULE Module;
  GetPluginInfoExport GetPluginInfo;
  IsSupportedExport IsSupported;
  GetArchiveInfoExport GetArchiveInfo;
  GetFileExport GetFile;
};

bool LoadExtractor(const char* path, ArchiveExtractor* extractor) {
  extractor->Module = LoadLibraryA(path);
  if (extractor->Module == nullptr) {
    std::fprintf(stderr, "%s: cannot load (error %lu)\n", path, GetLastError());
    return false;
  }
  if (Resolve(extractor->Module, "GetPluginInfo", &extractor->GetPluginInfo) &&
      Resolve(extractor->Module, "IsSupported", &extractor->IsSupported) &&
      Resolve(extractor->Module, "GetArchiveInfo", &extractor->GetArchiveInfo) &&
      Resolve(extractor->Module, "GetFile", &extractor->GetFile)) {
    return true;
  }
  std::fprintf(stderr, "%s: not an archive plug-in\n", path);
  return false;
}

// The member records up to the all-zero one; the host frees the block.
int ForEachMember(const ArchiveExtractor& extractor, const char* archive,
                  bool (*visit)(const HostFileInfo&, const char* archive, const char* extra,
                                const ArchiveExtractor&),
                  const char* extra) {
  // GetArchiveInfo hands one block of HostFileInfo records ending in an all-zero record; this host
  // must free it.
  HLOCAL records = nullptr;
  const int32_t result = extractor.GetArchiveInfo(archive, 0, 0, &records);
  // A non-zero result can still come with a block, which is freed before returning.
  if (result != 0 || records == nullptr) {
    std::fprintf(stderr, "%s: GetArchiveInfo failed: result %d\n", archive, result);
    if (records != nullptr) LocalFree(records);
    return 1;
  }
  const HostFileInfo* record = static_cast<const HostFileInfo*>(LocalLock(records));
  const HostFileInfo zero{};
  int failures = 0;
  // Each record is compared whole against a zeroed one; the walk depends on the plug-in's
  // terminating record to stop.
  for (; std::memcmp(record, &zero, sizeof zero) != 0; ++record) {
    // A failed visit is counted but the walk goes on, so every member is tried.
    if (!visit(*record, archive, extra, extractor)) ++failures;
  }
  LocalUnlock(records);
  LocalFree(records);
  return failures == 0 ? 0 : 1;
}

bool PrintMember(const HostFileInfo& record, const char*, const char*, const ArchiveExtractor&) {
  // Method is copied into a zeroed nine-byte buffer, because its eight bytes need not end in a
  // terminator.
  char method[9] = {};
  std::memcpy(method, record.Method, 8);
  // The %.200s precision limits how much of each name field is printed.
  std::printf("  %-8s %8llu %8llu  at %-8llu %.200s%.200s\n", method,
              static_cast<unsigned long long>(record.CompressedSize), static_cast<unsigned long long>(record.FileSize),
              static_cast<unsigned long long>(record.Position), record.Path, record.FileName);
  return true;
}

bool ExtractOne(const HostFileInfo& record, const char* archive, const char* directory,
                const ArchiveExtractor& extractor) {
  // The member is chosen by its record's Position, and DIRECTORY is passed as the destination.
  const int32_t result = extractor.GetFile(archive, record.Position, directory, 0, nullptr, 0);
  std::printf("  %.200s%.200s: %s (result %d)\n", record.Path, record.FileName, result == 0 ? "extracted" : "FAILED",
              result);
  return result == 0;
}

int ListOrExtract(const char* command, const char* plugin, const char* archive, const char* directory) {
  ArchiveExtractor extractor{};
  if (!LoadExtractor(plugin, &extractor)) return 1;
  char text[256];
  extractor.GetPluginInfo(3, text, sizeof text);
  std::printf("%s (\"%s\"): %s\n", archive, text, command);
  // Any command other than "list" extracts; main calls this only with "list" or "extract".
  if (std::strcmp(command, "list") == 0) {
    std::printf("  %-8s %8s %8s  %-11s %s\n", "method", "stored", "size", "position", "name");
    return ForEachMember(extractor, archive, PrintMember, nullptr);
  }
  return ForEachMember(extractor, archive, ExtractOne, directory);
}

} // namespace

int main(int argc, char** argv) {
  // Four arguments are the least any command takes, so shorter lines are refused here.
  if (argc < 4) {
    std::fprintf(stderr, "usage: fc_host describe PLUGIN FILE... | decode PLUGIN FILE OUT.bmp |\n"
                         "       list PLUGIN ARCHIVE | extract PLUGIN ARCHIVE DIRECTORY\n");
    return 2;
  }
  // The archive commands are matched before anything loads as a picture filter, because an archive
  // plug-in lacks the picture exports and would be refused.
  if (std::strcmp(argv[1], "list") == 0 && argc == 4) return ListOrExtract(argv[1], argv[2], argv[3], nullptr);
  if (std::strcmp(argv[1], "extract") == 0 && argc == 5) return ListOrExtract(argv[1], argv[2], argv[3], argv[4]);
  PictureFilter filter{};
  if (!LoadFilter(argv[2], &filter)) return 1;
  // describe takes every argument after PLUGIN as a file; argc of at least 4 guarantees one.
  if (std::strcmp(argv[1], "describe") == 0) return Describe(filter, argc - 3, argv + 3);
  // decode needs exactly five arguments; "list" with five, for example, misses the archive checks,
  // loads as a picture filter and ends at the unknown-command message.
  if (std::strcmp(argv[1], "decode") == 0 && argc == 5) return Decode(filter, argv[3], argv[4]);
  std::fprintf(stderr, "fc_host: unknown command %s\n", argv[1]);
  return 2;
}
