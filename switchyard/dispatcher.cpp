#include "dispatcher.h"

#include <new>

#include <ole2.h>

#include "com/boundary.h"

#include "../common/win32_raii.h"
#include "forward_depth.h"
#include "guids.h"
#include "type_info.h"

namespace switchyard {

namespace {

// Classes that the lookup below follows from one entry before it gives up.
constexpr size_t kMaxClassChain = 16;

// Whether creating this class could make a dispatcher of this class: the
// class itself (also when a ProgID of the list resolved to it), or any class
// that COM puts in its place (TreatAs, as CoGetTreatAsClass reads it) or
// converts it to (AutoConvertTo), along a chain of these of any length. Such
// an entry would make each new dispatcher read the same list and ask a fresh
// one again, until the stack ends. A chain too long to follow counts as one
// that leads here; a loop ends the chain.
bool LeadsToDispatcher(const CLSID& start) {
  CLSID seen[kMaxClassChain];
  size_t count = 0;
  seen[count++] = start;
  for (size_t next = 0; next < count; ++next) {
    const CLSID current = seen[next];
    if (IsEqualCLSID(current, kClsidFactory)) return true;
    CLSID found[2];
    size_t n = 0;
    if (CoGetTreatAsClass(current, &found[n]) == S_OK) ++n;
    if (OleGetAutoConvert(current, &found[n]) == S_OK) ++n;
    for (size_t i = 0; i < n; ++i) {
      bool known = false;
      for (size_t k = 0; k < count && !known; ++k) known = IsEqualCLSID(seen[k], found[i]) != FALSE;
      if (known) continue;
      if (count == kMaxClassChain) return true;
      seen[count++] = found[i];
    }
  }
  return false;
}

// Whether the class COM makes for this one (after TreatAs) is registered to
// live in the multithreaded apartment: "Both" or "Free".
bool LivesInTheMultithreadedApartment(const CLSID& clsid) {
  CLSID actual = clsid;
  if (FAILED(CoGetTreatAsClass(clsid, &actual))) actual = clsid;
  wchar_t key[64] = L"CLSID\\";
  constexpr int kPrefix = 6;
  if (!StringFromGUID2(actual, key + kPrefix, 64 - kPrefix - 16)) return false;
  lstrcatW(key, L"\\InprocServer32");
  wchar_t model[16] = {};
  DWORD size = sizeof model;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key, L"ThreadingModel", RRF_RT_REG_SZ, nullptr, model, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  return lstrcmpiW(model, L"Both") == 0 || lstrcmpiW(model, L"Free") == 0;
}

}  // namespace

// The inner object of an aggregate: the outer object holds this IUnknown,
// which has a count of its own and answers for the Factory inside it.
// The Factory's own interfaces send their IUnknown calls to the outer object.
class AggregatedFactory final : public IUnknown {
public:
  explicit AggregatedFactory(IUnknown* outer) : factory_(outer) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return factory_.InternalQueryInterface(riid, ppv);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = refs_.Decrement();
    if (n == 0) delete this;
    return n;
  }

private:
  com::RefCount refs_;
  Factory factory_;
};

HRESULT CreateFactory(IUnknown* outer, REFIID riid, void** ppv) { return Factory::Create(outer, riid, ppv); }

HRESULT Factory::Create(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) {
    if (!IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* inner = new (std::nothrow) AggregatedFactory(outer);
    if (!inner) return E_OUTOFMEMORY;
    const HRESULT hr = inner->QueryInterface(riid, ppv);  // IID_IUnknown: always answered
    inner->Release();                                     // the maker's reference
    return hr;
  }
  auto* object = new (std::nothrow) Factory(nullptr);
  if (!object) return E_OUTOFMEMORY;
  const HRESULT hr = object->InternalQueryInterface(riid, ppv);
  object->Release();  // the maker's reference: the object goes if nobody else has it
  return hr;
}

Factory::Factory(IUnknown* outer) : outer_(outer) { ReadHandlerList(); }

Factory::~Factory() = default;

void Factory::ReadHandlerList() {
  raii::unique_hkey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kHandlerListKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
  // The names are read in their own characters: through the ANSI code page a
  // name of characters that take two bytes there may not fit any buffer of
  // MAX_PATH bytes, and an enumeration that stopped at it would leave every
  // later entry out.
  for (DWORD index = 0;; ++index) {
    HandlerEntry entry;
    DWORD length = kMaxKeyNameLength + 1;
    const LSTATUS rc = RegEnumKeyExW(key.get(), index, entry.name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) {
      try {
        handlers_.push_back(entry);
      } catch (const std::bad_alloc&) {
        break;  // out of memory: the list ends here
      }
      continue;
    }
    // A name longer than a registry key name can be is no class identifier:
    // it is not listed, and the names after it still are.
    if (rc == ERROR_MORE_DATA) continue;
    // ERROR_NO_MORE_ITEMS ends the list; any other result ends it too.
    break;
  }
}

