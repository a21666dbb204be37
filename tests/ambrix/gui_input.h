// Input as a person gives it: xdotool talks to the X server, which hands the
// events to Wine like those of a real mouse and keyboard. Each event waits
// until the window it is meant for can take it (Win32 and the X server agree
// on where the window is and where keys go); a window that never can fails
// the test instead of losing the event.
#pragma once

#include <windows.h>

#include <string>

#include "dialog_windows.h"

namespace ts {

// The pointer moved to a point of the screen, or moved there and the left
// button clicked.
void MoveMouse(POINT screen);
void ClickAt(POINT screen);

// Real key presses for the dialog (xdotool's key names, separated by
// spaces), once they reach it.
void Keys(HWND dialog, const std::string& keys);

// Waits for the shown dialog: visible, in the foreground, Cancel focused,
// and shown by the X server at its place (before that, its pixels are not
// on the screen and a click there misses it).
Controls WaitForDialog();

// The cursor that the system shows now.
HCURSOR CursorShown();

}  // namespace ts
