// The exported functions and COM methods are where the host's code calls
// ours: no exception may cross them.
#pragma once

#include <windows.h>

#include <new>

namespace com {

// Runs fn, which returns an HRESULT, and turns an exception into a result:
// E_OUTOFMEMORY for memory that ran out, E_UNEXPECTED for anything else.
template <typename F>
HRESULT Guarded(F&& fn) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace com
