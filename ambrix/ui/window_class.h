// The window classes of the dialog, registered by this module when first
// needed and unregistered when it is unloaded (UnregisterDialogClasses, in
// core/dialog.h: the system keeps a module's classes registered after the
// module has gone); the window plumbing and the click handling that the
// dialog, its credits panel and its buttons share.
#pragma once

#include <windows.h>
#include <windowsx.h>

#include <optional>
#include <utility>

#include "win32_raii.h"

namespace ambrix::ui {

inline constexpr wchar_t kDialogClass[] = L"AmbrixFrmCH";
inline constexpr wchar_t kCreditsClass[] = L"AmbrixCredits";

// The point that a mouse message carries in its lParam.
inline POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// True when the class is registered (now or before) with this module.
bool EnsureWindowClass(const wchar_t* name, WNDPROC procedure, HCURSOR cursor);

template <typename Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
template <typename Owner>
LRESULT CALLBACK SubclassedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Base of an object that owns one window and answers its messages in
// OnMessage. The window procedures below keep the object in the window's user
// data from the window's creation (or from the moment a system control is
// taken over) until its WM_NCDESTROY, where the window is handed back to its
// own procedure and forgotten. An owner that must act then hides
// WindowCreated or WindowGone: the procedures call them on the owner's type.
class WindowOwner {
public:
  HWND Window() const noexcept { return window_.get(); }

  // Hands the window back to its own procedure (DefWindowProcW for a class
  // of ours) and forgets it, for a window that outlives its owner on a
  // thread that can no longer call into this code: the component is unloaded
  // while the window's thread lives on, and no thread can destroy another's
  // window. Nothing then calls into this code when the system destroys it.
  void Orphan() noexcept {
    if (window_) Forget(window_.get());
  }

protected:
  WindowOwner() = default;
  // A window still owned here is handed back first: its last messages must
  // not reach an owner that is gone.
  ~WindowOwner() {
    if (const HWND window = window_.get()) {
      Forget(window);
      DestroyWindow(window);
    }
  }
  WindowOwner(const WindowOwner&) = delete;
  WindowOwner& operator=(const WindowOwner&) = delete;

  // Destroys the window; its WM_NCDESTROY still reaches the owner.
  void DestroyOwnWindow() noexcept { window_.reset(); }

  // The owner kept in a window of one of the owner type's classes.
  template <typename Owner>
  static Owner* OwnerOf(HWND window) noexcept {
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  // Takes over a system control that the owner made: its messages go to
  // owner->OnMessage, which leaves the rest to Default.
  template <typename Owner>
  bool Subclass(Owner* owner, HWND control) {
    if (!control) return false;
    Take(control, owner, &DefWindowProcW);
    const auto base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedWindowProc<Owner>)));
    if (!base) return false;
    base_ = base;
    return true;
  }

  // What the owner leaves of a message: the window's own procedure.
  LRESULT Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
    return CallWindowProcW(base_, window, message, wParam, lParam);
  }

  // Right after the window has been taken, and right after it was forgotten.
  void WindowCreated() noexcept {}
  void WindowGone() noexcept {}

private:
  template <typename Owner>
  friend LRESULT CALLBACK OwnedWindowProc(HWND, UINT, WPARAM, LPARAM);
  template <typename Owner>
  friend LRESULT CALLBACK SubclassedWindowProc(HWND, UINT, WPARAM, LPARAM);

  void Take(HWND window, void* owner, WNDPROC base) noexcept {
    window_.reset(window);
    base_ = base;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  // The window's procedure first: a window orphaned from another thread may
  // be handling a message right now.
  void Forget(HWND window) noexcept {
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(base_));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (window_.get() == window) window_.release();
  }

  raii::unique_hwnd window_;
  WNDPROC base_ = &DefWindowProcW;
};

// The procedure of a class whose every window belongs to one WindowOwner (the
// creation parameter) that paints the whole window in Paint and answers the
// rest in OnMessage. Nothing thrown leaves it; the message it was thrown from
// is left undone.
template <typename Owner>
LRESULT CALLBACK OwnedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (auto* owner = static_cast<Owner*>(create->lpCreateParams)) {
      owner->Take(window, owner, &DefWindowProcW);
      owner->WindowCreated();
    }
  }
  auto* owner = WindowOwner::OwnerOf<Owner>(window);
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
      case WM_NCDESTROY:
        owner->Forget(window);
        owner->WindowGone();
        return DefWindowProcW(window, message, wParam, lParam);
      default:
        return owner->OnMessage(window, message, wParam, lParam);
    }
  } catch (...) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The procedure of a system control taken over by WindowOwner::Subclass.
// Nothing thrown leaves it; the control's own procedure answers the message.
template <typename Owner>
LRESULT CALLBACK SubclassedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = WindowOwner::OwnerOf<Owner>(window);
  if (!owner) return DefWindowProcW(window, message, wParam, lParam);
  const WNDPROC base = owner->base_;
  if (message == WM_NCDESTROY) {
    owner->Forget(window);
    owner->WindowGone();
    return CallWindowProcW(base, window, message, wParam, lParam);
  }
  try {
    return owner->OnMessage(window, message, wParam, lParam);
  } catch (...) {
    return CallWindowProcW(base, window, message, wParam, lParam);
  }
}

// A click as a label or a picture takes it: the press and the release over
// the same part of a surface, which holds the mouse in between.
template <typename Part>
class PartClick {
public:
  // Answers the mouse messages of a click on a surface whose parts partAt
  // tells apart (partAt(POINT) -> Part), and calls onClick(part) for a
  // completed click. False for any other message.
  template <typename PartAt, typename OnClick>
  bool Route(HWND window, UINT message, LPARAM lParam, PartAt partAt, OnClick onClick) {
    switch (message) {
      case WM_LBUTTONDOWN:
        Press(window, partAt(PointOf(lParam)));
        return true;
      case WM_LBUTTONUP:
        if (const auto part = Release(window, PointOf(lParam), partAt)) onClick(*part);
        return true;
      case WM_CAPTURECHANGED:
        held_ = false;  // the press is over without a click
        return true;
      default:
        return false;
    }
  }

private:
  void Press(HWND window, Part part) {
    pressed_ = part;
    held_ = true;
    SetCapture(window);
  }
  // The part clicked by a release at p, if the press began on it.
  template <typename PartAt>
  std::optional<Part> Release(HWND window, POINT p, PartAt partAt) {
    const bool held = std::exchange(held_, false);
    if (GetCapture() == window) ReleaseCapture();
    RECT client;
    GetClientRect(window, &client);
    if (!held || !PtInRect(&client, p) || partAt(p) != pressed_) return std::nullopt;
    return pressed_;
  }

  Part pressed_{};
  bool held_ = false;
};

}  // namespace ambrix::ui
