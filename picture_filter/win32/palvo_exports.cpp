// The exports of the picture filter, as the host calls them.
#include <windows.h>

#include <cstring>

#include "common/copy_info_string.h"
#include "common/progress.h"
#include "common/result_codes.h"
#include "common/win32/readable_memory.h"
#include "common/win32/wide_info_string.h"
#include "common/win32/writable_memory.h"
#include "container/ipq_display_mode.h"
#include "container/picture_kind.h"
#include "container/read_picture_info.h"
#include "picture_filter/frames/shown_picture.h"
#include "picture_filter/win32/ipq_setting.h"
#include "picture_filter/win32/picture_input.h"
#include "plugin_identity.h"

namespace {

// Info strings, chosen by CurrentInfoTable: while IPQ files are treated as archives, the IPQ
// pattern is left out of the list.
const char* const InfoWithoutIpq[4] = {"00IN", FC_PLUGIN_INFO_LINE, "*.ipf;*.mcg;*.clm",
                                       "F&C Picture Format (*.ipf;*.mcg)"};
const char* const InfoWithIpq[4] = {"00IN", FC_PLUGIN_INFO_LINE, "*.ipf;*.ipq;*.mcg;*.clm",
                                    "F&C Picture Format (*.ipf;*.ipq;*.mcg)"};

// Only 64 bytes are probed, but the 2048-byte buffer is zero-filled beyond them, so anything
// reading further sees zeros rather than stack garbage.
constexpr DWORD ProbeLength = 64;
constexpr size_t ProbeBufferSize = 2048;

// The first bytes of the file behind a handle or at an address, zero-filled
// past what could be read; false when nothing could be read.
bool ProbeInput(uintptr_t handleOrAddress, uint8_t* probe) {
  std::memset(probe, 0, ProbeBufferSize);
  // A value with any bit above the low 16 is taken as a memory address; smaller values are taken
  // as a file handle.
  if ((handleOrAddress >> 16) != 0) {
    const void* address = reinterpret_cast<const void*>(handleOrAddress);
    // An address must have all 64 bytes readable; otherwise nothing is copied and the probe fails.
    if (ReadableBytesFrom(address, ProbeLength) < ProbeLength) return false;
    std::memcpy(probe, address, ProbeLength);
    return true;
  }
  const HANDLE file = reinterpret_cast<HANDLE>(handleOrAddress);
  DWORD read = 0;
  // A handle read may return fewer than 64 bytes; any count but zero is accepted, and the rest of
  // the buffer stays zero.
  if (!ReadFile(file, probe, ProbeLength, &read, nullptr) || read == 0) return false;
  // Moves the file pointer back by what was read, so the host's next read starts where it would
  // have without the probe.
  SetFilePointer(file, -static_cast<LONG>(read), nullptr, FILE_CURRENT);
  return true;
}

void DropHandle(HLOCAL* handle) {
  // Nulling after the free keeps the host variable from holding a freed handle.
  LocalFree(*handle);
  *handle = nullptr;
}

// Allocates the DIB's two blocks around the decoders. On failure both host
// variables end null and nothing stays allocated.
int32_t BuildDib(const PictureImage& picture, HLOCAL* infoOut, HLOCAL* pixelsOut, const Progress& progress) {
  // Describes the whole picture under the current IPQ setting; the layout from it sizes both
  // blocks and the info header.
  const ShownPart part = WholeShown(CurrentIpqFormat);
  ShownPicture shown;
  int32_t result = DescribeShownPicture(picture, part, UnlimitedPictures, &shown);
  if (result != ResultSuccess) return result;
  const PictureInfo& info = shown.Info;
  const DibLayout& layout = shown.Layout;

  *infoOut = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<SIZE_T>(layout.InfoSize));
  if (*infoOut == nullptr) return ResultNoMemory;
  uint8_t* header = static_cast<uint8_t*>(LocalLock(*infoOut));
  if (header == nullptr) {
    DropHandle(infoOut);
    *pixelsOut = nullptr;
    return ResultLockFailed;
  }
  WriteBitmapInfoHeader(info, layout, header);

  *pixelsOut = LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, static_cast<SIZE_T>(layout.ImageSize));
  // The lock is tried only when the allocation succeeded, and which of the two failed picks the
  // result code.
  uint8_t* pixels = *pixelsOut == nullptr ? nullptr : static_cast<uint8_t*>(LocalLock(*pixelsOut));
  if (pixels == nullptr) {
    result = *pixelsOut == nullptr ? ResultNoMemory : ResultLockFailed;
    if (*pixelsOut != nullptr) DropHandle(pixelsOut);
    // The info block is still locked at this point, so it is unlocked before being freed.
    LocalUnlock(*infoOut);
    DropHandle(infoOut);
    *pixelsOut = nullptr;
    return result;
  }

  // The colour table follows the fixed header inside the info block; the rows go into the separate
  // pixel block, layout.Stride bytes apart.
  const DibTarget dib{header + BitmapInfoHeaderSize, layout.ColourEntries, pixels, layout.Stride, info.Height};
  result = DecodeShownPicture(picture, part, dib, progress);
  // Both blocks are unlocked whatever the result, so on success the host receives unlocked movable
  // handles.
  LocalUnlock(*pixelsOut);
  LocalUnlock(*infoOut);
  // A failed or cancelled decode frees both blocks, leaving both host variables null.
  if (result != ResultSuccess) {
    DropHandle(pixelsOut);
    DropHandle(infoOut);
  }
  return result;
}

const char* const* CurrentInfoTable() {
  return CurrentIpqFormat == TreatAsArchive ? InfoWithoutIpq : InfoWithIpq;
}

