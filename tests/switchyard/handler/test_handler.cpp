// A copy hook handler for the dispatcher tests, built three times: as
// handler A, B (both widths) and W (wide only), chosen by HANDLER_A/B/W.
#include <windows.h>
#include <shlobj.h>

#include <new>

#include "test_handler.h"

namespace {

#if defined(HANDLER_A)
constexpr char kLetter = 'A';
const CLSID& kClsid = sytest::kClsidHandlerA;
#elif defined(HANDLER_B)
constexpr char kLetter = 'B';
const CLSID& kClsid = sytest::kClsidHandlerB;
#elif defined(HANDLER_W)
constexpr char kLetter = 'W';
const CLSID& kClsid = sytest::kClsidHandlerW;
#define WIDE_ONLY 1
#else
#error "define HANDLER_A, HANDLER_B or HANDLER_W"
#endif

// {000214EF-...} and {000214FC-...}
constexpr IID kIidCopyHookA = {0x000214EF, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidCopyHookW = {0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

CRITICAL_SECTION g_lock;
sytest::HandlerCall g_calls[sytest::kMaxCalls];
LONG g_callCount = 0;
volatile LONG g_answer = IDYES;
volatile LONG g_created = 0;
volatile LONG g_live = 0;
volatile LONG g_locks = 0;
sytest::AskAgain* volatile g_askAgain = nullptr;
CLSID g_createClass = {};
volatile LONG g_createTimes = 0;

template <typename Char>
void CopyStart(char (&out)[16], const Char* path) {
  size_t i = 0;
  for (; path && i + 1 < sizeof out && path[i]; ++i) out[i] = static_cast<char>(path[i]);
  out[i] = '\0';
}

template <typename Char>
UINT Record(char width, HWND hwnd, UINT func, UINT flags, const Char* src, DWORD srcAttribs, const Char* dest,
            DWORD destAttribs) {
  sytest::HandlerCall c{};
  c.handler = kLetter;
  c.width = width;
  c.hwnd = hwnd;
  c.func = func;
  c.flags = flags;
  c.src = src;
  c.srcAttribs = srcAttribs;
  c.dest = dest;
  c.destAttribs = destAttribs;
  APTTYPEQUALIFIER qualifier;
  c.apartmentResult = CoGetApartmentType(&c.apartment, &qualifier);
  c.thread = GetCurrentThreadId();
  CopyStart(c.path, src);
  EnterCriticalSection(&g_lock);
  if (g_callCount < sytest::kMaxCalls) g_calls[g_callCount] = c;
  ++g_callCount;
  LeaveCriticalSection(&g_lock);
  return static_cast<UINT>(g_answer);
}

// The test's request, taken by one question only.
template <typename Hook, typename Char>
void ActOnRequest(REFIID iid, HWND hwnd, UINT func, UINT flags, const Char* innerSource) {
  auto* request = static_cast<sytest::AskAgain*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_askAgain), nullptr));
  if (!request) return;
  if (request->ask) {
    Hook* hook = nullptr;
    if (SUCCEEDED(request->dispatcher->QueryInterface(iid, reinterpret_cast<void**>(&hook))) && hook) {
      request->innerAnswer = hook->CopyCallback(hwnd, func, flags, innerSource, 0, nullptr, 0);
      hook->Release();
    }
  }
  if (request->release) request->released = static_cast<LONG>(request->dispatcher->Release());
  InterlockedExchange(&request->done, 1);
}

// While the test asks for it, a question makes an object of the class it
// named and asks it the same question, as a handler might that builds on a
// dispatcher: its answer becomes the handler's.
template <typename Hook, typename Char>
void CreateAndAsk(REFIID iid, HWND hwnd, UINT func, UINT flags, const Char* src, DWORD srcAttribs, const Char* dest,
                  DWORD destAttribs, UINT& answer) {
  for (;;) {
    const LONG left = g_createTimes;
    if (left <= 0) return;
    if (InterlockedCompareExchange(&g_createTimes, left - 1, left) == left) break;
  }
  Hook* hook = nullptr;
  if (FAILED(CoCreateInstance(g_createClass, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&hook))) ||
      !hook)
    return;
  answer = hook->CopyCallback(hwnd, func, flags, src, srcAttribs, dest, destAttribs);
  hook->Release();
}

