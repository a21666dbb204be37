// The confirmation dialog's windows as a test finds them: the dialog of this
// process, its controls, where they stand and which of them has the focus.
#pragma once

#include <windows.h>

#include <string>

namespace ts {

// The visible dialog of this process (other than `besides`), or null.
HWND FindDialog(HWND besides = nullptr);

struct Controls {
  HWND dialog = nullptr;
  HWND txtSource = nullptr, txtDestination = nullptr, cmdOk = nullptr, cmdCancel = nullptr, picCR = nullptr;
};

// The dialog's controls, told apart by their classes and, among those of one
// class, by their identifiers' order. A control not found stays null.
Controls ControlsOf(HWND dialog);

// The window that has the keyboard focus on the window's thread.
HWND FocusOf(HWND window);

inline bool Gone(HWND window) { return !IsWindow(window); }

// Where things are: a control's rectangle in its dialog's client pixels,
// a window's centre and a client point on the screen.
RECT RectIn(HWND dialog, HWND control);
POINT CentreOf(HWND window);
POINT ScreenPoint(HWND window, int x, int y);

// "(left,top)-(right,bottom)", for comparisons and messages.
std::string Describe(const RECT& r);

}  // namespace ts
