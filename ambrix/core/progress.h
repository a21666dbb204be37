// Quiet during running shell operations: the progress-window check.
#pragma once

#include "state.h"

namespace ambrix {

// For an intercepted operation (Proceed false): lets it through when a shell
// progress window of an operation under way is showing in this process and
// donotshow is on, otherwise shows the dialog and leaves its answer.
void ConfirmUnlessInProgress(InterceptorState& state);

// The first child window of parent (null: the desktop, whose children are the
// top-level windows) whose title contains text, exact in case, and whose
// class name matches classPattern. Only the parent's own children count.
HWND FindChildWindowContaining(HWND parent, TextView text, TextView classPattern);

// The same with the lower-cased title matching the lower-cased titlePattern
// and the lower-cased class name the lower-cased classPattern.
HWND FindChildWindowLike(HWND parent, TextView titlePattern, TextView classPattern);

}  // namespace ambrix
