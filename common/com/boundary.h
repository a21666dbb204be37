// The exported functions and COM methods are where the host's code calls
// ours: no exception may cross them.
#pragma once

#include <windows.h>

#include <new>

namespace com {

// Runs fn and turns an exception into an answer: `outOfMemory` for memory
// that ran out, `otherwise` for anything else. Every export and COM method
// that reaches code which may throw goes through it.
template <typename R, typename F>
R Guarded(F&& fn, R outOfMemory, R otherwise) noexcept {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    return outOfMemory;
  } catch (...) {
    return otherwise;
  }
}

// The same for a function that returns an HRESULT: E_OUTOFMEMORY for memory
// that ran out, E_UNEXPECTED for anything else.
template <typename F>
HRESULT Guarded(F&& fn) noexcept {
  return Guarded<HRESULT>(static_cast<F&&>(fn), E_OUTOFMEMORY, E_UNEXPECTED);
}

}  // namespace com
