// The dispatcher's COM class Factory: reads the handler list when it is built
// and forwards each copy hook question to the handler at its cursor.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <shlobj.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "com/dispatch.h"
#include "com/module.h"
#include "com/ref_count.h"
#include "type_info.h"

namespace switchyard {

// IFactory: dual, adds nothing to IDispatch (described in SWITCHYARDLib).
struct IFactory : public IDispatch {};

// The longest subkey name the registry keeps, in characters.
inline constexpr DWORD kMaxKeyNameLength = 255;

// One listed handler: a subkey name of the handler list, as the registry gives it.
struct HandlerEntry {
  wchar_t name[kMaxKeyNameLength + 1];  // NUL-terminated
};

// IDispatch is served from the type information of IFactory.
class Factory final : public com::DualDispatch<IFactory, &GetFactoryTypeInfo>, public ICopyHookA, public ICopyHookW {
public:
  // The class object's instance maker: a plain object asked for riid, or
  // (outer set, riid IID_IUnknown) the inner object of an aggregate.
  static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

  // IUnknown: the object's own count, or the outer object's when aggregated.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ICopyHookA / ICopyHookW
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR srcFile, DWORD srcAttribs, LPCSTR destFile,
               DWORD destAttribs) override;
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR srcFile, DWORD srcAttribs, LPCWSTR destFile,
               DWORD destAttribs) override;

private:
  friend class AggregatedFactory;

  explicit Factory(IUnknown* outer);
  ~Factory();
  Factory(const Factory&) = delete;
  Factory& operator=(const Factory&) = delete;

  // The interface table, without delegation: what the object itself offers.
  HRESULT InternalQueryInterface(REFIID riid, void** ppv);
  void ReadHandlerList();
  template <typename Hook, typename Char>
  UINT Forward(REFIID hookIid, HWND hwnd, UINT wFunc, UINT wFlags, const Char* srcFile, DWORD srcAttribs,
               const Char* destFile, DWORD destAttribs);
  // Forward's question, inside its guard.
  template <typename Hook, typename Char>
  UINT Ask(REFIID hookIid, HWND hwnd, UINT wFunc, UINT wFlags, const Char* srcFile, DWORD srcAttribs,
           const Char* destFile, DWORD destAttribs);

  // The entry that the next question takes, and moves the cursor on from;
  // null for an empty list.
  const HandlerEntry* ClaimEntry();

  // Every live Factory, plain or aggregated, keeps the module loaded.
  com::ModuleLock moduleLock_;
  // The shell may ask one object from several threads at once, and again from
  // inside a handler's dialog: the count is atomic, and the cursor is moved
  // only by compare-and-exchange. The list itself is read once, when the
  // object is made, and never changes after.
  com::RefCount refs_;
  std::vector<HandlerEntry> handlers_;
  std::atomic<std::size_t> cursor_{0};  // the index the next question takes; the size after the last entry
  IUnknown* outer_;                     // the controlling object when aggregated (not held)
};

// The instance maker of the class table.
HRESULT CreateFactory(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace switchyard
