// Quiet during running shell operations: the progress-window check that the
// decision asks (decide.h).
#pragma once

#include "state.h"

namespace ambrix {

// True when a visible shell progress window of this process shows a copy,
// move or delete that has left its preparation (the texts are the language
// file's progress titles): of the windows found, the one of the last search
// that found any is examined. With donotshow on, the decision then stays
// quiet (decide.h).
bool OperationUnderWay(const TranslationTable& tr);

// The first child window of parent (null: the desktop, whose children are the
// top-level windows) whose title contains text, exact in case, and whose
// class name matches classPattern. Only the parent's own children count.
HWND FindChildWindowContaining(HWND parent, TextView text, TextView classPattern);

// The same with the lower-cased title matching the lower-cased titlePattern
// and the lower-cased class name the lower-cased classPattern.
HWND FindChildWindowLike(HWND parent, TextView titlePattern, TextView classPattern);

}  // namespace ambrix
