// The four exports of an in-process COM server, served from the DLL's
// description. They are where the host's code calls ours: no exception
// crosses them.
#include "boundary.h"
#include "server.h"

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return com::Guarded([] { return com::CanUnloadNow(); });
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return com::Guarded([&] { return com::GetClassObject(com::kServer, clsid, riid, ppv); });
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return com::Guarded([] { return com::RegisterServer(com::kServer); });
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return com::Guarded([] { return com::UnregisterServer(com::kServer); });
}
