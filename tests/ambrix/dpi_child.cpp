#include "dpi_child.h"

#include <gtest/gtest.h>

#include "registry_snapshot.h"
#include "test_support.h"

namespace ts {

namespace {

constexpr wchar_t kDpiReadEvent[] = L"AMBRIX_DPI_READ_EVENT";

}  // namespace

DWORD RunChildAtDpi(DWORD dpi, const std::wstring& filter) {
  wchar_t self[MAX_PATH] = {};
  if (!GetModuleFileNameW(nullptr, self, MAX_PATH)) return ~0u;
  const std::wstring eventName = L"AmbrixDpiRead-" + std::to_wstring(GetCurrentProcessId());
  raii::unique_handle read(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  PROCESS_INFORMATION pi{};
  {
    LogPixelsForTests setting(dpi);
    SetEnvironmentVariableW(kDpiReadEvent, eventName.c_str());
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + filter;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(kDpiReadEvent, nullptr);
    if (!started) {
      ADD_FAILURE() << "the child did not start: " << GetLastError();
      return ~0u;
    }
    const HANDLE either[] = {read.get(), pi.hProcess};
    EXPECT_NE(WaitForMultipleObjects(2, either, FALSE, kWaitMs), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  raii::unique_handle process(pi.hProcess), thread(pi.hThread);
  EXPECT_EQ(WaitForSingleObject(process.get(), 300000), WAIT_OBJECT_0);
  DWORD code = ~0u;
  GetExitCodeProcess(process.get(), &code);
  // Back where it was for everything after.
  raii::unique_hkey desktop;
  DWORD data = 0, size = sizeof data;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, desktop.put()) == ERROR_SUCCESS &&
      RegQueryValueExW(desktop.get(), L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size) ==
          ERROR_SUCCESS) {
    EXPECT_NE(data, dpi);
  }
  return code;
}

int ChildScreenDpi() {
  wchar_t eventName[128] = {};
  if (GetEnvironmentVariableW(kDpiReadEvent, eventName, 128) == 0) return 0;
  raii::unique_window_dc screen(nullptr);
  const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
  raii::unique_handle read(OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
  SetEvent(read.get());
  return dpi;
}

}  // namespace ts
