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
//
// The settings given at installation (README, "Installing for many
// computers") are written into the installed file by the same editor as the
// settings window's: only the values given change, everything else of the
// file stays byte for byte, and a file that says them all already is not
// written at all. The package gives them as public properties, Setup as
// switches of its command line:
//
//   CheckSettings    immediate, right after CostFinalize: checks every
//                    value given (given_settings.h); a value that may not be
//                    written stops the installation with a message naming it,
//                    before anything changed. Hands the target file and the
//                    values, hex-encoded in the ANSI code page, to
//                    ApplySettings as its CustomActionData.
//   ApplySettings    deferred, as the system account, after RestoreSettings
//                    and the rights of the folder: writes them in.
//   SetupCheckSettings, SetupApplySettings
//                    the same for Setup, which calls them (System plug-in)
//                    with its own command line as a string: before it
//                    installs anything, and once the settings file is in.
//                    No value passes through the command line of a process.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "given_settings.h"
#include "policy_values.h"
#include "settings_edit.h"
#include "settings_file.h"
#include "text/ansi_convert.h"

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

// The text as the installer's formatted text shows it: every "[", "]", "{"
// and "}" escaped ("[\[]"), so that nothing in a value ("[Finance]") reads
// as a property reference or a group. Wine formats what a record's fields
// hold as well, so the escaped text is the template itself.
std::wstring Literally(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'[' || c == L']' || c == L'{' || c == L'}') out += std::wstring(L"[\\") + c + L"]";
    else out += c;
  }
  return out;
}

// A line of the installation's log.
void Log(MSIHANDLE install, const std::wstring& text) {
  PMSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, (L"keepsettings: " + Literally(text)).c_str());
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