HRESULT Factory::InternalQueryInterface(REFIID riid, void** ppv) {
  // The reference is taken through the interface handed out: the outer
  // object's count when aggregated.
  return com::QueryCopyHookObject<IFactory>(this, kIidFactory, riid, ppv);
}

STDMETHODIMP Factory::QueryInterface(REFIID riid, void** ppv) {
  return outer_ ? outer_->QueryInterface(riid, ppv) : InternalQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) Factory::AddRef() {
  if (outer_) return outer_->AddRef();
  return refs_.Increment();
}

STDMETHODIMP_(ULONG) Factory::Release() {
  if (outer_) return outer_->Release();
  const ULONG n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP_(UINT)
Factory::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR srcFile, DWORD srcAttribs, LPCSTR destFile,
                      DWORD destAttribs) {
  return Forward<ICopyHookA>(kIidCopyHookA, hwnd, wFunc, wFlags, srcFile, srcAttribs, destFile, destAttribs);
}

STDMETHODIMP_(UINT)
Factory::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR srcFile, DWORD srcAttribs, LPCWSTR destFile,
                      DWORD destAttribs) {
  return Forward<ICopyHookW>(kIidCopyHookW, hwnd, wFunc, wFlags, srcFile, srcAttribs, destFile, destAttribs);
}

const HandlerEntry* Factory::ClaimEntry() {
  const std::size_t count = handlers_.size();
  if (count == 0) return nullptr;
  std::size_t seen = cursor_.load();
  for (;;) {
    const std::size_t claimed = seen < count ? seen : 0;  // after the last entry, the first again
    // Entries never change, so a cursor that came back to the same index in
    // the meantime still means the same claim.
    if (cursor_.compare_exchange_weak(seen, claimed + 1)) return &handlers_[claimed];
  }
}

// The shell's question crosses into our code here: nothing may escape, and
// whatever fails, an exception included, lets the operation go ahead.
template <typename Hook, typename Char>
UINT Factory::Forward(REFIID hookIid, HWND hwnd, UINT wFunc, UINT wFlags, const Char* srcFile, DWORD srcAttribs,
                      const Char* destFile, DWORD destAttribs) {
  return com::Guarded<UINT>(
      [&] { return Ask<Hook>(hookIid, hwnd, wFunc, wFlags, srcFile, srcAttribs, destFile, destAttribs); }, IDYES,
      IDYES);
}

// One question to the handler at the cursor. The question claims its entry
// and moves the cursor on before the handler runs: a question asked from
// inside the handler (its dialog runs a message loop on this thread) or on
// another thread at the same time takes the following entry, and nothing of
// the list is read after the handler's call. Every failure answers IDYES so
// that the shell's operation goes ahead.
template <typename Hook, typename Char>
UINT Factory::Ask(REFIID hookIid, HWND hwnd, UINT wFunc, UINT wFlags, const Char* srcFile, DWORD srcAttribs,
                  const Char* destFile, DWORD destAttribs) {
  UINT answer = IDYES;
  const HandlerEntry* const entry = ClaimEntry();
  if (!entry) return answer;  // an empty list: no COM call at all

  CLSID clsid;
  if (FAILED(CLSIDFromString(entry->name, &clsid))) return answer;
  if (LeadsToDispatcher(clsid)) return answer;  // never asked
  // What no class lookup can see (a handler that makes a dispatcher and asks
  // it, a class object that hands out one) ends at the depth bound.
  const ForwardDepth depth;
  if (!depth.entered()) return answer;

  // The shell may let its last reference go while the handler's dialog runs.
  AddRef();
  const raii::scope_exit release([this] { Release(); });
  // A thread in no apartment joins one for the question: the multithreaded
  // apartment when the handler can live there, for such a thread need not
  // process messages afterwards, and a handler that keeps a window between
  // questions must know that; else a single-threaded apartment, where an
  // "Apartment" class is made on this very thread. S_OK or S_FALSE (already
  // in that apartment) are each undone once; a thread already in the other
  // kind (RPC_E_CHANGED_MODE) stays as it is and still asks from there.
  const HRESULT init = CoInitializeEx(
      nullptr, LivesInTheMultithreadedApartment(clsid) ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
  const raii::scope_exit leave([init] {
    if (SUCCEEDED(init)) CoUninitialize();
  });
  // The handler is released inside the apartment, before it is left.
  raii::com_ptr<Hook> hook;
  if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, hookIid, hook.put_void())) && hook) {
    answer = hook->CopyCallback(hwnd, wFunc, wFlags, srcFile, srcAttribs, destFile, destAttribs);
  }
  return answer;
}

}  // namespace switchyard
