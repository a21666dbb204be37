// How deep the questions this module forwards nest on one thread. A handler
// may show a dialog whose message loop lets the shell ask again on the same
// thread, which is normal; a handler that makes a dispatcher and asks it, or a
// class that COM makes into a dispatcher where the class lookup cannot see it,
// would otherwise nest until the stack ends.
#pragma once

#include <windows.h>

namespace switchyard {

// A question from inside a handler's dialog is the second; two more levels
// are left for hosts that nest further. A question beyond this is answered
// IDYES without being forwarded.
inline constexpr UINT_PTR kMaxForwardDepth = 4;

// Process attach and detach: the thread-local slot that holds the count.
void AttachForwardDepth();
void DetachForwardDepth();

// One forwarded question of the calling thread, counted for as long as it
// lives. entered() is false, and nothing is counted, when the thread already
// runs kMaxForwardDepth of them (or when the process gave the module no slot,
// so that no depth can be known).
class ForwardDepth {
public:
  ForwardDepth() noexcept;
  ~ForwardDepth();
  ForwardDepth(const ForwardDepth&) = delete;
  ForwardDepth& operator=(const ForwardDepth&) = delete;
  bool entered() const { return entered_; }

private:
  UINT_PTR depth_ = 0;  // the count before this question
  bool entered_ = false;
};

}  // namespace switchyard
