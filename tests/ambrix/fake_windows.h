// Stand-ins for the shell's progress windows: real top-level windows of the
// shell's progress-window classes (or of another class, for the windows that
// only look like one), with a title, shown or hidden, with or without a child
// window showing a text.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32_raii.h"

namespace ts {

// The class of the file-operation progress window of Windows Vista and later.
extern const wchar_t kOperationStatusClass[];
// The system's dialog class, that of the Windows XP progress dialog.
extern const wchar_t kDialogClass[];
// Classes that progress titles may appear in as well: Explorer's folder
// window, and a window of some other program.
extern const wchar_t kFolderWindowClass[];
extern const wchar_t kOtherProgramClass[];

struct FakeWindowLayout {
  std::wstring title;
  // kDialogClass makes a window of the system's dialog class; any other name
  // is registered in this process for the stand-ins.
  std::wstring className = kOperationStatusClass;
  bool visible = true;
  std::wstring childText;       // a "Static" child with this title, when not empty
  std::wstring grandchildText;  // the same one level further down, inside a child panel
  bool topmost = false;         // first in the z-order of the top-level windows
};

// Creates the windows on the calling thread, which must then serve their
// messages. They refuse the close command: only their owner destroys them.
std::vector<raii::unique_hwnd> CreateFakeWindows(const std::vector<FakeWindowLayout>& layouts);

// Dispatches the calling thread's messages until the event is set.
void ServeWindowsUntil(HANDLE event);

// The windows, made and served by a thread of their own: within a process a
// search from another thread reads a title by sending WM_GETTEXT, which needs
// an owner that answers.
class FakeWindows {
public:
  explicit FakeWindows(std::vector<FakeWindowLayout> layouts);
  ~FakeWindows();
  FakeWindows(const FakeWindows&) = delete;
  FakeWindows& operator=(const FakeWindows&) = delete;

  HWND window(std::size_t i) const { return windows_.at(i); }
  bool Owns(HWND window) const;

private:
  static DWORD WINAPI Run(LPVOID self);
  std::vector<FakeWindowLayout> specs_;
  std::vector<HWND> windows_;
  raii::unique_handle created_;
  raii::unique_handle stop_;
  raii::unique_handle thread_;
};

}  // namespace ts
