// The module itself: its instance handle and the count of what keeps it
// loaded. All that the dialog's windows need of the module.
#pragma once

#include <windows.h>

#include "com/module.h"

namespace ambrix {

// Set once by InitializeModule, before anything else runs.
void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// DllCanUnloadNow's counts: live objects, server locks and dialog windows.
void AddModuleRef();
void ReleaseModuleRef();
bool ModuleCanUnload();

// One reference on the module for as long as its owner lives.
using ModuleRef = com::ModuleLock;

}  // namespace ambrix
