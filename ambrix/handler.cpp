#include "handler.h"

#include <new>

#include "../common/win32_raii.h"
#include "core/entry.h"
#include "core/state.h"
#include "guids.h"

namespace ambrix {

namespace {

// The embedded type library, loaded for the rare IDispatch caller.
HRESULT LoadHandlerTypeInfo(ITypeInfo** info) {
  wchar_t path[MAX_PATH];
  if (!GetModuleFileNameW(ModuleInstance(), path, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
  raii::com_ptr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  return lib->GetTypeInfoOfGuid(kIidHandlerDispatch, info);
}

}  // namespace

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
  previousEntryA_ = ReplaceInterfaceSlot(static_cast<ICopyHookA*>(this), 4,
                                         reinterpret_cast<void*>(&OnCopyCallbackA));
  previousEntryW_ = ReplaceInterfaceSlot(static_cast<ICopyHookW*>(this), 4,
                                         reinterpret_cast<void*>(&OnCopyCallbackW));
}

STDMETHODIMP Handler::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, kIidHandlerDispatch)) {
    *ppv = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(riid, kIidCopyHookA)) {
    *ppv = static_cast<ICopyHookA*>(this);
  } else if (IsEqualIID(riid, kIidCopyHookW)) {
    *ppv = static_cast<ICopyHookW*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) Handler::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) Handler::Release() {
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

STDMETHODIMP Handler::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

STDMETHODIMP Handler::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return LoadHandlerTypeInfo(info);
}

STDMETHODIMP Handler::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;  // the interface has no members
}

STDMETHODIMP Handler::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP_(UINT) Handler::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR src, DWORD srcAttribs,
                                          LPCSTR dest, DWORD destAttribs) {
  return OnCopyCallbackA(this, hwnd, wFunc, wFlags, src, srcAttribs, dest, destAttribs);
}

STDMETHODIMP_(UINT) Handler::CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR src, DWORD srcAttribs,
                                          LPCWSTR dest, DWORD destAttribs) {
  return OnCopyCallbackW(this, hwnd, wFunc, wFlags, src, srcAttribs, dest, destAttribs);
}

}  // namespace ambrix
