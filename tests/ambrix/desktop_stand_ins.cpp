/*
 * Puts the desktop into a known state for tests and undoes it through destructors: a foreground
 * window on another thread, a changed work area, and an environment for recorder processes.
 * Constructors wait for or check the state they set up where a test depends on it. The recorder
 * session ends by polling the process list until no recorder is left.
 */
#include "desktop_stand_ins.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "dialog_windows.h"

namespace ts {

OtherThreadsWindow::OtherThreadsWindow() {
  thread_ = std::thread([this] {
    window_ = CreateWindowExW(0, L"STATIC", L"Other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(window_);
    threadId_ = GetCurrentThreadId();
    // Set last, so whoever sees ready_ true can also read window_ and threadId_.
    ready_ = true;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // Windows lets only the creating thread destroy a window, so this happens here after WM_QUIT
    // ends the loop.
    DestroyWindow(window_);
  });
  EXPECT_TRUE(WaitFor([&] { return ready_.load() && GetForegroundWindow() == window_; }));
}

OtherThreadsWindow::~OtherThreadsWindow() {
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

WorkAreaForTests::WorkAreaForTests(RECT area) {
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &saved_, 0);
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETWORKAREA, 0, &area, 0));
  RECT now{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &now, 0);
  EXPECT_EQ(Describe(now), Describe(area));
}

WorkAreaForTests::~WorkAreaForTests() { SystemParametersInfoW(SPI_SETWORKAREA, 0, &saved_, 0); }

int RunningRecorders() {
  raii::unique_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    n += lstrcmpiW(entry.szExeFile, L"ambrix_cmdline_recorder.exe") == 0;
  }
  return n;
}

RecorderSession::RecorderSession() : out_(dir_ / L"started.txt"), hold_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  const std::wstring holdName = L"AmbrixRecorderHold-" + std::to_wstring(GetCurrentProcessId());
  hold_.reset(CreateEventW(nullptr, TRUE, FALSE, holdName.c_str()));
  SetEnvironmentVariableW(L"AMBRIX_RECORDER_OUT", out_.c_str());
  SetEnvironmentVariableW(L"AMBRIX_RECORDER_HOLD", holdName.c_str());
}

RecorderSession::~RecorderSession() {
  // The event is manual-reset, so one signal releases every waiter; signalling must precede the
  // wait below.
  SetEvent(hold_.get());
  WaitFor([] { return RunningRecorders() == 0; });
  SetEnvironmentVariableW(L"AMBRIX_RECORDER_OUT", nullptr);
  SetEnvironmentVariableW(L"AMBRIX_RECORDER_HOLD", nullptr);
}

}  // namespace ts
