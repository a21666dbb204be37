// The second step of a question, after its classification: the decision,
// which asks the user or stays quiet.
#pragma once

#include "state.h"

namespace ambrix {

// Prepares and places the dialog, writes the debug lines (debug setting) and
// decides, leaving the answer in state.Proceed and in state.DialogShown
// whether the dialog was on screen:
// - with the debug setting, the dialog is always shown;
// - an operation the intercept setting does not name goes ahead quietly;
// - an intercepted one goes ahead quietly when donotshow is on and a shell
//   progress window of an operation under way shows in this process (see
//   progress.h), else the dialog asks.
// A dialog left hidden stays prepared only on a thread that serves its
// windows (see ui::ReleaseDialogUnlessServed).
void DecideOperation(InterceptorState& state);

}  // namespace ambrix
