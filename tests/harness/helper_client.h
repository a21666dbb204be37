// The second process of the tests that need one (tests/harness/helper_process.cpp,
// the test helper of this build tree), and the named events it waits on.
#pragma once

#include <windows.h>

#include <string>

#include "win32_raii.h"

namespace ts {

// A manual-reset event with a name unique to this test run.
class NamedEvent {
public:
  NamedEvent();
  const std::wstring& name() const { return name_; }
  HANDLE get() const { return event_.get(); }
  void Set() const { SetEvent(event_.get()); }
  bool WaitFor(DWORD ms) const { return WaitForSingleObject(event_.get(), ms) == WAIT_OBJECT_0; }

private:
  std::wstring name_;
  raii::unique_handle event_;
};

class HelperProcess {
public:
  // arguments: what follows the program's name on its command line (a mode
  // of the test helper and its arguments).
  explicit HelperProcess(const std::wstring& arguments);
  // A helper still running at the end is ended, so that no test leaves one.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // Why CreateProcess failed, when it did.
  DWORD startError() const { return startError_; }
  // The exit code, or STILL_ACTIVE when it has not ended in time.
  DWORD Wait(DWORD ms) const;

private:
  raii::unique_handle process_;
  DWORD startError_ = 0;
};

// "text" in double quotes, for a command line.
std::wstring Quoted(const std::wstring& text);

}  // namespace ts
