// Module plumbing of Ambrix.dll: entry point, class object, the four exports.
#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>

#include "../common/win32_raii.h"
#include "core/state.h"
#include "core/sysutil.h"
#include "guids.h"
#include "handler.h"

using ambrix::Handler;

namespace {

class ClassFactory final : public IClassFactory {
public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  // The object is static: its references only keep the module loaded.
  STDMETHODIMP_(ULONG) AddRef() override {
    ambrix::AddModuleRef();
    return 2;
  }
  STDMETHODIMP_(ULONG) Release() override {
    ambrix::ReleaseModuleRef();
    return 1;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      Handler* h = Handler::Create();
      if (!h) return E_OUTOFMEMORY;
      const HRESULT hr = h->QueryInterface(riid, ppv);
      h->Release();
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) ambrix::AddModuleRef();
    else ambrix::ReleaseModuleRef();
    return S_OK;
  }
};

ClassFactory g_factory;

std::wstring ModulePath() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(ambrix::ModuleInstance(), path, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(path, n);
}

LSTATUS SetKey(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
  raii::unique_hkey key;
  LSTATUS rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_SET_VALUE, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS DeleteTree(const std::wstring& subkey) {
  const LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, subkey.c_str());
  return (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) ? ERROR_SUCCESS : rc;
}

const std::wstring kClsidKey = std::wstring(L"CLSID\\") + ambrix::kClsidHandlerText;

HRESULT RegisterTypeLibraryFile(const std::wstring& path) {
  // REGKIND_REGISTER would record the path with a "\\?\" prefix under Wine;
  // RegisterTypeLib with the exact path does not.
  raii::com_ptr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  std::wstring exact = path;  // RegisterTypeLib takes a non-const path
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(lib.get(), &exact[0], nullptr);
  return hr;
}

HRESULT UnregisterTypeLibraries() {
  HRESULT hr = UnRegisterTypeLib(ambrix::kLibidAmbrix, 1, 0, 0x409, SYS_WIN32);
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY) hr = S_OK;  // not registered
  UnRegisterTypeLib(ambrix::kLibidShellCopyHook, 1, 0, 0, SYS_WIN32);
  return hr;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      ambrix::InitializeModule(instance);
      break;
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
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, ambrix::kClsidHandler)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return ambrix::ModuleCanUnload() ? S_OK : S_FALSE; }

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  HRESULT hr = UnregisterTypeLibraries();
  const LSTATUS a = DeleteTree(kClsidKey);
  const LSTATUS b = DeleteTree(ambrix::kProgId);
  if (a != ERROR_SUCCESS) return HRESULT_FROM_WIN32(a);
  if (b != ERROR_SUCCESS) return HRESULT_FROM_WIN32(b);
  return hr;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  const std::wstring path = ModulePath();
  if (path.empty()) return E_UNEXPECTED;
  // The shell-interfaces library ships beside the DLL; our library refers to
  // it, so it is registered first for the reference to resolve.
  const std::wstring folder = ambrix::ModuleFolder(ambrix::ModuleInstance());
  HRESULT hr = RegisterTypeLibraryFile(folder + ambrix::kShellTypeLibFile);
  if (SUCCEEDED(hr)) hr = RegisterTypeLibraryFile(path);
  if (FAILED(hr)) {
    UnregisterTypeLibraries();
    return hr;
  }
  const struct {
    std::wstring key;
    const wchar_t* name;
    std::wstring value;
  } entries[] = {
      {kClsidKey, nullptr, ambrix::kProgId},
      {kClsidKey + L"\\InprocServer32", nullptr, path},
      // "Both": a Handler works on whichever thread asks it (its state is
      // that thread's, its dialog runs there). As "Apartment", COM would make
      // it in a host STA for a caller in the multithreaded apartment, behind
      // a proxy that the copy-hook interfaces cannot cross, and the question
      // would go ahead unasked.
      {kClsidKey + L"\\InprocServer32", L"ThreadingModel", L"Both"},
      {kClsidKey + L"\\ProgID", nullptr, ambrix::kProgId},
      {kClsidKey + L"\\TypeLib", nullptr, ambrix::kLibidAmbrixText},
      {kClsidKey + L"\\VERSION", nullptr, L"1.0"},
      {ambrix::kProgId, nullptr, ambrix::kProgId},
      {std::wstring(ambrix::kProgId) + L"\\CLSID", nullptr, ambrix::kClsidHandlerText},
  };
  for (const auto& e : entries) {
    const LSTATUS rc = SetKey(e.key, e.name, e.value);
    if (rc != ERROR_SUCCESS) {
      DllUnregisterServer();
      return HRESULT_FROM_WIN32(rc);
    }
  }
  return S_OK;
}
