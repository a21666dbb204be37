// The module itself: its instance handle and the count of what keeps it
// loaded. All that the dialog's windows need of the module.
#pragma once

#include <windows.h>

namespace ambrix {

// Set once by InitializeModule, before anything else runs.
void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();

// DllCanUnloadNow's counts: live objects, server locks and dialog windows.
void AddModuleRef();
void ReleaseModuleRef();
bool ModuleCanUnload();

// One reference on the module for as long as its owner lives.
class ModuleRef {
public:
  ModuleRef() noexcept { AddModuleRef(); }
  ~ModuleRef() { ReleaseModuleRef(); }
  ModuleRef(const ModuleRef&) = delete;
  ModuleRef& operator=(const ModuleRef&) = delete;
};

}  // namespace ambrix
