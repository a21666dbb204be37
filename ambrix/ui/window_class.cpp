#include "window_class.h"

#include "core/dialog.h"
#include "core/module.h"

namespace ambrix::ui {

bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = procedure;
  c.hInstance = ModuleInstance();
  c.hCursor = cursor;
  c.lpszClassName = name;
  if (RegisterClassExW(&c)) return true;
  // Another thread of the process registered it first.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void UnregisterDialogClasses() {
  UnregisterClassW(kDialogClass, ModuleInstance());
  UnregisterClassW(kCreditsClass, ModuleInstance());
}

}  // namespace ambrix::ui
