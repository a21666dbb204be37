// keepsettings: the custom actions that carry the user's ambrix.ini across a
// major upgrade of the Windows Installer package (installer/ambrix.wxs).
//
// The earlier version is removed before the new one is installed, so that
// every file of the new package is copied whatever its version and no file
// that a component no longer lists stays behind. That removal deletes the
// settings file with its component (the released 1.0.0.14 package's Settings
// component is not permanent either), so its contents are read before it and
// written over the new package's copy after InstallFiles:
//
//   SaveSettings     immediate, before RemoveExistingProducts: reads the
//                    settings file of each product found to be replaced
//                    (the key file of its Settings component) and hands its
//                    bytes, hex-encoded, with the new file's path to
//                    RestoreSettings as its CustomActionData.
//   RestoreSettings  deferred, as the system account, after InstallFiles:
//                    writes those bytes into the file just installed, byte
//                    for byte. A failure fails the installation, whose
//                    rollback puts the earlier version back with its file.
//
// The saved bytes travel in a private property of the installation, never in
// a file a user could change between the two actions.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>
#include <vector>

namespace {

// The Settings component of every package since the first (ambrix.wxs).
constexpr wchar_t kSettingsComponent[] = L"{3E1F7C2A-5B6D-4A8E-9F10-2C3D4E5F6A75}";
constexpr DWORD kMaxSettingsBytes = 1u << 20;

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  DWORD size = 0;
  wchar_t empty[1] = L"";
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, &value[0], &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

void Log(MSIHANDLE install, const std::wstring& text) {
  PMSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, (L"keepsettings: " + text).c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
}

std::wstring ErrorText(DWORD error) { return L" (error " + std::to_wstring(error) + L")"; }

// The key file of the Settings component of PRODUCT, when it is installed.
std::wstring SettingsPath(const std::wstring& product) {
  DWORD size = MAX_PATH;
  std::wstring path(size, L'\0');
  INSTALLSTATE state = MsiGetComponentPathW(product.c_str(), kSettingsComponent, &path[0], &size);
  if (state == INSTALLSTATE_MOREDATA) {
    path.assign(++size, L'\0');
    state = MsiGetComponentPathW(product.c_str(), kSettingsComponent, &path[0], &size);
  }
  if (state != INSTALLSTATE_LOCAL) return {};
  path.resize(size);
  return path;
}

// The whole file, or false with the error in *error (ERROR_FILE_NOT_FOUND:
// there is none).
bool ReadWhole(const std::wstring& path, std::string* bytes, DWORD* error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  bool ok = false;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSettingsBytes) {
    bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = bytes->empty() ||
         (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) && read == bytes->size());
  }
  *error = ok ? ERROR_SUCCESS : (GetLastError() ? GetLastError() : ERROR_FILE_TOO_LARGE);
  CloseHandle(file);
  return ok;
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    text.push_back(digits[c >> 4]);
    text.push_back(digits[c & 15]);
  }
  return text;
}

bool Unhex(const std::wstring& text, std::string* bytes) {
  if (text.size() % 2) return false;
  auto value = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high << 4 | low));
  }
  return true;
}

// Writes BYTES over the existing plain file PATH (never through a link: the
// file the installation has just laid down is the one written).
DWORD WriteOver(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD error = ERROR_SUCCESS;
  BY_HANDLE_FILE_INFORMATION info{};
  DWORD written = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    error = GetLastError();
  } else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
    error = ERROR_CANT_ACCESS_FILE;
  } else if (!SetEndOfFile(file) ||
             (!bytes.empty() &&
              (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
               written != bytes.size()))) {
    error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  }
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  return error;
}

UINT SaveSettingsImpl(MSIHANDLE install) {
  const std::wstring products = Property(install, L"AMBRIX_OLDER");
  const std::wstring folder = Property(install, L"INSTALLDIR");
  if (products.empty() || folder.empty()) return ERROR_SUCCESS;
  size_t start = 0;
  while (start <= products.size()) {
    size_t end = products.find(L';', start);
    if (end == std::wstring::npos) end = products.size();
    const std::wstring product = products.substr(start, end - start);
    start = end + 1;
    if (product.empty()) continue;
    const std::wstring path = SettingsPath(product);
    if (path.empty()) continue;
    std::string bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadWhole(path, &bytes, &error)) {
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
      // Better no upgrade than one that loses the user's settings.
      Log(install, L"cannot read " + path + ErrorText(error));
      return ERROR_INSTALL_FAILURE;
    }
    const std::wstring target = folder + (folder.back() == L'\\' ? L"" : L"\\") + L"ambrix.ini";
    Log(install, L"keeping " + path + L" (" + std::to_wstring(bytes.size()) + L" bytes) as " + target);
    return MsiSetPropertyW(install, L"RestoreSettings", (target + L"\n" + Hex(bytes)).c_str()) == ERROR_SUCCESS
               ? ERROR_SUCCESS
               : ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

UINT RestoreSettingsImpl(MSIHANDLE install) {
  const std::wstring data = Property(install, L"CustomActionData");
  const size_t newline = data.find(L'\n');
  std::string bytes;
  if (newline == std::wstring::npos || newline == 0 || !Unhex(data.substr(newline + 1), &bytes)) {
    Log(install, L"no settings handed over");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring target = data.substr(0, newline);
  const DWORD error = WriteOver(target, bytes);
  if (error != ERROR_SUCCESS) {
    Log(install, L"cannot write " + target + ErrorText(error));
    return ERROR_INSTALL_FAILURE;
  }
  Log(install, L"kept the settings in " + target);
  return ERROR_SUCCESS;
}

}  // namespace

// Custom actions return a Windows error code; nothing may escape into the
// installer's process.
extern "C" UINT __stdcall SaveSettings(MSIHANDLE install) {
  try {
    return SaveSettingsImpl(install);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" UINT __stdcall RestoreSettings(MSIHANDLE install) {
  try {
    return RestoreSettingsImpl(install);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}
