// QueryInterface written as a table: each row names an interface and the
// object's pointer of that interface, and one search answers from it.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

namespace com {

struct QiEntry {
  const IID* iid;
  IUnknown* pointer;
};

// The row for the object's Interface, offered as iid.
template <typename Interface, typename Object>
QiEntry QiItem(Object* object, const IID& iid) {
  return {&iid, static_cast<Interface*>(object)};
}

// Hands out the pointer of the row for riid, with a reference taken through
// it (so that an aggregated object's reference goes to its outer object);
// IUnknown is the first row's pointer. The out-pointer is set to null first.
HRESULT QiSearch(const QiEntry* table, std::size_t count, REFIID riid, void** ppv);

template <std::size_t N>
HRESULT QiSearch(const QiEntry (&table)[N], REFIID riid, void** ppv) {
  return QiSearch(table, N, riid, ppv);
}

}  // namespace com
