// The credits panel picCR on the confirmation dialog: version, copyright
// notice and the website link, shown and hidden by clicks on the dialog.
#pragma once

#include <windows.h>

#include <memory>

#include "win32_raii.h"
#include "core/state.h"
#include "drawing.h"
#include "window_class.h"

namespace ambrix::ui {

// The system's hand cursor when hand is true, else the standard arrow.
void SetLinkCursor(bool hand);

// Starts the program of the default web browser (the one that
// HKEY_CLASSES_ROOT\http\shell\open\command names) with the address; true
// when it started.
bool OpenInDefaultBrowser(TextView address, HWND window);

// The link's click: the browser, else whatever the shell opens the address
// with. Only a web address is ever handed on (see IsWebAddress).
void OpenWebsite(TextView address, HWND window);

class CreditsPanel : public WindowOwner {
public:
  explicit CreditsPanel(const InterceptorState& state) : state_(state) {}
  ~CreditsPanel() = default;
  CreditsPanel(const CreditsPanel&) = delete;
  CreditsPanel& operator=(const CreditsPanel&) = delete;

  // Creates the hidden panel and lays it out in a dialog of the given size and
  // scale (pixels per design pixel).
  bool Create(HWND dialog, int id, int dialogWidth, int dialogHeight, double scale);
  bool Visible() const;
  // Whether the mouse is over the link.
  bool LinkHover() const { return linkHover_; }

  // A click on the dialog's title: hides a shown panel, else shows it and
  // prints the version line.
  void Toggle();
  void Hide();
  // The mouse moved over the dialog's own surface.
  void HoverOffOutside();

private:
  // The parts of the panel that the mouse tells apart.
  enum class Part { Panel, Link };

  friend LRESULT CALLBACK OwnedWindowProc<CreditsPanel>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void WindowGone() noexcept { graphics_.reset(); }
  void Paint(HDC dc) const;
  void Print(TextView text);
  void SetLinkColour(COLORREF colour);
  Part PartAt(POINT p) const;
  // The handlers of OnMessage.
  void OnHover(Part part);
  void OnPartClicked(HWND window, Part part);

  // What the panel draws with; goes when its window goes.
  struct Graphics {
    PersistentImage image;
    raii::unique_hfont printFont;
    raii::unique_hfont noticeFont;
    raii::unique_hfont linkFont;
  };

  const InterceptorState& state_;
  double scale_ = 1.0;
  bool linkHover_ = false;
  std::unique_ptr<Graphics> graphics_;
  Label lblCR_;
  Label lblWebsite_;
  POINT pen_{0, 0};  // the drawing position of Print
  HFONT penFont_ = nullptr;
  PartClick<Part> click_;
};

}  // namespace ambrix::ui
