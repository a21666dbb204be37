/*
 * Reads from the registry which COM servers are registered for each register width, turns the
 * result into text, and restarts Explorer. ReadRegisteredViews runs ReadView once per registry
 * view, which fills a RegisteredView that DescribeViews later prints without going back to the
 * registry. A failed lookup yields an empty string rather than an error, and registered() takes an
 * empty path as not registered. RestartExplorer shares no state with the rest and reports through
 * Win32 error codes.
 */
#include "in_effect.h"

#include <restartmanager.h>

#include "com_identities.h"
#include "win32_raii.h"

namespace settings {

namespace {

constexpr GUID kSwitchyardClsid = SWITCHYARD_CLSID_FACTORY_INIT;
constexpr GUID kHandlerClsid = AMBRIX_CLSID_HANDLER_INIT;

// The text is 38 characters, braces and hyphens included, plus the terminator, so 40 is enough.
std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring DefaultValue(REGSAM view, const std::wstring& keyPath) {
  raii::unique_hkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return {};
  wchar_t value[MAX_PATH * 2] = {};
  // The size is in bytes: 1040 less 2 gives 1038, which leaves the last element of the zeroed
  // array as a terminator.
  DWORD size = sizeof value - sizeof(wchar_t);
  // Expandable strings come back with their variables still in place; ReadView expands the DLL
  // paths itself.
  if (RegGetValueW(key.get(), nullptr, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                   &size) != ERROR_SUCCESS)
    return {};
  return value;
}

bool KeyExists(REGSAM view, const std::wstring& keyPath) {
  raii::unique_hkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ | view, key.put()) == ERROR_SUCCESS;
}

std::wstring FileVersion(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (!size) return {};
  // The size is in bytes and may be odd, so one extra element covers the rounding down of the
  // division.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, &buffer[0])) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The pointer leads into the buffer, so the fields must be read before the buffer goes away.
  if (!VerQueryValueW(&buffer[0], L"\\", reinterpret_cast<void**>(&info), &length) || !info) return {};
  return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
         std::to_wstring(LOWORD(info->dwFileVersionLS));
}

// The native call matters here: a 32-bit process on 64-bit Windows would be told of a 32-bit
// processor by GetSystemInfo.
bool IsWindows64() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

RegisteredView ReadView(int bits, REGSAM view) {
  RegisteredView v;
  v.bits = bits;
  const std::wstring switchyard = GuidText(kSwitchyardClsid), handler = GuidText(kHandlerClsid);
  for (const auto& [name, clsid] : {std::pair{L"Switchyard", switchyard}, std::pair{L"Ambrix", handler}}) {
    RegisteredDll dll;
    dll.component = name;
    dll.path = DefaultValue(view, L"CLSID\\" + clsid + L"\\InprocServer32");
    if (!dll.path.empty()) {
      wchar_t expanded[MAX_PATH * 2] = {};
      if (ExpandEnvironmentStringsW(dll.path.c_str(), expanded, MAX_PATH * 2)) dll.path = expanded;
      dll.version = FileVersion(dll.path);
    }
    // Added even when the path is empty, because registered() finds a missing component by its
    // empty path.
    v.dlls.push_back(dll);
  }
  // The class id is compared without regard to case, since hex digits in the registry may be
  // written either way. A missing key reads as empty text and so does not match.
  v.handlerListed = _wcsicmp(DefaultValue(view, L"Directory\\shellex\\CopyHookHandlers\\SwitchyardFactory").c_str(),
                             switchyard.c_str()) == 0 &&
                    KeyExists(view, L"Switchyard.Factory\\SwitchyardHandlers\\" + handler);
  return v;
}

}  // namespace

bool RegisteredView::registered() const {
  if (!handlerListed) return false;
  for (const RegisteredDll& d : dlls)
    if (d.path.empty()) return false;
  return true;
}

std::vector<RegisteredView> ReadRegisteredViews() {
  std::vector<RegisteredView> views;
  if (IsWindows64()) views.push_back(ReadView(64, KEY_WOW64_64KEY));
  // A 32-bit Windows has a single view, so no view flag is passed there.
  views.push_back(ReadView(32, IsWindows64() ? KEY_WOW64_32KEY : 0));
  return views;
}

std::wstring DescribeViews(const std::vector<RegisteredView>& views, const std::wstring& registeredFormat,
                           const std::wstring& notRegisteredFormat) {
  std::wstring out;
  // Takes the format by value to edit a copy, and fills the first %1 only: "%1: ready" with
  // "64-bit" becomes "64-bit: ready". A format without %1 comes back unchanged.
  auto with = [](std::wstring format, const std::wstring& inserted) {
    const std::size_t at = format.find(L"%1");
    if (at != std::wstring::npos) format.replace(at, 2, inserted);
    return format;
  };
  for (const RegisteredView& v : views) {
    const std::wstring bits = std::to_wstring(v.bits) + L"-bit";
    if (!out.empty()) out += L"\r\n";
    if (!v.registered()) {
      out += with(notRegisteredFormat, bits);
      continue;
    }
    out += with(registeredFormat, bits);
    for (const RegisteredDll& d : v.dlls) {
      out += L"\r\n  " + d.component + L" " + (d.version.empty() ? std::wstring(L"?") : d.version) + L": " + d.path;
    }
  }
  return out;
}

DWORD RestartExplorer() {
  DWORD shellProcess = 0;
  if (HWND shell = GetShellWindow()) GetWindowThreadProcessId(shell, &shellProcess);
  if (!shellProcess) return ERROR_NOT_FOUND;
  raii::unique_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess));
  if (!process) return GetLastError();
  // The Restart Manager identifies a process by id and start time together, because an id can be
  // given out again once its process has ended.
  RM_UNIQUE_PROCESS unique{};
  unique.dwProcessId = shellProcess;
  FILETIME exited, kernel, user;
  if (!GetProcessTimes(process.get(), &unique.ProcessStartTime, &exited, &kernel, &user)) return GetLastError();
  DWORD session = 0;
  wchar_t key[CCH_RM_SESSION_KEY + 1] = {};
  DWORD rc = RmStartSession(&session, 0, key);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RmRegisterResources(session, 0, nullptr, 1, &unique, 0, nullptr);
  if (rc == ERROR_SUCCESS) rc = RmShutdown(session, RmForceShutdown, nullptr);
  if (rc == ERROR_SUCCESS) rc = RmRestart(session, 0, nullptr);
  // Reached whether or not the steps before succeeded, so that a started session is ended on each
  // path.
  RmEndSession(session);
  return rc;
}

}  // namespace settings
