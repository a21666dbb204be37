// Stands in for a Setup that is running: holds the named mutex that Setup and
// its uninstaller hold while they run, until told to let it go.
//
//   ambrix_mutex_holder NAME READY_FILE RELEASE_FILE
//
// Creates and owns the mutex NAME, then creates READY_FILE, so that a test
// starts its run only once the mutex is held; waits until RELEASE_FILE exists
// (at most five minutes) and ends, which releases it. Exit codes: 0 held and
// released, 2 the mutex existed already, 3 bad command line, 4 not told to
// release in time, 5 READY_FILE could not be made.
#include <windows.h>
#include <shellapi.h>

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 4) return 3;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, argv[1]);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 5;
  CloseHandle(ready);
  for (int i = 0; i < 3000; ++i) {
    if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
      return 0;
    }
    Sleep(100);
  }
  return 4;
}
