// Window operations of the dialog: work area, z-order, foreground, frame style.
#pragma once

#include <windows.h>

#include "../core/state.h"

namespace ambrix::ui {

// Work area of the primary display; a failed query keeps the previous figures.
void ReadWorkArea(InterceptorState& state);
// The dialog's position: centred in a band as tall as the last work area read,
// from the top of the screen, and on the whole width of the primary screen;
// fpx / fpy above 0 replace the computed left / top, and a dialog so placed
// is then moved wholly onto the monitor nearest to it (its top-left corner
// when it is larger). DialogLeft / DialogTop hold the position used.
void ComputeDialogPlacement(InterceptorState& state, int dialogWidth, int dialogHeight);
void SetTopmost(HWND window, bool on);
void ForceForeground(HWND window);
void ChangeDialogExStyle(InterceptorState& state, LONG_PTR bits, bool on);
void RefreshDialogFrame(InterceptorState& state);

}  // namespace ambrix::ui
