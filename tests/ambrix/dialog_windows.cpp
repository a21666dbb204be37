/*
 * Finds a dialog's windows through plain Win32 queries and measures them. FindDialog yields the
 * handle, ControlsOf sorts its direct children into slots, and the other helpers read focus and
 * positions from a given handle. Nothing is cached, so each call reports the windows as they stand
 * at that moment.
 */
#include "dialog_windows.h"

#include <algorithm>
#include <vector>

#include "ui/window_class.h"

namespace ts {

HWND FindDialog(HWND besides) {
  for (HWND w = FindWindowExW(nullptr, nullptr, ambrix::ui::kDialogClass, nullptr); w;
       w = FindWindowExW(nullptr, w, ambrix::ui::kDialogClass, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    // The class search spans the whole desktop, so other processes' dialogs turn up too.
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && w != besides) return w;
  }
  return nullptr;
}

Controls ControlsOf(HWND dialog) {
  Controls c;
  c.dialog = dialog;
  std::vector<HWND> edits;
  std::vector<HWND> buttons;
  for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    wchar_t cls[64] = {};
    GetClassNameW(w, cls, 64);
    if (lstrcmpiW(cls, L"Edit") == 0) edits.push_back(w);
    else if (lstrcmpiW(cls, L"Button") == 0) buttons.push_back(w);
    else if (lstrcmpW(cls, ambrix::ui::kCreditsClass) == 0) c.picCR = w;
  }
  // Control identifiers are the dialog's own business; the tab order is not.
  const auto byId = [](std::vector<HWND>& v) {
    std::sort(v.begin(), v.end(), [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
  };
  byId(edits);
  byId(buttons);
  // The lower identifier is the source; with one or three edits both slots stay null.
  if (edits.size() == 2) {
    c.txtSource = edits[0];
    c.txtDestination = edits[1];
  }
  if (buttons.size() == 2) {
    c.cmdOk = buttons[0];
    c.cmdCancel = buttons[1];
  }
  return c;
}

HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // GetFocus would see only the calling thread's windows; this asks the window's own thread.
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

RECT RectIn(HWND dialog, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // A RECT is mapped as two points: with the client origin at (100,200), screen (110,220) becomes
  // (10,20).
  MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT CentreOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT ScreenPoint(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return p;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace ts
