// The window classes of the dialog, registered by this module when first
// needed and unregistered when it is unloaded (the system keeps a module's
// classes registered after the module has gone); the window procedure and
// the click handling that they share. The module's tear-down unregisters them
// (UnregisterDialogClasses, core/dialog.h).
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <optional>
#include <utility>

#include "win32_raii.h"

namespace ambrix::ui {

inline constexpr wchar_t kDialogClass[] = L"AmbrixFrmCH";
inline constexpr wchar_t kCreditsClass[] = L"AmbrixCredits";

// True when the class is registered (now or before) with this module.
bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor);

// The procedure of a class whose every window belongs to one object (the
// creation parameter): the object keeps in its window's user data, paints
// the whole window in Paint and answers the rest in OnMessage. Nothing thrown
// leaves it; the message it was thrown from is left undone.
template <typename Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(window, message, wParam, lParam);
  try {
    switch (message) {
      case WM_PAINT: {
        raii::paint_guard paint(window);
        owner->Paint(paint.get());
        return 0;
      }
      case WM_PRINTCLIENT:
        owner->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_ERASEBKGND:
        return 1;
      default:
        return owner->OnMessage(window, message, wParam, lParam);
    }
  } catch (...) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace ambrix::ui

// A click as a label or a picture takes it: the press and the release over
// the same part of a surface, which holds the mouse in between.
template <typename Part>
class PartClick {
public:
  void Press(HWND window, Part part) {
    pressed_ = part;
    held_ = true;
    SetCapture(window);
  }
  // WM_CAPTURECHANGED: the press is over without a click.
  void Lost() { held_ = false; }
  // The part clicked by a release at lParam, if the press began on it.
  template <typename PartAt>
  std::optional<Part> Release(HWND window, LPARAM lParam, PartAt partAt) {
    const bool held = std::exchange(held_, false);
    if (GetCapture() == window) ReleaseCapture();
    RECT client;
    GetClientRect(window, &client);
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!held || !PtInRect(&client, p) || partAt(p) != pressed_) return std::nullopt;
    return pressed_;
  }

private:
  Part pressed_{};
  bool held_ = false;
};
