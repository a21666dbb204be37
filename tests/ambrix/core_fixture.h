// A folder that start-up reads instead of the program's own, and a question
// asked on a fresh thread whose state the test can then look at.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/state.h"
#include "test_support.h"

namespace ts {

class CoreFolder {
public:
  // Writes ambrix.ini (unless null) and Translations\English.txt (the shipped
  // one unless given; not written when writeEnglish is false).
  explicit CoreFolder(const char* ini, const char* english = nullptr, bool writeEnglish = true);
  ~CoreFolder();
  const TempDir& dir() const { return dir_; }

  // Runs fn on a new thread; the thread's state is released afterwards.
  void OnNewThread(const std::function<void()>& fn) const;

private:
  TempDir dir_;
};

// While alive, answers every confirmation dialog that comes up in this
// process with the system's close command (the question is refused), once the
// dialog has finished opening, and notes what each one showed.
class DialogWatcher {
public:
  struct Seen {
    std::wstring title;                 // the window text
    std::vector<std::wstring> buttons;  // captions, by control identifier
    RECT rect{};                        // where it stood on the screen
  };
  DialogWatcher();
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;
  std::vector<Seen> seen() const;

private:
  static DWORD WINAPI Run(LPVOID self);
  mutable std::mutex lock_;
  std::vector<Seen> seen_;
  volatile LONG stop_ = 0;
  raii::unique_handle thread_;
};

// One question through a Handler made in this program; fills `state` with
// the thread's state after the answer.
UINT AskW(UINT func, UINT flags, const wchar_t* src, const wchar_t* dest);
UINT AskA(UINT func, UINT flags, const char* src, const char* dest);

}  // namespace ts
