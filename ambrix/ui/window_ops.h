// Window operations of the dialog: work area, placement and scale, z-order,
// foreground, frame style.
#pragma once

#include <windows.h>

#include "core/dialog.h"
#include "core/state.h"

namespace ambrix::ui {

// The work area of the primary display into the placement; a failed query
// keeps the figures it had.
void ReadWorkArea(DialogPlacement& placement);
// The dialog's position for the placement's work area: centred in a band as
// tall as the work area, from the top of the screen, and on the whole width
// of the primary screen; fpx / fpy above 0 replace the computed left / top,
// and a dialog so placed is then moved wholly onto the monitor nearest to it
// (its top-left corner when it is larger).
DialogPlacement ComputeDialogPlacement(const Settings& settings, DialogPlacement placement, int dialogWidth,
                                       int dialogHeight);
// Pixels per design pixel (96 per inch) on the window's screen (the whole
// screen for null); 1 when the screen cannot be asked.
double ScreenDpiScale(HWND window);

void SetTopmost(HWND window, bool on);
void ForceForeground(HWND window);
void ChangeDialogExStyle(HWND window, LONG_PTR bits, bool on);
void RefreshDialogFrame(HWND window);

}  // namespace ambrix::ui