// The settings file this package installs into the folder FOLDER.
std::wstring InstalledSettingsPath(const std::wstring& folder) {
  return folder + (folder.back() == L'\\' ? L"" : L"\\") + L"ambrix.ini";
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
    const std::wstring target = InstalledSettingsPath(folder);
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

// The settings given, as they go into the file: each value in the ANSI code
// page, which it fits (given::Check).
using FileChanges = std::vector<std::pair<std::string, std::string>>;

bool FitsAnsi(std::wstring_view value) {
  return text::ToWide(text::FromWide(value, text::CodePage::Ansi), text::CodePage::Ansi) == value;
}

FileChanges InAnsi(const std::vector<given::Change>& changes) {
  FileChanges out;
  for (const auto& [key, value] : changes) out.emplace_back(key, text::FromWide(value, text::CodePage::Ansi));
  return out;
}

std::wstring Listed(const std::vector<given::Change>& changes) {
  std::wstring list;
  for (const auto& [key, value] : changes)
    list += (list.empty() ? L"" : L", ") + std::wstring(key.begin(), key.end()) + L"=" + value;
  return list;
}

// Writes the changes into the settings file PATH with the settings window's
// editor and its one-step replacement of the file; a file that says them all
// already is left as it is.
DWORD WriteChanges(const std::wstring& path, const FileChanges& changes) {
  const settings::FileRead read = settings::ReadSettingsFile(path);
  if (!read.exists) return read.error != ERROR_SUCCESS ? read.error : ERROR_FILE_NOT_FOUND;
  if (!read.ok()) return read.error != ERROR_SUCCESS ? read.error : ERROR_FILE_INVALID;
  ambrix::SettingsFileEditor editor(read.bytes);
  for (const auto& [key, value] : changes) {
    if (!editor.Set(key, value)) return ERROR_INVALID_DATA;
  }
  if (editor.Bytes() == read.bytes) return ERROR_SUCCESS;
  return settings::WriteSettingsFile(path, editor.Bytes());
}

// An error message of the installation: shown unless it runs without a user
// interface, and logged, as it is (Literally).
void Error(MSIHANDLE install, const std::wstring& text) {
  Log(install, text);
  PMSIHANDLE record = MsiCreateRecord(0);
  MsiRecordSetStringW(record, 0, Literally(text).c_str());
  MsiProcessMessage(install, INSTALLMESSAGE(INSTALLMESSAGE_ERROR | MB_OK | MB_ICONERROR), record);
}

UINT CheckSettingsImpl(MSIHANDLE install) {
  std::vector<given::Given> list;
  for (const std::wstring_view key : ambrix::kPolicySettingNames) {
    std::wstring name(key);
    for (wchar_t& c : name) c = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    const std::wstring value = Property(install, name.c_str());
    if (!value.empty()) list.push_back({name + L"=" + value, given::KeyOf(key), value});
  }
  std::wstring problem = given::AddEmptied(Property(install, L"EMPTYSETTINGS"), list);
  given::Checked checked;
  if (problem.empty()) {
    checked = given::Check(list, &FitsAnsi);
    problem = checked.problem;
  }
  if (!problem.empty()) {
    Error(install, problem);
    return ERROR_INSTALL_FAILURE;
  }
  // Nothing given: nothing for ApplySettings, whatever the command line
  // named so.
  if (checked.changes.empty()) {
    return MsiSetPropertyW(install, L"ApplySettings", L"") == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
  }
  const std::wstring folder = Property(install, L"INSTALLDIR");
  if (folder.empty()) return ERROR_INSTALL_FAILURE;
  const std::wstring target = InstalledSettingsPath(folder);
  std::wstring data = target;
  for (const auto& [key, value] : InAnsi(checked.changes))
    data += L"\n" + std::wstring(key.begin(), key.end()) + L"=" + Hex(value);
  Log(install, L"the settings given, for " + target + L": " + Listed(checked.changes));
  return MsiSetPropertyW(install, L"ApplySettings", data.c_str()) == ERROR_SUCCESS ? ERROR_SUCCESS
                                                                                   : ERROR_INSTALL_FAILURE;
}

UINT ApplySettingsImpl(MSIHANDLE install) {
  const std::wstring data = Property(install, L"CustomActionData");
  std::vector<std::wstring> lines;
  for (size_t start = 0; start <= data.size();) {
    size_t end = data.find(L'\n', start);
    if (end == std::wstring::npos) end = data.size();
    lines.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  FileChanges changes;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t equals = lines[i].find(L'=');
    std::string value;
    if (equals == std::wstring::npos || !Unhex(lines[i].substr(equals + 1), &value)) {
      Log(install, L"no settings handed over");
      return ERROR_INSTALL_FAILURE;
    }
    const std::string key = given::KeyOf(std::wstring_view(lines[i]).substr(0, equals));
    if (key.empty()) return ERROR_INSTALL_FAILURE;
    changes.emplace_back(key, value);
  }
  if (lines.front().empty() || changes.empty()) return ERROR_INSTALL_FAILURE;
  const DWORD error = WriteChanges(lines.front(), changes);
  if (error != ERROR_SUCCESS) {
    Log(install, L"cannot write the settings given into " + lines.front() + ErrorText(error));
    return ERROR_INSTALL_FAILURE;
  }
  Log(install, L"wrote the settings given into " + lines.front());
  return ERROR_SUCCESS;
}

// Setup's arguments after the program, as Windows splits a command line.
std::vector<std::wstring> Arguments(const wchar_t* commandLine) {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine, &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

int Answer(int code, const std::wstring& text, wchar_t* message, int size) {
  if (message && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(message, n);
    message[n] = L'\0';
  }
  return code;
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

extern "C" UINT __stdcall CheckSettings(MSIHANDLE install) {
  try {
    return CheckSettingsImpl(install);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

extern "C" UINT __stdcall ApplySettings(MSIHANDLE install) {
  try {
    return ApplySettingsImpl(install);
  } catch (...) {
    return ERROR_INSTALL_FAILURE;
  }
}

// Setup's: 0 when every setting its command line gives may be written (the
// message lists them; empty when none is given), 1 when one may not (the
// message says which and what it takes), 2 when that could not be found out.
extern "C" int __stdcall SetupCheckSettings(const wchar_t* commandLine, wchar_t* message, int size) {
  try {
    const given::Checked checked = given::Check(given::FromSetupArguments(Arguments(commandLine)), &FitsAnsi);
    if (!checked.problem.empty()) return Answer(1, checked.problem, message, size);
    return Answer(0, Listed(checked.changes), message, size);
  } catch (...) {
    return Answer(2, L"the settings given could not be read", message, size);
  }
}

// Writes them into the settings file PATH: 0 when done (the message lists
// them; empty when none is given), 1 when one may not be written, 2 when
// the file could not be written (the message says why).
extern "C" int __stdcall SetupApplySettings(const wchar_t* commandLine, const wchar_t* path, wchar_t* message,
                                            int size) {
  try {
    const given::Checked checked = given::Check(given::FromSetupArguments(Arguments(commandLine)), &FitsAnsi);
    if (!checked.problem.empty()) return Answer(1, checked.problem, message, size);
    if (checked.changes.empty()) return Answer(0, L"", message, size);
    const DWORD error = WriteChanges(path, InAnsi(checked.changes));
    if (error != ERROR_SUCCESS) return Answer(2, std::wstring(path) + ErrorText(error), message, size);
    return Answer(0, Listed(checked.changes), message, size);
  } catch (...) {
    return Answer(2, L"the settings given could not be written", message, size);
  }
}
