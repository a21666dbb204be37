#include "hover_button.h"

#include "com/module.h"

namespace ambrix::ui {

namespace {

COLORREF Halfway(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

}  // namespace

bool HoverButton::Create(HWND parent, int id, HFONT font) {
  const HWND button =
      CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | BS_OWNERDRAW, 0, 0, 0,
                      0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), com::ModuleInstance(), nullptr);
  if (!Subclass(this, button)) return false;
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return true;
}

void HoverButton::SetCaption(TextView caption) {
  // The window text carries the caption, so that the dialog manager finds
  // the access key after its "&".
  const Text text(caption);
  SetWindowTextW(Window(), text.c_str());
  InvalidateRect(Window(), nullptr, FALSE);
}

void HoverButton::SetBounds(int left, int top, int width, int height) {
  SetWindowPos(Window(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void HoverButton::SetVisible(bool visible) {
  if (!visible) SetHover(false);
  ShowWindow(Window(), visible ? SW_SHOWNA : SW_HIDE);
}

void HoverButton::Focus() { SetFocus(Window()); }

void HoverButton::Draw(const DRAWITEMSTRUCT& item) const {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  const bool pushed = (item.itemState & ODS_SELECTED) != 0;
  const bool hot = hover_ && !pushed;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  SetDCBrushColor(dc, hot ? Halfway(face, GetSysColor(COLOR_BTNHIGHLIGHT)) : face);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  wchar_t caption[256] = {};
  GetWindowTextW(item.hwndItem, caption, 256);
  RECT text = r;
  if (pushed) OffsetRect(&text, 1, 1);
  raii::select_object font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(hot ? COLOR_HOTLIGHT : COLOR_BTNTEXT));
  // The access key stays underlined, and the focus shown, whatever the last
  // input was: this dialog is often answered from the keyboard at once.
  DrawTextW(dc, caption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = r;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
}

void HoverButton::SetHover(bool hover) {
  if (hover == hover_) return;
  hover_ = hover;
  InvalidateRect(Window(), nullptr, FALSE);
}

LRESULT HoverButton::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE: {
      // While the button holds the mouse (pressed), moves outside it arrive
      // here too: the look follows where the pointer is.
      RECT client;
      GetClientRect(window, &client);
      const POINT p = PointOf(lParam);
      SetHover(PtInRect(&client, p) != FALSE);
      if (hover_ && !tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
      }
      break;
    }
    case WM_LBUTTONDBLCLK:
      // The system class turns the second press of a double click into
      // BN_DOUBLECLICKED for a button drawn by its owner; here every press is
      // a press, so that two quick clicks are two clicks.
      return Default(window, WM_LBUTTONDOWN, wParam, lParam);
    case WM_MOUSELEAVE:
      tracking_ = false;
      SetHover(false);
      break;
    default:
      break;
  }
  return Default(window, message, wParam, lParam);
}

}  // namespace ambrix::ui
