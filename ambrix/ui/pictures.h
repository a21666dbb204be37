// The dialog's two pictures, drawn by code at the size they are shown at.
#pragma once

#include <windows.h>

#include "win32_raii.h"

namespace ambrix::ui {

// A square icon: a round grey button face bearing a white upward triangle,
// with soft edges (32-bit colour with alpha).
raii::unique_icon MakeWindowIcon(int size);

// The logo that stands beside the question: an open yellow folder in front of
// a waving flag of red, green, blue and yellow panes, on the dialog's colour.
void DrawWinLogo(HDC dc, const RECT& box);

}  // namespace ambrix::ui
