#include "credits.h"

#include <shellapi.h>

#include <vector>

#include "com/module.h"
#include "core/ansi.h"
#include "core/text/placement.h"
#include "window_class.h"

namespace ambrix::ui {

namespace {

constexpr wchar_t kCopyrightNotice[] = L"\u00A9 2026 Ambrix";
constexpr wchar_t kLinkCaption[] = L"Ambrix Website";

}  // namespace

void SetLinkCursor(bool hand) {
  SetCursor(LoadCursorA(nullptr, hand ? MAKEINTRESOURCEA(32649) : MAKEINTRESOURCEA(32512)));
}

bool OpenInDefaultBrowser(TextView address, HWND window) {
  Text command;
  {
    raii::unique_hkey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
      return false;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) {
      return false;
    }
    std::vector<char> bytes(size);
    if (RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS) {
      return false;
    }
    command = AnsiToText(bytes.data(), size);
  }
  // The value ends in its NUL when it was stored with one; a value stored
  // without one keeps all of its characters.
  if (const auto nul = command.find(L'\0'); nul != Text::npos) command.resize(nul);
  // A quoted program path followed by plain options: the path is what stands
  // between the first character and the last double quote.
  const auto quote = command.rfind(L'"');
  if (quote == Text::npos || quote < 2) return false;
  const TextView path = TextView(command).substr(1, quote - 1);
  // When the last quote belongs to an argument after the program, what is
  // left holds quotes and names no program. Windows refuses to start it and
  // the shell opens the address instead; Wine would start the program with
  // the rest of the command as arguments. Either way it is not a path.
  if (path.find(L'"') != TextView::npos) return false;
  const std::string program = TextToAnsi(path);
  const std::string parameters = TextToAnsi(address);
  const HINSTANCE started = ShellExecuteA(window, "open", program.c_str(), parameters.c_str(), "", SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(started) > 32;
}

void OpenWebsite(TextView address, HWND window) {
  // The address is a setting: anything but a web address could name a
  // program for the shell to start.
  if (!IsWebAddress(address)) return;
  // A failure of either step ends that step only.
  try {
    if (OpenInDefaultBrowser(address, window)) return;
  } catch (...) {
  }
  try {
    ShellExecuteA(window, "Open", TextToAnsi(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  } catch (...) {
  }
}

bool CreditsPanel::Create(HWND dialog, int id, int dialogWidth, int dialogHeight, double scale) {
  if (!EnsureWindowClass(kCreditsClass, &OwnedWindowProc<CreditsPanel>, nullptr)) return false;
  scale_ = scale;
  const int width = Scaled(150, scale);
  const int height = Scaled(100, scale);
  // The panel's window is its own from WM_NCCREATE on (OwnedWindowProc).
  if (!CreateWindowExW(0, kCreditsClass, L"", WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, (dialogWidth - width) / 2,
                       (dialogHeight - height) / 2, width, height, dialog,
                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), com::ModuleInstance(), this)) {
    return false;
  }

  raii::unique_window_dc screen(Window());
  auto g = std::make_unique<Graphics>();
  RECT client;
  GetClientRect(Window(), &client);
  if (!g->image.Create(screen.get(), client.right, client.bottom, kPanelColour)) return false;
  // Printing is not cleared before it is printed again over the same place:
  // text without grey edges comes out the same however often it is printed.
  g->printFont = MakeFont(screen.get(), L"Arial", 8, false, NONANTIALIASED_QUALITY);
  g->noticeFont = MakeFont(screen.get(), L"Courier New", 9.75, false);
  g->linkFont = MakeFont(screen.get(), L"Arial", 8.25, true);

  const auto place = [&](Label& label, int top, int designWidth) {
    const int w = Scaled(designWidth, scale);
    const int left = (width - w) / 2 - 1;
    label.box = RECT{left, Scaled(top, scale), left + w, Scaled(top, scale) + Scaled(17, scale)};
  };
  place(lblCR_, 52, 120);
  lblCR_.caption = kCopyrightNotice;
  lblCR_.font = g->noticeFont.get();
  lblCR_.text = GetSysColor(COLOR_WINDOWTEXT);
  place(lblWebsite_, 74, 135);
  lblWebsite_.caption = kLinkCaption;
  lblWebsite_.font = g->linkFont.get();
  lblWebsite_.text = kBlue;
  graphics_ = std::move(g);
  return true;
}

bool CreditsPanel::Visible() const { return Window() && IsWindowVisible(Window()); }

void CreditsPanel::Toggle() {
  if (!Window() || !graphics_) return;
  if (Visible()) {
    Hide();
    return;
  }
  // Above the text boxes and labels it covers.
  SetWindowPos(Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  pen_ = POINT{Scaled(5, scale_), Scaled(5, scale_)};
  penFont_ = graphics_->printFont.get();
  Print(L"Version: " + state_.VersionText);
}

void CreditsPanel::Hide() {
  if (Window()) ShowWindow(Window(), SW_HIDE);
}

void CreditsPanel::HoverOffOutside() {
  if (!linkHover_) return;
  linkHover_ = false;
  SetLinkColour(kBlue);
}

void CreditsPanel::Print(TextView text) {
  HDC dc = graphics_->image.dc();
  raii::select_object font(dc, penFont_);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, pen_.x, pen_.y, text.data(), static_cast<int>(text.size()));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  pen_ = POINT{0, pen_.y + metrics.tmHeight + metrics.tmExternalLeading};
  InvalidateRect(Window(), nullptr, FALSE);
}

void CreditsPanel::Paint(HDC dc) const {
  if (!graphics_) return;
  graphics_->image.PaintTo(dc, 0, 0);
  DrawLabel(dc, lblCR_);
  DrawLabel(dc, lblWebsite_);
}

void CreditsPanel::SetLinkColour(COLORREF colour) {
  if (lblWebsite_.text == colour) return;
  lblWebsite_.text = colour;
  InvalidateRect(Window(), &lblWebsite_.box, FALSE);
}

CreditsPanel::Part CreditsPanel::PartAt(POINT p) const {
  return PtInRect(&lblWebsite_.box, p) ? Part::Link : Part::Panel;
}

LRESULT CreditsPanel::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto partAt = [this](POINT p) { return PartAt(p); };
  if (click_.Route(window, message, lParam, partAt, [&](Part part) { OnPartClicked(window, part); })) return 0;
  switch (message) {
    case WM_SETCURSOR:
      // The cursor is chosen by the mouse moves below; the class has none
      // that the system would put back on every move.
      if (LOWORD(lParam) == HTCLIENT) return TRUE;
      break;
    case WM_MOUSEMOVE:
      OnHover(PartAt(PointOf(lParam)));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The link in its hover colour with the hand over it, else as it rests with
// the arrow.
void CreditsPanel::OnHover(Part part) {
  const bool link = part == Part::Link;
  SetLinkColour(link ? kRed : kBlue);
  linkHover_ = link;
  SetLinkCursor(link);
}

// A click on the link opens the website; one elsewhere on the panel hides it.
void CreditsPanel::OnPartClicked(HWND window, Part part) {
  if (part == Part::Link) OpenWebsite(state_.settings.website, GetParent(window));
  else Hide();
}

}  // namespace ambrix::ui
