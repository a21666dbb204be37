// HoverButton: the dialog's push button. A system button drawn by its owner
// (face in the system's button colour, centred caption, a lighter face and a
// highlighted caption while the mouse is over it, a focus rectangle), so that
// the mouse, Space and the access key of its caption click it as they click
// any push button: the owner hears of the click as BN_CLICKED.
#pragma once

#include <windows.h>

#include "core/text/config_text.h"
#include "window_class.h"

namespace ambrix::ui {

class HoverButton : public WindowOwner {
public:
  HoverButton() = default;
  ~HoverButton() = default;  // destroys its window when the parent has not yet
  HoverButton(const HoverButton&) = delete;
  HoverButton& operator=(const HoverButton&) = delete;

  bool Create(HWND parent, int id, HFONT font);
  void SetCaption(TextView caption);
  void SetBounds(int left, int top, int width, int height);
  void SetVisible(bool visible);
  void Focus();
  bool Hovered() const { return hover_; }

  // The parent hands on the WM_DRAWITEM that names this button.
  void Draw(const DRAWITEMSTRUCT& item) const;

private:
  friend LRESULT CALLBACK SubclassedWindowProc<HoverButton>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void WindowGone() noexcept { hover_ = tracking_ = false; }
  void SetHover(bool hover);

  bool hover_ = false;
  bool tracking_ = false;
};

}  // namespace ambrix::ui
