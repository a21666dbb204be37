// IDispatch of a dual interface that has no members of its own, served from
// its type description: both components' classes have one.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "../win32_raii.h"
#include "boundary.h"

namespace com {

// Dual derives from IDispatch; loadTypeInfo hands out the interface's type
// description with a reference for the caller. Loading it reaches code that
// allocates: each method goes through the boundary's guard.
template <typename Dual, HRESULT (*loadTypeInfo)(ITypeInfo** out)>
class DualDispatch : public Dual {
public:
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    return Guarded([&]() -> HRESULT {
      if (!count) return E_POINTER;
      *count = 1;
      return S_OK;
    });
  }

  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    return Guarded([&]() -> HRESULT {
      if (!info) return E_POINTER;
      *info = nullptr;
      if (index != 0) return DISP_E_BADINDEX;
      return loadTypeInfo(info);
    });
  }

  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return Guarded([&]() -> HRESULT {
      raii::com_ptr<ITypeInfo> info;
      if (HRESULT hr = loadTypeInfo(info.put()); FAILED(hr)) return hr;
      return info->GetIDsOfNames(names, count, ids);
    });
  }

  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) override {
    return Guarded([&]() -> HRESULT {
      if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
      raii::com_ptr<ITypeInfo> info;
      if (HRESULT hr = loadTypeInfo(info.put()); FAILED(hr)) return hr;
      return info->Invoke(static_cast<Dual*>(this), id, flags, params, result, excepInfo, argErr);
    });
  }
};

}  // namespace com
