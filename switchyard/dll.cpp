// Module plumbing of Switchyard.dll: the entry point and the server's
// description (its class table and type library), from which the COM kit
// serves the four exports.
#include <windows.h>

#include <iterator>

#include "com/server.h"
#include "dispatcher.h"
#include "forward_depth.h"
#include "guids.h"
#include "type_info.h"

namespace {

// One class, Factory; no component categories, no description text.
com::ClassEntry g_classes[] = {
    {&switchyard::kClsidFactory, &switchyard::CreateFactory, switchyard::kRegistryScriptId, nullptr},
};
constexpr com::TypeLibrary kTypeLibraries[] = {
    {&switchyard::kLibidSwitchyard, switchyard::kLibVersionMajor, switchyard::kLibVersionMinor, LOCALE_NEUTRAL, 1},
};

}  // namespace

const com::Server com::kServer = {g_classes, std::size(g_classes), kTypeLibraries, std::size(kTypeLibraries)};

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    switchyard::AttachForwardDepth();
  }
  // At process termination (reserved set) the type information and the
  // thread-local slot go with the process.
  if (reason == DLL_PROCESS_DETACH && !reserved) {
    switchyard::ReleaseFactoryTypeInfo();
    switchyard::DetachForwardDepth();
  }
  return com::ModuleMain(instance, reason, reserved);
}
