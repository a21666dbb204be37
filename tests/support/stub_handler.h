// The COM skeleton of the small copy hook DLLs that tests and benchmarks list
// in the dispatcher's handler list (tests/switchyard/handler, bench/handler):
// the module's counts, a copy hook object's IUnknown and a class factory, so
// that each DLL writes only what its hooks do and its exports.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <new>

namespace stub {

// {000214EF-...} and {000214FC-...}, written out (mingw's __uuidof is a trap).
inline constexpr IID kIidCopyHookA = {0x000214EF, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIidCopyHookW = {0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The module's objects alive and its server locks (class factory references
// count as locks): DllCanUnloadNow's answer.
inline volatile LONG g_live = 0;
inline volatile LONG g_locks = 0;
inline HRESULT CanUnloadNow() { return (g_live == 0 && g_locks == 0) ? S_OK : S_FALSE; }

template <bool kAnsiToo>
struct CopyHookInterfaces : public ICopyHookA, public ICopyHookW {};
template <>
struct CopyHookInterfaces<false> : public ICopyHookW {};

// A copy hook object offering ICopyHookW, and ICopyHookA too unless told
// otherwise; the derived class writes the CopyCallback methods. Made with a
// count of 0, counted among the module's objects while it lives.
template <bool kAnsiToo = true>
class CopyHook : public CopyHookInterfaces<kAnsiToo> {
public:
  CopyHook() { InterlockedIncrement(&g_live); }
  CopyHook(const CopyHook&) = delete;
  CopyHook& operator=(const CopyHook&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidCopyHookW)) {
      *ppv = static_cast<ICopyHookW*>(this);
    } else if (kAnsiToo && IsEqualIID(riid, kIidCopyHookA)) {
      *ppv = AnsiInterface();
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

protected:
  virtual ~CopyHook() { InterlockedDecrement(&g_live); }

private:
  void* AnsiInterface() {
    if constexpr (kAnsiToo) return static_cast<ICopyHookA*>(this);
    return nullptr;
  }
  volatile LONG refs_ = 0;
};

// The class object of one class: CreateInstance makes a hook with `make`
// (null when out of memory). A static object: its references count as the
// module's locks.
class ClassFactory final : public IClassFactory {
public:
  using Make = IUnknown* (*)();
  explicit constexpr ClassFactory(Make make) : make_(make) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks)) + 1; }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks)) + 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* hook = make_();
    if (!hook) return E_OUTOFMEMORY;
    hook->AddRef();
    const HRESULT hr = hook->QueryInterface(riid, ppv);
    hook->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&g_locks);
    else InterlockedDecrement(&g_locks);
    return S_OK;
  }

private:
  const Make make_;
};

// `new (std::nothrow) Hook(args...)` as the IUnknown of its wide interface.
template <typename Hook, typename... Args>
IUnknown* MakeHook(Args... args) {
  return static_cast<ICopyHookW*>(new (std::nothrow) Hook(args...));
}

}  // namespace stub
