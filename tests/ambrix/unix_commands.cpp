#include "unix_commands.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "test_support.h"

namespace ts {

namespace {
std::atomic<unsigned> g_commands{0};
}  // namespace

// Wine starts a Unix program but cannot wait for it: the shell around the
// command moves the output into place once the command has ended (for
// xdotool: once its events are with the X server).
std::string RunUnixCommand(const std::string& commandLine) {
  const std::string marker =
      "/tmp/ambrix-sh-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_commands++);
  const std::string script = "( " + commandLine + " ) > " + marker + ".out 2>&1; mv " + marker + ".out " + marker;
  std::wstring command = L"Z:\\bin\\sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << commandLine << ": " << GetLastError();
    return std::string();
  }
  // For a Unix program Wine hands back no process handle and leaves stack
  // garbage as the thread handle: closing that could close any handle of
  // this process (it has closed standard output). There is nothing to close.
  std::wstring windowsMarker = L"Z:" + std::wstring(marker.begin(), marker.end());
  std::replace(windowsMarker.begin(), windowsMarker.end(), L'/', L'\\');
  // A ceiling, not a measure: on a machine loaded to many times its cores a
  // short X client can take long to be scheduled at all.
  constexpr DWORD kUnixCommandMs = 90000;
  if (!WaitFor([&] { return PathExists(windowsMarker); }, kUnixCommandMs)) {
    ADD_FAILURE() << commandLine << " did not end";
    return std::string();
  }
  std::string output = ReadFileBytes(windowsMarker);
  DeleteFileW(windowsMarker.c_str());
  return output;
}

std::string UnixPathOf(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto toUnix =
      reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return std::string();
  char* name = toUnix(path.c_str());
  if (!name) return std::string();
  std::string unixPath = name;
  HeapFree(GetProcessHeap(), 0, name);
  return unixPath;
}

}  // namespace ts
