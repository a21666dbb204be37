/*
 * Answers an interface request by a linear search in which the first matching row wins; a null
 * out-pointer gives E_POINTER, an unmatched or empty table E_NOINTERFACE.
 */
#include "qi.h"

namespace com {

HRESULT QiSearch(const QiEntry* table, std::size_t count, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (count == 0) return E_NOINTERFACE;
  IUnknown* found = IsEqualIID(riid, IID_IUnknown) ? table[0].pointer : nullptr;
  for (std::size_t i = 0; !found && i < count; ++i) {
    if (IsEqualIID(riid, *table[i].iid)) found = table[i].pointer;
  }
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  *ppv = found;
  return S_OK;
}

}  // namespace com
