#include "window_class.h"

#include "core/dialog.h"
#include "com/module.h"

namespace ambrix::ui {

bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = com::ModuleInstance();
  c.hCursor = cursor;
  c.lpszClassName = name;
  if (RegisterClassExW(&c)) return true;
  // Another thread of the process registered it first.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterDialogClasses() {
  UnregisterClassW(kDialogClass, com::ModuleInstance());
  UnregisterClassW(kCreditsClass, com::ModuleInstance());
}

}  // namespace ambrix::ui
