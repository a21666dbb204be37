#include "module.h"

namespace ambrix {

namespace {
HINSTANCE g_instance = nullptr;
volatile LONG g_moduleRefs = 0;
}  // namespace

void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE ModuleInstance() { return g_instance; }

void AddModuleRef() { InterlockedIncrement(&g_moduleRefs); }
void ReleaseModuleRef() { InterlockedDecrement(&g_moduleRefs); }
bool ModuleCanUnload() { return InterlockedCompareExchange(&g_moduleRefs, 0, 0) == 0; }

}  // namespace ambrix
