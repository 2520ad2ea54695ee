// The Susie interface as a host sees it: the records a host hands to a
// plug-in or gets back from it, and the types of the exports it resolves by
// name. The minimal host program and the test programs that load the
// plug-ins both declare themselves through this one header.
//
// The plug-ins declare the same records for themselves (container/
// picture_info.h, archive/file_info.h, archive/win32/wide_file_info.h). The
// host side keeps a declaration of its own on purpose: a test host that
// borrowed the plug-in's struct would agree with any fault in it, so a
// shifted field or a wrong size would go unnoticed. Here every offset and
// size is pinned to the numbers a real viewer lays out, written out as
// numbers rather than derived, so that either side drifting breaks the
// build or the tests.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// 64-bit viewers pad their records so that pointer-sized fields sit on
// 8-byte boundaries; 32-bit viewers pack them with no padding at all.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define FC_HOST_WIDE_WORDS 1
#else
#define FC_HOST_WIDE_WORDS 0
#endif

// What GetPictureInfo fills in.
#pragma pack(push, 1)
struct HostPictureInfo {
  int32_t Left, Top, Width, Height;
  uint16_t XDensity, YDensity;
  int16_t ColorDepth;
#if FC_HOST_WIDE_WORDS
  uint8_t Padding[2];
#endif
  HLOCAL InfoHandle;
};
#pragma pack(pop)

static_assert(offsetof(HostPictureInfo, Width) == 8, "the host's picture record");
static_assert(offsetof(HostPictureInfo, XDensity) == 16, "the host's picture record");
static_assert(offsetof(HostPictureInfo, ColorDepth) == 20, "the host's picture record");
static_assert(offsetof(HostPictureInfo, InfoHandle) == (FC_HOST_WIDE_WORDS ? 24 : 22), "the host's picture record");
static_assert(sizeof(HostPictureInfo) == (FC_HOST_WIDE_WORDS ? 32 : 26), "the host's picture record");

// One archive member, as GetArchiveInfo lists them (up to an all-zero
// record) and GetFileInfo returns one. Position, sizes and time stamp are as
// wide as a pointer.
#pragma pack(push, 1)
struct HostFileInfo {
  uint8_t Method[8];
  uintptr_t Position;
  uintptr_t CompressedSize;
  uintptr_t FileSize;
  uintptr_t Timestamp;
  char Path[200];
  char FileName[200];
  uint32_t Crc;
#if FC_HOST_WIDE_WORDS
  uint8_t Padding[4];
#endif
};
#pragma pack(pop)

static_assert(offsetof(HostFileInfo, Position) == 8, "the host's member record");
static_assert(offsetof(HostFileInfo, FileSize) == (FC_HOST_WIDE_WORDS ? 24 : 16), "the host's member record");
static_assert(offsetof(HostFileInfo, Path) == (FC_HOST_WIDE_WORDS ? 40 : 24), "the host's member record");
static_assert(offsetof(HostFileInfo, FileName) == (FC_HOST_WIDE_WORDS ? 240 : 224), "the host's member record");
static_assert(offsetof(HostFileInfo, Crc) == (FC_HOST_WIDE_WORDS ? 440 : 424), "the host's member record");
static_assert(sizeof(HostFileInfo) == (FC_HOST_WIDE_WORDS ? 448 : 428), "the host's member record");

// The same record for the Unicode exports: the two names in UTF-16 units.
#pragma pack(push, 1)
struct HostFileInfoW {
  uint8_t Method[8];
  uintptr_t Position;
  uintptr_t CompressedSize;
  uintptr_t FileSize;
  uintptr_t Timestamp;
  wchar_t Path[200];
  wchar_t FileName[200];
  uint32_t Crc;
#if FC_HOST_WIDE_WORDS
  uint8_t Padding[4];
#endif
};
#pragma pack(pop)

static_assert(sizeof(wchar_t) == 2, "UTF-16 units");
static_assert(offsetof(HostFileInfoW, Path) == (FC_HOST_WIDE_WORDS ? 40 : 24), "the host's wide member record");
static_assert(offsetof(HostFileInfoW, FileName) == (FC_HOST_WIDE_WORDS ? 440 : 424), "the host's wide member record");
static_assert(offsetof(HostFileInfoW, Crc) == (FC_HOST_WIDE_WORDS ? 840 : 824), "the host's wide member record");
static_assert(sizeof(HostFileInfoW) == (FC_HOST_WIDE_WORDS ? 848 : 828), "the host's wide member record");

// The progress callback a host may pass; non-zero asks the plug-in to stop.
typedef int32_t(__stdcall* HostProgress)(int32_t done, int32_t total, intptr_t userData);

// The classic exports. `buf` is a path, or with bit 0 of `flag` set the
// file's image in memory, `len` then its size (else the offset into the file).
// GetPictureInfo takes untyped storage so that tests may hand it a bare
// buffer and see exactly which bytes it writes.
typedef int32_t(__stdcall* GetPluginInfoExport)(int32_t index, char* buf, int32_t length);
typedef int32_t(__stdcall* IsSupportedExport)(const char* name, uintptr_t handleOrAddress);
typedef int32_t(__stdcall* GetPictureInfoExport)(const char* buf, uintptr_t len, uint32_t flag, void* info);
// GetPicture and GetPreview alike.
typedef int32_t(__stdcall* GetPictureExport)(const char* buf, uintptr_t len, uint32_t flag, HLOCAL* info,
                                             HLOCAL* pixels, HostProgress progress, intptr_t userData);
typedef int32_t(__stdcall* GetArchiveInfoExport)(const char* buf, uintptr_t len, uint32_t flag, HLOCAL* handle);
typedef int32_t(__stdcall* GetFileInfoExport)(const char* buf, uintptr_t len, const char* name, uint32_t flag,
                                              HostFileInfo* info);
typedef int32_t(__stdcall* GetFileExport)(const char* src, uintptr_t len, const char* dest, uint32_t flag,
                                          HostProgress progress, intptr_t userData);
