#include "log_facts.h"

#include "win32_raii.h"
#include "ansi.h"
#include "config.h"
#include "seams.h"
#include "text/decimal.h"
#include "text/log_text.h"

namespace ambrix {

namespace {

// The platform's own words for an error code, without the line end that
// FormatMessage puts after them.
Text SystemMessage(DWORD error) {
  wchar_t buffer[512] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                 buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
  Text text(buffer, n);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text.empty() ? L"Error " + Decimal(static_cast<int64_t>(error)) : text;
}

// mpr.dll is loaded only when a line is logged: linking it would make every
// process that loads the component load the network provider library too.
// It is taken from the system folder, never from the host's current folder.
Text NetworkLibraryPath() {
  const Text& planted = CurrentSeams().networkLibrary;
  if (!planted.empty()) return planted;
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  Text path = (n > 0 && n < MAX_PATH) ? Text(folder, n) : Text();
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + L"mpr.dll";
}

}  // namespace

Text GetRemoteName(TextView device, bool* asked) {
  if (asked) *asked = false;
  RemoteNameLookup lookup = CurrentSeams().remoteNameLookup;
  raii::unique_library library;
  if (!lookup) {
    library.reset(LoadLibraryW(NetworkLibraryPath().c_str()));
    if (library) lookup = reinterpret_cast<RemoteNameLookup>(GetProcAddress(library.get(), "WNetGetConnectionA"));
    if (!lookup) {
      const Text message = SystemMessage(GetLastError());
      MessageBoxW(nullptr, message.c_str(), L"Ambrix", MB_OK | MB_ICONINFORMATION);
      return Text(device);
    }
  }
  // Not connected, not a network drive, a remembered connection that is not
  // connected now, a name too long for the buffer: no share.
  const std::string name = TextToAnsi(device);
  std::string buffer(255, ' ');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (asked) *asked = true;
  if (lookup(name.c_str(), &buffer[0], &size) != NO_ERROR) return Text(device);
  return TrimApiText(AnsiToText(buffer.data(), buffer.size()));
}

void GetWindowsUserName(InterceptorState& state) {
  std::string buffer(256, ' ');
  DWORD size = static_cast<DWORD>(buffer.size());
  const UserNameLookup lookup = CurrentSeams().userNameLookup;
  const BOOL read = lookup ? lookup(&buffer[0], &size) : GetUserNameA(&buffer[0], &size);
  state.UserName = read ? TrimApiText(AnsiToText(buffer.data(), buffer.size())) : Text(L"Unknown");
}

Text LogTimestamp() {
  SYSTEMTIME now = {};
  if (const auto localTime = CurrentSeams().localTime) localTime(&now);
  else GetLocalTime(&now);
  Text separator = GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_STIME);
  if (separator.empty()) separator = L":";
  return FormatTimestamp(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, separator);
}

}  // namespace ambrix
