// The rest of the desktop as the dialog tests set it up: another program's
// window in the foreground, a work area of the test's choosing, and the
// browser that the website link starts (ambrix_cmdline_recorder, which
// writes down its command line).
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "test_support.h"

namespace ts {

// A window of another thread in the foreground, as Explorer's would be.
class OtherThreadsWindow {
public:
  OtherThreadsWindow();
  ~OtherThreadsWindow();
  OtherThreadsWindow(const OtherThreadsWindow&) = delete;
  OtherThreadsWindow& operator=(const OtherThreadsWindow&) = delete;
  HWND window() const { return window_; }
  DWORD threadId() const { return threadId_; }

private:
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// Sets the primary display's work area for the test and puts it back.
class WorkAreaForTests {
public:
  explicit WorkAreaForTests(RECT area);
  ~WorkAreaForTests();
  WorkAreaForTests(const WorkAreaForTests&) = delete;
  WorkAreaForTests& operator=(const WorkAreaForTests&) = delete;

private:
  RECT saved_{};
};

// The recorder programs started so far and still running.
int RunningRecorders();

// Recorders started while it lives write to its file, and stay until it ends.
class RecorderSession {
public:
  RecorderSession();
  ~RecorderSession();
  RecorderSession(const RecorderSession&) = delete;
  RecorderSession& operator=(const RecorderSession&) = delete;
  std::string Lines() const { return ReadFileBytes(out_); }

private:
  TempDir dir_;
  std::wstring out_;
  raii::unique_handle hold_;
};

}  // namespace ts
