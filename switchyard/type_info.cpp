#include "type_info.h"

#include <oleauto.h>

#include <string>

#include "../common/win32_raii.h"
#include "com/module.h"
#include "guids.h"

namespace switchyard {

namespace {

ITypeInfo* g_factoryTypeInfo = nullptr;  // one reference, from first use to detach

HRESULT LoadFactoryTypeInfo(ITypeInfo** out) {
  raii::com_ptr<ITypeLib> lib;
  HRESULT hr = LoadRegTypeLib(kLibidSwitchyard, kLibVersionMajor, kLibVersionMinor, LOCALE_NEUTRAL, lib.put());
  if (FAILED(hr)) {
    const std::wstring path = com::ModulePath(com::ModuleInstance());
    if (path.empty()) return hr;
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
    if (FAILED(hr)) return hr;
  }
  return lib->GetTypeInfoOfGuid(kIidFactory, out);
}

}  // namespace

void ReleaseFactoryTypeInfo() {
  if (ITypeInfo* info = g_factoryTypeInfo) {
    g_factoryTypeInfo = nullptr;
    info->Release();
  }
}

HRESULT GetFactoryTypeInfo(ITypeInfo** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  com::ModuleGuard guard;
  if (!g_factoryTypeInfo) {
    if (HRESULT hr = LoadFactoryTypeInfo(&g_factoryTypeInfo); FAILED(hr)) {
      g_factoryTypeInfo = nullptr;
      return hr;
    }
  }
  g_factoryTypeInfo->AddRef();
  *out = g_factoryTypeInfo;
  return S_OK;
}

}  // namespace switchyard
