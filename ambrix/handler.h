// The COM class Handler: one object per question of the shell.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <shlobj.h>

#include "com/dispatch.h"
#include "com/module.h"
#include "com/ref_count.h"

namespace ambrix {

// The type information of _Handler, from the type library embedded in the DLL.
HRESULT GetHandlerTypeInfo(ITypeInfo** info);

// IDispatch (the dual interface _Handler, which has no members) is served
// from that type information.
class Handler final : public com::DualDispatch<IDispatch, &GetHandlerTypeInfo>, public ICopyHookA, public ICopyHookW {
public:
  // Creates a bound object with one reference; null when memory runs out.
  static Handler* Create();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // ICopyHookA / ICopyHookW. Once the object is bound these slots lead to the
  // entry functions directly; the methods themselves forward there too, so a
  // binding that the system refused answers the same.
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCSTR src, DWORD srcAttribs, LPCSTR dest,
               DWORD destAttribs) override;
  STDMETHODIMP_(UINT)
  CopyCallback(HWND hwnd, UINT wFunc, UINT wFlags, LPCWSTR src, DWORD srcAttribs, LPCWSTR dest,
               DWORD destAttribs) override;

private:
  Handler() = default;
  ~Handler() = default;
  void Bind();

  // Keeps the DLL loaded while the object lives, whatever ends its life.
  com::ModuleLock moduleLock_;
  com::RefCount refs_;
  void* previousEntryA_ = nullptr;  // the slots as they were before binding
  void* previousEntryW_ = nullptr;
};

}  // namespace ambrix
