// Module plumbing of Ambrix.dll: the entry point and the server's description
// (its class table and type libraries), from which the COM kit serves the
// four exports.
#include <windows.h>

#include <iterator>

#include "com/server.h"
#include "core/state.h"
#include "guids.h"
#include "handler.h"

namespace {

// The class table's instance maker: a bound Handler, asked for riid.
HRESULT CreateHandler(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  ambrix::Handler* h = ambrix::Handler::Create();
  if (!h) return E_OUTOFMEMORY;
  const HRESULT hr = h->QueryInterface(riid, ppv);
  h->Release();
  return hr;
}

// One class, Handler, registered by ambrix.rgs with the ThreadingModel "Both":
// a Handler works on whichever thread asks it (its state is that thread's,
// its dialog runs there). As "Apartment", COM would make it in a host STA for
// a caller in the multithreaded apartment, behind a proxy that the copy-hook
// interfaces cannot cross, and the question would go ahead unasked.
com::ClassEntry g_classes[] = {
    {&ambrix::kClsidHandler, &CreateHandler, ambrix::kRegistryScriptId, nullptr},
};
// The shell-interfaces library comes first: ours refers to it.
constexpr com::TypeLibrary kTypeLibraries[] = {
    {&ambrix::kLibidShellCopyHook, 1, 0, LOCALE_NEUTRAL, ambrix::kShellTypeLibId},
    {&ambrix::kLibidAmbrix, 1, 0, 0x409, ambrix::kAmbrixTypeLibId},
};

}  // namespace

const com::Server com::kServer = {g_classes, std::size(g_classes), kTypeLibraries, std::size(kTypeLibraries)};

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // The COM kit's module first: the interceptor takes its instance from there.
      com::ModuleMain(instance, reason, reserved);
      ambrix::InitializeModule(instance);
      return TRUE;
    case DLL_THREAD_DETACH:
      // A thread's state dies with the thread.
      ambrix::ReleaseThreadState();
      break;
    case DLL_PROCESS_DETACH:
      ambrix::ShutdownModule(reserved != nullptr);
      break;
    default:
      break;
  }
  return com::ModuleMain(instance, reason, reserved);
}
