// What the interceptor's logic asks of the confirmation dialog, and all that
// it knows of it. The dialog lives in ui/, which implements these; each call
// works on the thread's dialog in InterceptorState::Dialog and does nothing
// when the thread has none.
#pragma once

#include <cstdint>
#include <memory>

#include "text/config_text.h"

namespace ambrix {

struct InterceptorState;

namespace ui {

class FrmCH;
// Frees a dialog, and its window with it.
struct DialogDeleter {
  void operator()(FrmCH* dialog) const noexcept;
};
// How InterceptorState holds the thread's dialog without seeing inside it.
using DialogOwner = std::unique_ptr<FrmCH, DialogDeleter>;

// Creates the thread's dialog when it has none; creation runs the load step.
// None is made on a window station that no user can see (not interactive).
// Without one afterwards (no window could be made) the calls below leave the
// screen alone.
void EnsureDialog(InterceptorState& state);

// The dialog's placement, one value: the work area of the primary display
// last read and the dialog's position computed from it.
struct DialogPlacement {
  int32_t workAreaHeight = 0;
  int32_t workAreaWidth = 0;
  int32_t top = 0;
  int32_t left = 0;
};

// Places the thread's dialog for this question and returns where: the work
// area is read again (a failed query keeps the figures of the previous
// placement), and the position computed from it and the dialog's size, or
// the size it would have when the thread has no dialog.
DialogPlacement PlaceDialog(const InterceptorState& state);

// The question as the dialog shows it: the action (Label3) and both paths.
void FillDialog(InterceptorState& state, TextView action, TextView source, TextView destination);
// Shows the debug line (Label5) with the caption.
void ShowDebugLine(InterceptorState& state, TextView caption);

// Shows the thread's dialog modally and releases it afterwards, so that the
// next question creates a new one. Returns when it has closed, its answer in
// Proceed, and true; without a dialog to show, false and Proceed as it is.
bool ShowDialogAndRelease(InterceptorState& state);

// After a question that left the dialog hidden: it stays prepared for the
// next question only on a thread that must go on processing messages (a
// single-threaded apartment); any other thread lets it go, so that no window
// waits for a thread that may not answer.
void ReleaseDialogUnlessServed(InterceptorState& state);

// Module tear-down, once no dialog window is left: the dialog's window
// classes are the module's and would outlive it.
void UnregisterDialogClasses();

}  // namespace ui
}  // namespace ambrix
