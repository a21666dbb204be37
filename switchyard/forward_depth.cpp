#include "forward_depth.h"

namespace switchyard {

namespace {

// The count is kept as the slot's value itself: nothing is allocated per
// thread, so threads that end (the module asks for no thread notifications)
// leave nothing behind, and the value is 0 on a thread that never asked.
DWORD g_slot = TLS_OUT_OF_INDEXES;

}  // namespace

void AttachForwardDepth() { g_slot = TlsAlloc(); }

void DetachForwardDepth() {
  if (g_slot != TLS_OUT_OF_INDEXES) TlsFree(g_slot);
  g_slot = TLS_OUT_OF_INDEXES;
}

ForwardDepth::ForwardDepth() noexcept {
  if (g_slot == TLS_OUT_OF_INDEXES) return;
  // TlsGetValue sets the last error; the caller's stays as it was.
  const DWORD error = GetLastError();
  depth_ = reinterpret_cast<UINT_PTR>(TlsGetValue(g_slot));
  if (depth_ < kMaxForwardDepth) entered_ = TlsSetValue(g_slot, reinterpret_cast<LPVOID>(depth_ + 1)) != FALSE;
  SetLastError(error);
}

ForwardDepth::~ForwardDepth() {
  if (!entered_) return;
  const DWORD error = GetLastError();
  TlsSetValue(g_slot, reinterpret_cast<LPVOID>(depth_));
  SetLastError(error);
}

}  // namespace switchyard
