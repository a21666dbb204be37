// The COM class Handler: one object per question of the shell.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <shlobj.h>

#include "core/state.h"

namespace ambrix {

class Handler final : public IDispatch, public ICopyHookA, public ICopyHookW {
public:
  // Creates a bound object with one reference; null when memory runs out.
  static Handler* Create();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch (the dual interface _Handler, which has no members)
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override;

  // ICopyHookA / ICopyHookW. Once the object is bound these slots lead to the
  // entry functions directly; the methods themselves forward there too, so a
  // binding that the system refused answers the same.
  STDMETHODIMP_(UINT) CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR src, DWORD srcAttribs, LPCSTR dest,
                                   DWORD destAttribs) override;
  STDMETHODIMP_(UINT) CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR src, DWORD srcAttribs, LPCWSTR dest,
                                   DWORD destAttribs) override;

private:
  Handler() = default;
  ~Handler() = default;
  void Bind();

  // Keeps the DLL loaded while the object lives, whatever ends its life.
  ModuleRef moduleRef_;
  LONG refs_ = 1;
  void* previousEntryA_ = nullptr;  // the slots as they were before binding
  void* previousEntryW_ = nullptr;
};

}  // namespace ambrix
