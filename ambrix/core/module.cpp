#include "module.h"

#include "com/module.h"

namespace ambrix {

namespace {
HINSTANCE g_instance = nullptr;
}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

// The COM kit's module lock count, which the class object and the exports share.
void AddModuleRef() { com::LockModule(); }
void ReleaseModuleRef() { com::UnlockModule(); }
bool ModuleCanUnload() { return com::ModuleLockCount() == 0; }

}  // namespace ambrix
