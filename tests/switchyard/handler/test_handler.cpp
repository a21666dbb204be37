// A copy hook handler for the dispatcher tests, built three times: as
// handler A, B (both widths) and W (wide only), chosen by HANDLER_A/B/W.
#include <windows.h>
#include <shlobj.h>

#include "stub_handler.h"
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

using stub::kIidCopyHookA;
using stub::kIidCopyHookW;

// Guards g_calls and g_callCount, which questions on several threads may write while the test
// reads them. DllMain sets it up on process attach, before an export can be called.
CRITICAL_SECTION g_lock;
sytest::HandlerCall g_calls[sytest::kMaxCalls];
// Counts each question since the last reset, even when the array is full: after 70 questions it is
// 70, while g_calls holds the first 64.
LONG g_callCount = 0;
volatile LONG g_answer = IDYES;
volatile LONG g_created = 0;
sytest::AskAgain* volatile g_askAgain = nullptr;
CLSID g_createClass = {};
volatile LONG g_createTimes = 0;

template <typename Char>
void CopyStart(char (&out)[16], const Char* path) {
  size_t i = 0;
  // out is a reference to the array, so sizeof is 16 and not a pointer's size. The loop stops at
  // 15 characters and leaves room for the terminator; a null path gives an empty string.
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
  // The call needs a place for the qualifier, but only its result and the apartment type are kept.
  // On a thread without COM the result is a failure code, which the test can read.
  c.apartmentResult = CoGetApartmentType(&c.apartment, &qualifier);
  c.thread = GetCurrentThreadId();
  CopyStart(c.path, src);
  // The record is built on the stack first, so the lock is held just for the copy and the count.
  EnterCriticalSection(&g_lock);
  if (g_callCount < sytest::kMaxCalls) g_calls[g_callCount] = c;
  ++g_callCount;
  LeaveCriticalSection(&g_lock);
  return static_cast<UINT>(g_answer);
}

// The test's request, taken by one question only.
template <typename Hook, typename Char>
void ActOnRequest(REFIID iid, HWND hwnd, UINT func, UINT flags, const Char* innerSource) {
  // Swapping in null takes the request in one step. The inner question below may come back to this
  // same module, and it then finds nothing to act on.
  auto* request = static_cast<sytest::AskAgain*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_askAgain), nullptr));
  if (!request) return;
  if (request->ask) {
    Hook* hook = nullptr;
    if (SUCCEEDED(request->dispatcher->QueryInterface(iid, reinterpret_cast<void**>(&hook))) && hook) {
      request->innerAnswer = hook->CopyCallback(hwnd, func, flags, innerSource, 0, nullptr, 0);
      // Released before the handed-over reference below, so that the count stored in released does
      // not include this one.
      hook->Release();
    }
  }
  if (request->release) request->released = static_cast<LONG>(request->dispatcher->Release());
  // Set last and with a full barrier, so a thread that sees done as 1 also sees innerAnswer and
  // released.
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
    // Claims one turn. If two threads both read 1, one changes it to 0 and the other reads again,
    // finds 0 and returns. The turn is used up before the nested call, so with 3 turns a nest
    // reaches this handler four times.
    if (InterlockedCompareExchange(&g_createTimes, left - 1, left) == left) break;
  }
  Hook* hook = nullptr;
  // On failure the answer from Record stands, though the turn is spent.
  if (FAILED(CoCreateInstance(g_createClass, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&hook))) ||
      !hook)
    return;
  answer = hook->CopyCallback(hwnd, func, flags, src, srcAttribs, dest, destAttribs);
  hook->Release();
}

#ifdef WIDE_ONLY
constexpr bool kAnsiToo = false;
#else
constexpr bool kAnsiToo = true;
#endif

class Hook final : public stub::CopyHook<kAnsiToo> {
public:
  Hook() { InterlockedIncrement(&g_created); }

#ifndef WIDE_ONLY
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT func, UINT flags, LPCSTR src, DWORD srcAttribs, LPCSTR dest,
               DWORD destAttribs) override {
    // The handler's own answer is recorded first; CreateAndAsk may then replace it. The request
    // comes last and leaves the answer alone, whatever the dispatcher says to the inner question.
    UINT answer = Record('A', hwnd, func, flags, src, srcAttribs, dest, destAttribs);
    CreateAndAsk<ICopyHookA>(kIidCopyHookA, hwnd, func, flags, src, srcAttribs, dest, destAttribs, answer);
    ActOnRequest<ICopyHookA>(kIidCopyHookA, hwnd, func, flags, sytest::kInnerSource);
    return answer;
  }
#endif
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT func, UINT flags, LPCWSTR src, DWORD srcAttribs, LPCWSTR dest,
               DWORD destAttribs) override {
    UINT answer = Record('W', hwnd, func, flags, src, srcAttribs, dest, destAttribs);
    CreateAndAsk<ICopyHookW>(kIidCopyHookW, hwnd, func, flags, src, srcAttribs, dest, destAttribs, answer);
    ActOnRequest<ICopyHookW>(kIidCopyHookW, hwnd, func, flags, sytest::kInnerSourceW);
    return answer;
  }
};

stub::ClassFactory g_factory([] { return stub::MakeHook<Hook>(); });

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

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return stub::CanUnloadNow(); }

extern "C" void __cdecl TestHandlerReset(UINT answer) {
  EnterCriticalSection(&g_lock);
  // The old entries can stay in g_calls, since readers copy only up to the count.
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
  // Copies the smallest of the three limits but returns the full count: with 70 questions and max
  // 10, out gets 10 entries and the result is 70. With max 0, out is not touched.
  for (LONG i = 0; i < n && i < max && i < sytest::kMaxCalls; ++i) out[i] = g_calls[i];
  LeaveCriticalSection(&g_lock);
  return n;
}

extern "C" LONG __cdecl TestHandlerCreated() { return g_created; }
extern "C" LONG __cdecl TestHandlerLive() { return stub::g_live; }

extern "C" void __cdecl TestHandlerAskAgain(sytest::AskAgain* request) {
  // Only the pointer is kept, so the request must stay alive until done is 1 or it has been
  // withdrawn.
  InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&g_askAgain), request);
}

extern "C" void __cdecl TestHandlerCreateAndAsk(const CLSID* clsid, LONG times) {
  // With the count at zero, new questions return before they read the class while it is being
  // written. The count is set last, once the class is complete.
  InterlockedExchange(&g_createTimes, 0);
  g_createClass = *clsid;
  InterlockedExchange(&g_createTimes, times);
}