class Hook final :
#ifndef WIDE_ONLY
    public ICopyHookA,
#endif
    public ICopyHookW {
public:
  Hook() {
    InterlockedIncrement(&g_created);
    InterlockedIncrement(&g_live);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidCopyHookW)) {
      *ppv = static_cast<ICopyHookW*>(this);
#ifndef WIDE_ONLY
    } else if (IsEqualIID(riid, kIidCopyHookA)) {
      *ppv = static_cast<ICopyHookA*>(this);
#endif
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

#ifndef WIDE_ONLY
  STDMETHODIMP_(UINT) CopyCallback(HWND hwnd, UINT func, UINT flags, LPCSTR src, DWORD srcAttribs, LPCSTR dest,
                                   DWORD destAttribs) override {
    UINT answer = Record('A', hwnd, func, flags, src, srcAttribs, dest, destAttribs);
    CreateAndAsk<ICopyHookA>(kIidCopyHookA, hwnd, func, flags, src, srcAttribs, dest, destAttribs, answer);
    ActOnRequest<ICopyHookA>(kIidCopyHookA, hwnd, func, flags, sytest::kInnerSource);
    return answer;
  }
#endif
  STDMETHODIMP_(UINT) CopyCallback(HWND hwnd, UINT func, UINT flags, LPCWSTR src, DWORD srcAttribs, LPCWSTR dest,
                                   DWORD destAttribs) override {
    UINT answer = Record('W', hwnd, func, flags, src, srcAttribs, dest, destAttribs);
    CreateAndAsk<ICopyHookW>(kIidCopyHookW, hwnd, func, flags, src, srcAttribs, dest, destAttribs, answer);
    ActOnRequest<ICopyHookW>(kIidCopyHookW, hwnd, func, flags, sytest::kInnerSourceW);
    return answer;
  }

private:
  ~Hook() { InterlockedDecrement(&g_live); }
  volatile LONG refs_ = 0;
};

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
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks)) + 1; }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks)) + 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* hook = new (std::nothrow) Hook;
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
};

ClassFactory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_lock);
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualCLSID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return (g_live == 0 && g_locks == 0) ? S_OK : S_FALSE; }

extern "C" void __cdecl TestHandlerReset(UINT answer) {
  EnterCriticalSection(&g_lock);
  g_callCount = 0;
  g_answer = static_cast<LONG>(answer);
  g_askAgain = nullptr;
  InterlockedExchange(&g_createTimes, 0);
  InterlockedExchange(&g_created, 0);
  LeaveCriticalSection(&g_lock);
}

extern "C" LONG __cdecl TestHandlerCalls(sytest::HandlerCall* out, LONG max) {
  EnterCriticalSection(&g_lock);
  const LONG n = g_callCount;
  for (LONG i = 0; i < n && i < max && i < sytest::kMaxCalls; ++i) out[i] = g_calls[i];
  LeaveCriticalSection(&g_lock);
  return n;
}

extern "C" LONG __cdecl TestHandlerCreated() { return g_created; }
extern "C" LONG __cdecl TestHandlerLive() { return g_live; }

extern "C" void __cdecl TestHandlerAskAgain(sytest::AskAgain* request) {
  InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_askAgain), request);
}

extern "C" void __cdecl TestHandlerCreateAndAsk(const CLSID* clsid, LONG times) {
  InterlockedExchange(&g_createTimes, 0);
  g_createClass = *clsid;
  InterlockedExchange(&g_createTimes, times);
}
