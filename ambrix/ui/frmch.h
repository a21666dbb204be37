// The confirmation dialog frmCH. The interceptor's logic reaches it only
// through core/dialog.h, which frmch.cpp implements.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>

#include "com/module.h"
#include "win32_raii.h"
#include "core/dialog.h"
#include "core/state.h"
#include "credits.h"
#include "drawing.h"
#include "hover_button.h"
#include "window_class.h"

namespace ambrix::ui {

class FrmCH : public WindowOwner {
public:
  // Creates the hidden window and runs the load step; null when no window can
  // be made (no desktop, out of resources).
  static DialogOwner Create(InterceptorState& state);
  ~FrmCH();
  FrmCH(const FrmCH&) = delete;
  FrmCH& operator=(const FrmCH&) = delete;

  // The dialog of this module that owns the window, or null.
  static const FrmCH* OfWindow(HWND window);

  int Width() const;
  int Height() const;
  void Move(int left, int top);
  void SetAction(TextView text);                      // Label3
  void SetSource(TextView text);                      // txtSource
  void SetDestination(TextView text);                 // txtDestination
  void SetDebugLine(TextView caption, bool visible);  // Label5
  // Runs the activation step and the modal loop; returns when the dialog has
  // closed, the answer being in Proceed.
  // False when there was no window to show, or it is already shown.
  bool ShowModal();
  // Pixels per design pixel, read from the screen when the window was made.
  double DpiScale() const { return dpiScale_; }
  const CreditsPanel& Credits() const { return credits_; }

private:
  // The parts of the dialog's own surface that a click tells apart.
  enum class Part { Background, Title };

  explicit FrmCH(InterceptorState& state);
  bool Load();
  void Activate();
  void Close();
  void Paint(HDC dc) const;
  void SetCaption(std::size_t label, TextView caption);
  Part PartAt(POINT p) const;

  friend LRESULT CALLBACK OwnedWindowProc<FrmCH>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The handlers of OnMessage.
  HBRUSH TextBoxColours(HDC dc) const;
  void DrawButton(const DRAWITEMSTRUCT& item) const;
  void OnButtonClicked(HWND button);
  void OnOk();
  void OnCancel();
  bool OnActivate(HWND window, bool active);
  void OnPartClicked(Part part);
  // Every dialog window, a hidden prepared one included, keeps the module
  // loaded; what the dialog draws with goes with its window.
  void WindowCreated() noexcept { windowRef_.emplace(); }
  void WindowGone() noexcept {
    graphics_.reset();
    windowRef_.reset();
  }

  // The windowless labels, in the order they are drawn, and the fonts.
  enum LabelIndex : std::size_t { kLblTitle, kLabel3, kLabel1, kLabel2, kLabel5, kLabelCount };
  enum FontIndex : std::size_t { kTextFont, kBoldFont, kTitleFont, kDebugFont, kButtonFont, kFontCount };

  // Fonts, brushes and images of the dialog; they go when its window goes.
  struct Graphics {
    PersistentImage background;
    PersistentImage logo;
    std::array<raii::unique_hfont, kFontCount> fonts;
    raii::unique_hbrush textBoxBrush;
    raii::unique_icon smallIcon;
    raii::unique_icon bigIcon;
  };
  static void MakeFonts(HDC dc, Graphics& g);
  void LayOutLabels(const Graphics& g, double scale);

  InterceptorState& state_;
  double dpiScale_ = 1.0;
  std::optional<com::ModuleLock> windowRef_;
  std::unique_ptr<Graphics> graphics_;
  // Children die with the dialog's window; these only name them.
  HWND txtSource_ = nullptr;
  HWND txtDestination_ = nullptr;
  HoverButton cmdOk_;
  HoverButton cmdCancel_;
  CreditsPanel credits_;
  std::array<Label, kLabelCount> labels_;
  RECT logoBox_{};
  HWND lastFocus_ = nullptr;
  bool modal_ = false;
  bool closing_ = false;
  std::optional<bool> answer_;  // OK or Cancel, while shown
  PartClick<Part> click_;
};

}  // namespace ambrix::ui
