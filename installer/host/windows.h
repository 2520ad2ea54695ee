// Just enough of the Windows registry API for the decoder's registration
// code to be compiled on the build machine, where codec_rows.cpp records its
// calls instead of touching a registry.
#pragma once
#include <cstdint>
#include <cwchar>

typedef uint8_t BYTE;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef DWORD REGSAM;
typedef DWORD* LPDWORD;
typedef struct RecordedKey* HKEY;
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
typedef GUID CLSID;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr DWORD REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4;
constexpr REGSAM KEY_READ = 0x20019, KEY_WRITE = 0x20006;

LONG RegCreateKeyExW(HKEY parent, const wchar_t* path, DWORD, wchar_t*, DWORD, REGSAM, void*, HKEY* key, DWORD*);
LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD size);
LONG RegCloseKey(HKEY key);
// The removal side of the registration code is compiled too, never called.
LONG RegOpenKeyExW(HKEY, const wchar_t*, DWORD, REGSAM, HKEY*);
LONG RegEnumKeyExW(HKEY, DWORD, wchar_t*, DWORD*, DWORD*, wchar_t*, DWORD*, void*);
LONG RegDeleteKeyW(HKEY, const wchar_t*);
LONG RegDeleteValueW(HKEY, const wchar_t*);
LONG RegQueryValueExW(HKEY, const wchar_t*, DWORD*, DWORD*, BYTE*, DWORD*);
LONG RegQueryInfoKeyW(HKEY, wchar_t*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, void*);
int lstrcmpiW(const wchar_t*, const wchar_t*);
