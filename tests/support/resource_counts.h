// What the process holds: its USER objects, GDI objects and kernel handles,
// counted so that a test can see that nothing outlives what made it. Wine
// answers GetGuiResources and GetProcessHandleCount with 0; there the counts
// come from the process's windows, Wine's table of GDI handles and the handle
// values that answer. The dialog tests check that each count moves when
// objects are made.
#pragma once

#include <windows.h>

#include <set>

namespace ts {

DWORD UserObjects();
DWORD GdiObjects();
DWORD KernelHandles();

// The handle values that answer GetHandleInformation: the process's handles,
// for telling which ones are new.
std::set<ULONG_PTR> HandleValues();

struct Counts {
  DWORD user, gdi, handles;
};
Counts CountNow();

}  // namespace ts
