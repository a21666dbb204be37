#include <new>

#include "../win32_raii.h"
#include "boundary.h"
#include "module.h"
#include "qi.h"
#include "ref_count.h"
#include "server.h"

namespace com {

namespace {

// IClassFactory for one class entry. The class table holds one reference that
// does not lock the module, the one it is made with: the reference that takes
// the count from 1 to 2 locks it, the release from 2 to 1 unlocks it, so a
// client's reference keeps the DLL loaded and the table's alone does not.
class ClassObject final : public IClassFactory {
public:
  explicit ClassObject(const ClassEntry& entry) : entry_(entry) {}

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    const QiEntry table[] = {QiItem<IClassFactory>(this, IID_IClassFactory)};
    return QiSearch(table, riid, ppv);
  }

  STDMETHODIMP_(ULONG) AddRef() override {
    raii::cs_lock lock(lock_);
    const ULONG n = refs_.Increment();
    if (n == 2) LockModule();
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP_(ULONG) Release() override {
    ULONG n;
    {
      raii::cs_lock lock(lock_);
      n = refs_.Decrement();
      if (n == 1) UnlockModule();
    }
    if (n == 0) delete this;
    return n;
  }

  // IClassFactory
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return Guarded([&] { return entry_.createInstance(outer, riid, ppv); });
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) LockModule();
    else UnlockModule();
    return S_OK;
  }

private:
  ~ClassObject() = default;

  const ClassEntry& entry_;
  RefCount refs_;
  // Orders each change of the count with the module lock it takes or gives.
  raii::critical_section lock_;
};

}  // namespace

HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (std::size_t i = 0; i < server.classCount; ++i) {
    ClassEntry& entry = server.classes[i];
    if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
    IUnknown* object = nullptr;
    {
      ModuleGuard guard;
      if (!entry.classObject) {
        auto* made = new (std::nothrow) ClassObject(entry);  // with the table's reference
        if (!made) return E_OUTOFMEMORY;
        entry.classObject = made;
      }
      object = entry.classObject;
    }
    return object->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

void ReleaseClassObjects(const Server& server) {
  for (std::size_t i = 0; i < server.classCount; ++i) {
    if (IUnknown* object = server.classes[i].classObject) {
      server.classes[i].classObject = nullptr;
      object->Release();
    }
  }
}

BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    AttachModule(instance);
  } else if (reason == DLL_PROCESS_DETACH && !reserved) {
    ReleaseClassObjects(kServer);
  }
  return TRUE;
}

HRESULT CanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

}  // namespace com
