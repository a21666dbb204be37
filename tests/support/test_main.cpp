// Main of every Windows test program, with a watchdog: a test that is still
// running after its time (a modal window or message box nobody answers) ends
// the program with exit code 86 and the test's name, instead of hanging the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<DWORD> g_deadline{0};
std::string g_current;
DWORD g_limitMs = 120000;

class WatchdogListener : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    g_current = std::string(info.test_suite_name()) + "." + info.name();
    g_deadline = GetTickCount() + g_limitMs;
  }
  void OnTestEnd(const testing::TestInfo&) override { g_deadline = 0; }
};

BOOL CALLBACK ListWindow(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd)) {
    char title[256] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    fprintf(stderr, "  open window: \"%s\"\n", title);
  }
  return TRUE;
}

DWORD WINAPI Watchdog(LPVOID) {
  for (;;) {
    Sleep(250);
    const DWORD deadline = g_deadline;
    if (deadline != 0 && static_cast<LONG>(GetTickCount() - deadline) > 0) {
      fprintf(stderr, "\nWATCHDOG: %s ran longer than %lu s\n", g_current.c_str(), g_limitMs / 1000);
      EnumWindows(ListWindow, 0);
      fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 86);
    }
  }
}

// A crash ends the program with a failure code of its own (Wine would
// otherwise report the silent exit of a crashed program as success).
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  fprintf(stderr, "\nCRASH: exception 0x%08lx at %p in %s\n", info->ExceptionRecord->ExceptionCode,
          info->ExceptionRecord->ExceptionAddress, g_current.c_str());
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 87);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  // The runner (wine_start.sh) learns that the program started.
  if (const char* marker = getenv("AMBRIX_STARTED_MARKER")) {
    CloseHandle(CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  testing::InitGoogleTest(&argc, argv);
  if (const char* s = getenv("AMBRIX_TEST_TIMEOUT_S")) g_limitMs = static_cast<DWORD>(atoi(s)) * 1000;
  testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
  CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  // A crash must fail the test, not open an error box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnCrash);
  return RUN_ALL_TESTS();
}
