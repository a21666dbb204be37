/*
 * Runs the test helper as a child process, from its start to its exit code or forced end, and
 * names the events that the two processes share.
 */
#include "helper_client.h"

#include <atomic>

namespace ts {

namespace {

// Together with the process id this keeps names apart: process 1234 gets ambrix-test-1234-0, then
// ambrix-test-1234-1.
std::atomic<unsigned> g_events{0};

}  // namespace

NamedEvent::NamedEvent()
    : name_(L"ambrix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(g_events++)),
      event_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}

HelperProcess::HelperProcess(const std::wstring& arguments) {
  const std::wstring program = TEST_HELPER_PATH;
  // CreateProcessW may write to its command line, so it needs a modifiable buffer.
  std::wstring commandLine = Quoted(program) + L" " + arguments;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    process_.reset(pi.hProcess);
  } else {
    startError_ = GetLastError();
  }
}

HelperProcess::~HelperProcess() {
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 99);
    // TerminateProcess returns before the process is gone.
    WaitForSingleObject(process_.get(), 10000);
  }
}

DWORD HelperProcess::Wait(DWORD ms) const {
  // A helper that never started also gives STILL_ACTIVE; startError() tells the two apart.
  if (!process_) return STILL_ACTIVE;
  if (WaitForSingleObject(process_.get(), ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process_.get(), &code);
  return code;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace ts
