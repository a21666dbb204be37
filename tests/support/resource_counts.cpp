/*
 * Counts the current process's USER objects, GDI objects and kernel handles. Each count first asks
 * the system and, when the answer is 0, falls back on a slower walk of its own: over windows, over
 * the GDI handle table, or over possible handle values. CountNow takes the three one after
 * another, so they are not one atomic snapshot.
 */
#include "resource_counts.h"

#include <winternl.h>

namespace ts {

DWORD UserObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) return n;
  struct Counter {
    static BOOL CALLBACK Child(HWND, LPARAM n) {
      ++*reinterpret_cast<DWORD*>(n);
      return TRUE;
    }
    static BOOL CALLBACK Top(HWND w, LPARAM n) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid != GetCurrentProcessId()) return TRUE;
      ++*reinterpret_cast<DWORD*>(n);
      // EnumChildWindows reaches grandchildren as well, so Child need not recurse.
      EnumChildWindows(w, Child, n);
      return TRUE;
    }
  };
  DWORD n = 0;
  EnumWindows(Counter::Top, reinterpret_cast<LPARAM>(&n));
  // EnumWindows does not list message-only windows, so they are walked separately under
  // HWND_MESSAGE.
  for (HWND w = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
       w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    n += pid == GetCurrentProcessId();
  }
  return n;
}

DWORD GdiObjects() {
  if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return n;
  // Wine keeps its GDI handles in a table that the process environment block
  // points to (entries of 24 bytes: object, owner, unique, type, flags, user
  // pointer); a handle is its index with the entry's unique word above it.
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query =
      reinterpret_cast<Query>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess"));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(GetCurrentProcess(), 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) != 0) {
    return 0;
  }
  const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
  // The offset depends on the pointer size, 8 or 4 bytes.
  const BYTE* table = *reinterpret_cast<BYTE* const*>(peb + (sizeof(void*) == 8 ? 0xF8 : 0x94));
  if (!table) return 0;
  DWORD n = 0;
  for (DWORD i = 0; i < 0x10000; ++i) {
    const BYTE* entry = table + i * 24;
    const BYTE type = entry[14];
    if (!type) continue;
    const USHORT unique = *reinterpret_cast<const USHORT*>(entry + 12);
    // Index 0x25 with unique 0x0003 makes the handle 0x00030025; an entry counts only if
    // GetObjectType accepts that handle.
    n +=
        GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(i | (static_cast<DWORD>(unique) << 16)))) != 0;
  }
  return n;
}

std::set<ULONG_PTR> HandleValues() {
  std::set<ULONG_PTR> values;
  // Handle values are multiples of 4; those from 0x10000 up are not tried.
  for (ULONG_PTR h = 4; h < 0x10000; h += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags)) values.insert(h);
  }
  return values;
}

DWORD KernelHandles() {
  DWORD n = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &n) && n) return n;
  return static_cast<DWORD>(HandleValues().size());
}

Counts CountNow() { return Counts{UserObjects(), GdiObjects(), KernelHandles()}; }

}  // namespace ts
