// Window operations of the dialog: work area and placement (which the
// interceptor's logic asks for too, see core/dialog.h), z-order, foreground,
// frame style.
#pragma once

#include <windows.h>

#include "core/dialog.h"
#include "core/state.h"

namespace ambrix::ui {

void SetTopmost(HWND window, bool on);
void ForceForeground(HWND window);
void ChangeDialogExStyle(HWND window, LONG_PTR bits, bool on);
void RefreshDialogFrame(HWND window);

}  // namespace ambrix::ui
