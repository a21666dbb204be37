#include "module.h"

#include "../win32_raii.h"

namespace com {

namespace {

HINSTANCE g_instance = nullptr;
volatile LONG g_locks = 0;
// Made with the module's static objects, before DllMain runs, and deleted
// after its last call.
raii::critical_section g_guard;

}  // namespace

void AttachModule(HINSTANCE instance) {
  g_instance = instance;
  g_locks = 0;
}

HINSTANCE ModuleInstance() { return g_instance; }

std::wstring ModulePath(HMODULE module) {
  // GetModuleFileNameW cuts the path to the buffer without saying how long it
  // is: the buffer grows until the path fits, up to the longest path there is.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

void LockModule() { InterlockedIncrement(&g_locks); }
void UnlockModule() { InterlockedDecrement(&g_locks); }
LONG ModuleLockCount() { return InterlockedCompareExchange(&g_locks, 0, 0); }

ModuleGuard::ModuleGuard() { EnterCriticalSection(g_guard.get()); }
ModuleGuard::~ModuleGuard() { LeaveCriticalSection(g_guard.get()); }

}  // namespace com
