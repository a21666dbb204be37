#include "unix_commands.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "test_support.h"

namespace ts {

namespace {
std::atomic<unsigned> g_commands{0};
}  // namespace

namespace {

// Where the shell leaves its markers: the temporary folder of this prefix.
// Process IDs count per Wine prefix, so markers named after them in a folder
// that every prefix shares (/tmp) would meet those of a suite run beside
// this one.
std::string MarkerFolder() {
  static const std::string folder = [] {
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    std::string unixPath = n > 0 && n < MAX_PATH ? UnixPathOf(temp) : std::string();
    while (!unixPath.empty() && unixPath.back() == '/') unixPath.pop_back();
    return unixPath.empty() ? std::string("/tmp") : unixPath;
  }();
  return folder;
}

std::wstring WindowsPathOf(const std::string& unixPath) {
  std::wstring path = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

}  // namespace

// Wine starts a Unix program but cannot wait for it: the shell around the
// command says when it has started, and moves the output into place once the
// command has ended (for xdotool: once its events are with the X server).
// Now and then Wine does not start the shell at all; one that has not begun
// after half a minute is started again (twice at most), so that the command
// itself runs once.
std::string RunUnixCommand(const std::string& commandLine) {
  // Ceilings, not measures: on a machine loaded to many times its cores a
  // short X client can take long to be scheduled at all.
  constexpr DWORD kStartMs = 30000, kUnixCommandMs = 90000;
  for (int attempt = 1;; ++attempt) {
    const std::string marker =
        MarkerFolder() + "/ambrix-sh-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_commands++);
    const std::string quoted = "'" + marker;
    const std::string script = ": > " + quoted + ".started'; ( " + commandLine + " ) > " + quoted +
                               ".out' 2>&1; mv " + quoted + ".out' " + quoted + "'";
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
    const std::wstring started = WindowsPathOf(marker + ".started"), done = WindowsPathOf(marker);
    if (!WaitFor([&] { return PathExists(started) || PathExists(done); }, kStartMs)) {
      if (attempt < 3) {
        fprintf(stderr, "Wine did not start the shell for \"%s\"; starting it again\n", commandLine.c_str());
        continue;
      }
      ADD_FAILURE() << commandLine << ": Wine did not start the shell, three times";
      return std::string();
    }
    const bool ended = WaitFor([&] { return PathExists(done); }, kUnixCommandMs);
    DeleteFileW(started.c_str());
    if (!ended) {
      ADD_FAILURE() << commandLine << " started and did not end";
      return std::string();
    }
    std::string output = ReadFileBytes(done);
    DeleteFileW(done.c_str());
    return output;
  }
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
