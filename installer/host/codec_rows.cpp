// Writes the installer's Registry table (an .idt file for msibuild) from the
// decoder's own registration code: WriteCodecKeys runs here against a
// recording stand-in for the registry, once per width of PalvoWic.dll, so
// that the installer writes exactly the keys and values DllRegisterServer
// writes, from the same list.
//   codec_rows COMPONENT=FILE_ID[,32]...   e.g. codec_rows Codec64=PalvoWic64 Codec32=PalvoWic32,32
// Each component's rows name its DLL as "[#FILE_ID]", which Windows Installer
// turns into the installed file's full path. The rows go under
// HKEY_LOCAL_MACHINE\Software\Classes, where DllRegisterServer writes when it
// may; Windows Installer puts a 32-bit component's rows (",32") in the 32-bit
// view. Windows keeps only the classes (CLSID) apart per view: the file
// extensions' keys are one for both, so only the 64-bit component writes them.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>
#include <wctype.h>

#include "picture_filter/wic/win32/registration.h"

struct RecordedValue {
  std::wstring Name;
  DWORD Type;
  std::vector<BYTE> Data;
};
struct RecordedPath {
  std::wstring Path;
  std::vector<RecordedValue> Values;
};
// A key handle: the path it stands for.
struct RecordedKey {
  std::wstring Path;
};

namespace {

std::vector<RecordedPath> Written;

bool SamePath(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towlower(a[i]) != towlower(b[i])) return false;
  }
  return true;
}

RecordedPath& Entry(const std::wstring& path) {
  for (RecordedPath& entry : Written) {
    if (SamePath(entry.Path, path)) return entry;
  }
  Written.push_back({path, {}});
  return Written.back();
}

// Registry texts are ASCII here; anything else (or a tab or line break, which
// an .idt file cannot hold) stops the build rather than being mangled.
bool Narrow(const std::wstring& wide, std::string* text) {
  text->clear();
  for (wchar_t c : wide) {
    if (c < 0x20 || c > 0x7E) return false;
    text->push_back(static_cast<char>(c));
  }
  return true;
}

// The Value column of the Registry table: "#" and a number for a DWORD,
// "#x" and hex digits for binary data, text as it is (a leading "#" doubled).
bool ValueColumn(const RecordedValue& value, std::string* column) {
  char piece[16];
  switch (value.Type) {
  case REG_DWORD: {
    DWORD number = 0;
    if (value.Data.size() != sizeof number) return false;
    for (size_t i = 0; i < sizeof number; ++i) number |= DWORD{value.Data[i]} << (8 * i);
    std::snprintf(piece, sizeof piece, "#%u", static_cast<unsigned>(number));
    *column = piece;
    return true;
  }
  case REG_BINARY:
    *column = "#x";
    for (BYTE byte : value.Data) {
      std::snprintf(piece, sizeof piece, "%02X", byte);
      *column += piece;
    }
    return true;
  case REG_SZ: {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(value.Data.data());
    if (!Narrow(std::wstring(text, wcsnlen(text, value.Data.size() / sizeof(wchar_t))), column)) return false;
    if (!column->empty() && (*column)[0] == '#') column->insert(0, "#");
    return true;
  }
  default:
    return false;
  }
}

// One component's rows; false when a key or value cannot be expressed.
bool PrintRows(const std::string& component, const std::string& fileId, bool bits32) {
  Written.clear();
  RecordedKey classes{L"Software\\Classes"};
  const std::string module = "[#" + fileId + "]";
  const std::wstring wideModule(module.begin(), module.end());
  if (WriteCodecKeys(&classes, wideModule.c_str()) != ERROR_SUCCESS) return false;
  int row = 0;
  for (const RecordedPath& entry : Written) {
    std::string path;
    if (!Narrow(entry.Path, &path)) return false;
    if (bits32 && path.rfind("Software\\Classes\\CLSID\\", 0) != 0) continue;
    // A key without values: "*", created with the component and removed with it.
    if (entry.Values.empty()) std::printf("%s_%02d\t2\t%s\t*\t\t%s\n", component.c_str(), ++row, path.c_str(), component.c_str());
    for (const RecordedValue& value : entry.Values) {
      std::string name, column;
      if (!Narrow(value.Name, &name) || !ValueColumn(value, &column)) return false;
      // A value named like the key operations "+", "-" and "*" would be read as one.
      if (name == "+" || name == "-" || name == "*") return false;
      std::printf("%s_%02d\t2\t%s\t%s\t%s\t%s\n", component.c_str(), ++row, path.c_str(), name.c_str(), column.c_str(),
                  component.c_str());
    }
  }
  return true;
}

} // namespace

LONG RegCreateKeyExW(HKEY parent, const wchar_t* path, DWORD, wchar_t*, DWORD, REGSAM, void*, HKEY* key, DWORD*) {
  *key = new RecordedKey{parent->Path + L"\\" + path};
  Entry((*key)->Path);
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, const wchar_t* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  RecordedPath& entry = Entry(key->Path);
  const std::wstring valueName = name != nullptr ? name : L"";
  RecordedValue value{valueName, type, std::vector<BYTE>(data, data + size)};
  for (RecordedValue& old : entry.Values) {
    if (SamePath(old.Name, valueName)) {
      old = value;
      return ERROR_SUCCESS;
    }
  }
  entry.Values.push_back(value);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  delete key;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY, const wchar_t*, DWORD, REGSAM, HKEY*) { return ERROR_NOT_SUPPORTED; }
LONG RegEnumKeyExW(HKEY, DWORD, wchar_t*, DWORD*, DWORD*, wchar_t*, DWORD*, void*) { return ERROR_NOT_SUPPORTED; }
LONG RegDeleteKeyW(HKEY, const wchar_t*) { return ERROR_NOT_SUPPORTED; }
LONG RegDeleteValueW(HKEY, const wchar_t*) { return ERROR_NOT_SUPPORTED; }
LONG RegQueryValueExW(HKEY, const wchar_t*, DWORD*, DWORD*, BYTE*, DWORD*) { return ERROR_NOT_SUPPORTED; }
LONG RegQueryInfoKeyW(HKEY, wchar_t*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, DWORD*, void*) {
  return ERROR_NOT_SUPPORTED;
}
int lstrcmpiW(const wchar_t* a, const wchar_t* b) { return wcscasecmp(a, b); }

int main(int argc, char** argv) {
  std::printf("Registry\tRoot\tKey\tName\tValue\tComponent_\n");
  std::printf("s72\ti2\tl255\tL255\tL0\ts72\n");
  std::printf("Registry\tRegistry\n");
  for (int i = 1; i < argc; ++i) {
    std::string pair = argv[i];
    const bool bits32 = pair.size() > 3 && pair.compare(pair.size() - 3, 3, ",32") == 0;
    if (bits32) pair.resize(pair.size() - 3);
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || !PrintRows(pair.substr(0, equals), pair.substr(equals + 1), bits32)) {
      std::fprintf(stderr, "codec_rows: cannot write the rows of %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
