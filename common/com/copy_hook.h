// The shell's copy hook interfaces, which both components' classes implement.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "qi.h"

namespace com {

// ICopyHookA {000214EF-0000-0000-C000-000000000046}, ICopyHookW {000214FC-...}.
inline constexpr IID kIidCopyHookA = {0x000214EF, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIidCopyHookW = {0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// QueryInterface of an object that offers a dual interface (by its own IID,
// as IDispatch and as IUnknown) and the copy hook in both widths.
template <typename Dual, typename Object>
HRESULT QueryCopyHookObject(Object* object, const IID& dualIid, REFIID riid, void** ppv) {
  const QiEntry table[] = {
      QiItem<Dual>(object, dualIid),
      QiItem<Dual>(object, IID_IDispatch),
      QiItem<ICopyHookA>(object, kIidCopyHookA),
      QiItem<ICopyHookW>(object, kIidCopyHookW),
  };
  return QiSearch(table, riid, ppv);
}

}  // namespace com
