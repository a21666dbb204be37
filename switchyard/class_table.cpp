#include "class_table.h"

#include <new>

#include "../common/win32_raii.h"
#include "factory.h"
#include "guids.h"
#include "module.h"
#include "registration.h"

namespace switchyard {

namespace {

// IClassFactory for one class entry. The class table holds one reference that
// does not lock the module: the reference that takes the count from 1 to 2
// locks it, the release from 2 to 1 unlocks it, so a client's reference
// keeps the DLL loaded and the table's alone does not.
class ClassObject final : public IClassFactory {
public:
  explicit ClassObject(const ClassEntry& entry) : entry_(entry) { InitializeCriticalSection(&lock_); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }

  STDMETHODIMP_(ULONG) AddRef() override {
    raii::cs_lock lock(&lock_);
    const LONG n = InterlockedIncrement(&refs_);
    if (n == 2) LockModule();
    return static_cast<ULONG>(n);
  }

  STDMETHODIMP_(ULONG) Release() override {
    LONG n;
    {
      raii::cs_lock lock(&lock_);
      n = InterlockedDecrement(&refs_);
      if (n == 1) UnlockModule();
    }
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IClassFactory
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    return entry_.createInstance(outer, riid, ppv);
  }

  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) LockModule();
    else UnlockModule();
    return S_OK;
  }

private:
  ~ClassObject() { DeleteCriticalSection(&lock_); }

  const ClassEntry& entry_;
  volatile LONG refs_ = 0;
  CRITICAL_SECTION lock_;
};

HRESULT MakeClassObject(const ClassEntry& entry, IUnknown** out) {
  auto* object = new (std::nothrow) ClassObject(entry);
  if (!object) return E_OUTOFMEMORY;
  object->AddRef();  // the table's reference
  *out = object;
  return S_OK;
}

// No component categories, no description text.
ClassEntry g_classes[] = {
    {&kClsidFactory, &UpdateFactoryRegistry, &MakeClassObject, &CreateFactory, nullptr},
};

}  // namespace

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (ClassEntry& entry : g_classes) {
    if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
    IUnknown* object = nullptr;
    {
      ModuleGuard guard;
      if (!entry.classObject) {
        if (FAILED(entry.makeClassObject(entry, &entry.classObject))) {
          entry.classObject = nullptr;
          return E_OUTOFMEMORY;
        }
      }
      object = entry.classObject;
    }
    return object->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

void ReleaseClassObjects() {
  for (ClassEntry& entry : g_classes) {
    if (IUnknown* object = entry.classObject) {
      entry.classObject = nullptr;
      object->Release();
    }
  }
}

HRESULT UpdateClassRegistrations(bool registering, RegistrationJournal& journal) {
  HRESULT first = S_OK;
  for (const ClassEntry& entry : g_classes) {
    const HRESULT hr = entry.updateRegistry(registering, journal);
    if (FAILED(hr)) {
      if (registering) return hr;
      if (SUCCEEDED(first)) first = hr;
    }
  }
  return first;
}

}  // namespace switchyard
