#include "handler.h"

#include <new>
#include <string>

#include "../common/win32_raii.h"
#include "com/module.h"
#include "core/entry.h"
#include "core/state.h"
#include "guids.h"

namespace ambrix {

HRESULT GetHandlerTypeInfo(ITypeInfo** info) {
  // Loaded for the rare IDispatch caller, and given up again.
  const std::wstring path = com::ModulePath(com::ModuleInstance());
  if (path.empty()) return E_FAIL;
  raii::com_ptr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(kIidHandlerDispatch, info);
}

// The thread's state is not made here but by the first question (the entry
// functions), which the dispatcher asks right after creating the object: a
// start-up that fails then costs that question alone, and the next one tries
// again.
Handler* Handler::Create() {
  auto* h = new (std::nothrow) Handler();
  if (h) h->Bind();
  return h;
}

void Handler::Bind() {
  // Slot 4 of each copy-hook table is CopyCallback (after the three of IUnknown).
  previousEntryA_ =
      ReplaceInterfaceSlot(static_cast<ICopyHookA*>(this), 4, reinterpret_cast<void*>(&OnCopyCallbackA));
  previousEntryW_ =
      ReplaceInterfaceSlot(static_cast<ICopyHookW*>(this), 4, reinterpret_cast<void*>(&OnCopyCallbackW));
}

STDMETHODIMP Handler::QueryInterface(REFIID riid, void** ppv) {
  return com::QueryCopyHookObject<IDispatch>(this, kIidHandlerDispatch, riid, ppv);
}

STDMETHODIMP_(ULONG) Handler::AddRef() { return refs_.Increment(); }

STDMETHODIMP_(ULONG) Handler::Release() {
  const ULONG n = refs_.Decrement();
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP_(UINT)
Handler::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR src, DWORD srcAttribs, LPCSTR dest,
                      DWORD destAttribs) {
  return OnCopyCallbackA(this, hwnd, wFunc, wFlags, src, srcAttribs, dest, destAttribs);
}

STDMETHODIMP_(UINT)
Handler::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR src, DWORD srcAttribs, LPCWSTR dest,
                      DWORD destAttribs) {
  return OnCopyCallbackW(this, hwnd, wFunc, wFlags, src, srcAttribs, dest, destAttribs);
}

}  // namespace ambrix