// IsSupported and IsSupportedW: the file name is not used.
int32_t DetectSupportedKind(uintptr_t handleOrAddress) {
  uint8_t probe[ProbeBufferSize];
  // Unreadable input reports 0, the same as an unknown kind.
  if (!ProbeInput(handleOrAddress, probe)) return 0;
  const PictureKind kind = DetectPictureKind(probe);
  // While IPQ is treated as an archive, an IPQ file is reported as unsupported here.
  if (kind == IpqPicture && CurrentIpqFormat == TreatAsArchive) return 0;
  return kind;
}

// GetPictureInfo and GetPictureInfoW: the file name is in the ANSI code page or in UTF-16.
template <typename Char>
int32_t DescribeInput(const Char* buf, uintptr_t len, uint32_t flag, PictureInfo* info) {
  // A null info pointer is reported as ResultLockFailed, the code also used for unwritable output
  // variables.
  if (info == nullptr) return ResultLockFailed;
  PictureInput input;
  int32_t result = OpenPictureInput(buf, len, flag, &input);
  // ClosePictureInput runs whether or not opening succeeded, so it has to cope with an input that
  // was never opened.
  if (result == ResultSuccess) result = ReadPictureInfo(input.Picture, CurrentIpqFormat, info);
  ClosePictureInput(&input);
  return result;
}

// GetPicture and GetPictureW.
template <typename Char>
int32_t DecodeInput(const Char* buf, uintptr_t len, uint32_t flag, HLOCAL* infoHandleOut, HLOCAL* pixelHandleOut,
                    ProgressCallback progress, intptr_t userData) {
  // Null from the start: after any failure, a cancel included, the host
  // holds nothing to free in whichever variable it could be given.
  const bool infoWritable = IsWritableMemory(infoHandleOut, sizeof *infoHandleOut);
  // Each output variable is checked separately, so a writable one can be nulled even when the
  // other cannot be written.
  const bool pixelsWritable = IsWritableMemory(pixelHandleOut, sizeof *pixelHandleOut);
  if (infoWritable) *infoHandleOut = nullptr;
  if (pixelsWritable) *pixelHandleOut = nullptr;
  const Progress reporter{progress, userData};
  // Progress is reported before any work, and a cancel here returns at once, after the writable
  // variables have been nulled.
  if (ReportProgress(reporter, 0, 1)) return ResultCancelled;
  // Nothing is opened unless both variables can take a handle.
  if (!infoWritable || !pixelsWritable) return ResultLockFailed;
  PictureInput input;
  int32_t result = OpenPictureInput(buf, len, flag, &input);
  if (result == ResultSuccess) result = BuildDib(input.Picture, infoHandleOut, pixelHandleOut, reporter);
  ClosePictureInput(&input);
  // The final report is made only on success; its cancel answer is ignored because the work is
  // already done.
  if (result == ResultSuccess) ReportProgress(reporter, 1, 1);
  return result;
}

} // namespace

extern "C" {

int32_t __stdcall GetPluginInfo(int32_t index, char* buf, int32_t bufferLength) {
  // The strings come from the table for the current IPQ setting, so the listed patterns follow
  // that setting.
  return CopyInfoString(index, buf, bufferLength, CurrentInfoTable());
}

int32_t __stdcall IsSupported(const char* /*filename*/, uintptr_t handleOrAddress) {
  return DetectSupportedKind(handleOrAddress);
}

int32_t __stdcall GetPictureInfo(const char* buf, uintptr_t len, uint32_t flag, PictureInfo* info) {
  return DescribeInput(buf, len, flag, info);
}

int32_t __stdcall GetPicture(const char* buf, uintptr_t len, uint32_t flag, HLOCAL* infoHandleOut,
                             HLOCAL* pixelHandleOut, ProgressCallback progress, intptr_t userData) {
  return DecodeInput(buf, len, flag, infoHandleOut, pixelHandleOut, progress, userData);
}

int32_t __stdcall GetPreview(const char*, uintptr_t, uint32_t, HLOCAL*, HLOCAL*, ProgressCallback, intptr_t) {
  // Previews are not offered; this entry point reports not implemented for any arguments.
  return ResultNotImplemented;
}

// The Unicode entry points: file names in UTF-16, the same behaviour and results.

// bufferLength counts wchar_t units.
int32_t __stdcall GetPluginInfoW(int32_t index, wchar_t* buf, int32_t bufferLength) {
  return CopyInfoStringWide(index, buf, bufferLength, CurrentInfoTable());
}

int32_t __stdcall IsSupportedW(const wchar_t* /*filename*/, uintptr_t handleOrAddress) {
  return DetectSupportedKind(handleOrAddress);
}

int32_t __stdcall GetPictureInfoW(const wchar_t* buf, uintptr_t len, uint32_t flag, PictureInfo* info) {
  return DescribeInput(buf, len, flag, info);
}

int32_t __stdcall GetPictureW(const wchar_t* buf, uintptr_t len, uint32_t flag, HLOCAL* infoHandleOut,
                              HLOCAL* pixelHandleOut, ProgressCallback progress, intptr_t userData) {
  return DecodeInput(buf, len, flag, infoHandleOut, pixelHandleOut, progress, userData);
}

// As GetPreview: never implemented, whatever the arguments.
int32_t __stdcall GetPreviewW(const wchar_t*, uintptr_t, uint32_t, HLOCAL*, HLOCAL*, ProgressCallback, intptr_t) {
  return ResultNotImplemented;
}

} // extern "C"
