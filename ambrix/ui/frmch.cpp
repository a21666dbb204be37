#include "frmch.h"

#include <objbase.h>

#include <new>

#include "core/ansi.h"
#include "core/clock.h"
#include "core/text/placement.h"
#include "core/text/log_text.h"
#include "pictures.h"
#include "window_ops.h"
#include "window_class.h"

namespace ambrix::ui {

namespace {

// Layout at 96 DPI: left, top, width, height in client pixels.
struct Box {
  int left, top, width, height;
};
constexpr int kWidth = 440, kHeight = 244;
constexpr int kTitleBandBottom = 31, kBodyBottom = 206;
constexpr Box kLblTitleBox{4, 7, 393, 25};
constexpr Box kPicWinLogoBox{18, 45, 46, 48};
constexpr Box kLabel3Box{80, 55, 305, 45};
// Label1's left, which Label2 and both text boxes take (each figure is scaled
// on its own, so they line up at every DPI).
constexpr int kPathColumn = 12;
constexpr Box kLabel1Box{kPathColumn, 104, 384, 17};
constexpr Box kLabel2Box{kPathColumn, 152, 384, 17};
constexpr Box kTxtSourceBox{kPathColumn, 120, 384, 19};
constexpr Box kTxtDestinationBox{kPathColumn, 168, 384, 19};
constexpr Box kLabel5Box{8, 218, 209, 17};
constexpr Box kCmdOkBox{224, 216, 81, 21};
constexpr Box kCmdCancelBox{312, 216, 81, 21};

// Control identifiers; 1 and 2 stay free, since the dialog manager sends
// IDOK and IDCANCEL for Enter and Escape, which this dialog ignores.
constexpr int kIdTxtSource = 101, kIdTxtDestination = 102, kIdCmdOk = 103, kIdCmdCancel = 104, kIdPicCR = 105;

// Each figure scaled on its own: position and size alike.
RECT Place(const Box& b, double scale) {
  const int x = Scaled(b.left, scale);
  const int y = Scaled(b.top, scale);
  return RECT{x, y, x + Scaled(b.width, scale), y + Scaled(b.height, scale)};
}

// A colour of the layout: a fixed one, or the system's colour of an element
// as it is when the dialog is made.
class Colour {
public:
  constexpr Colour(COLORREF fixed) : fixed_(fixed) {}  // implicit: the table names fixed colours plainly
  static constexpr Colour System(int index) {
    Colour c(0);
    c.system_ = index;
    return c;
  }
  COLORREF Get() const { return system_ < 0 ? fixed_ : GetSysColor(system_); }

private:
  COLORREF fixed_;
  int system_ = -1;  // a COLOR_ index
};
constexpr Colour kWindowText = Colour::System(COLOR_WINDOWTEXT);
constexpr Colour kButtonText = Colour::System(COLOR_BTNTEXT);

// A label's caption at load: a translation after a prefix; none ({}) for the
// labels that the opener fills.
struct Caption {
  const wchar_t* prefix = L"";
  std::optional<Tr> key;
};

constexpr UINT kOneLine = DT_LEFT | DT_TOP | DT_SINGLELINE;
constexpr UINT kWrapped = DT_LEFT | DT_TOP | DT_WORDBREAK;

// The persistent background, drawn once at load. Lines and boxes alike cover
// both of their corner pixels.
void DrawBackground(HDC dc, int w, int h, double scale) {
  const int band = Scaled(kTitleBandBottom, scale);
  const int body = Scaled(kBodyBottom, scale);
  const struct {
    int x1, y1, x2, y2;
    COLORREF colour;
  } table[] = {
      {0, 0, w, 0, kBlack},                           // top edge
      {0, 0, 0, h - 1, kBlack},                       // left edge
      {w - 1, 0, w - 1, h - 1, kBlack},               // right edge
      {0, h - 1, w, h - 1, kBlack},                   // bottom edge
      {1, 1, w - 2, band, kWhite},                    // title band
      {1, band + 1, w - 1, band + 1, kShadowColour},  // shadow
      {1, band + 2, w - 1, band + 2, kWhite},         // highlight
      {1, band + 3, w - 2, body, kFormColour},        // body
      {1, body + 1, w - 1, body + 1, kShadowColour},  // shadow
      {1, body + 2, w - 1, body + 2, kWhite},         // highlight
      {1, body + 3, w - 2, h - 2, kFormColour},       // button strip
  };
  for (const auto& row : table) FillInclusive(dc, row.x1, row.y1, row.x2, row.y2, row.colour);
}

HWND MakeTextBox(HWND parent, int id, const RECT& r, HFONT font) {
  constexpr DWORD kStyle =
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY;
  HWND box = CreateWindowExW(0, L"EDIT", L"", kStyle, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), com::ModuleInstance(), nullptr);
  if (box) SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return box;
}

// Whether the window's text is this text already. Reading it back is a call
// into this thread's own control; setting it makes an edit box lay its text
// out again, which costs far more.
bool HasText(HWND window, TextView text) {
  // One unit more than the text: a longer text shows as longer.
  Text now(text.size() + 2, L'\0');
  const int got = GetWindowTextW(window, &now[0], static_cast<int>(now.size()));
  return got >= 0 && TextView(now.data(), static_cast<std::size_t>(got)) == text;
}

void SetText(HWND window, TextView text) {
  if (HasText(window, text)) return;
  const Text copy(text);
  SetWindowTextW(window, copy.c_str());
}

// Whether a user can ever see a window of this process. A window station that
// is not interactive (a service's, a task's that runs without a user) has no
// screen and no input: a dialog there would hold its thread for ever. Another
// desktop of the interactive station (a second desktop, the locked session)
// is still a user's, and the dialog waits there for them. A failed query
// leaves the dialog as it always was.
bool UserCanSeeWindows() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  const HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Whether the thread must go on processing window messages after the
// question: a single-threaded apartment must, for COM's sake (the shell's
// threads are such). Any other thread (the multithreaded apartment, a thread
// without COM) may wait or sleep, and while it does, a window of its own
// would hold up every other program's SendMessage to all top-level windows.
bool ThreadServesItsWindows() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
  if (type == APTTYPE_NA) {
    return qualifier == APTTYPEQUALIFIER_NA_ON_STA || qualifier == APTTYPEQUALIFIER_NA_ON_MAINSTA;
  }
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

}  // namespace

DialogOwner FrmCH::Create(InterceptorState& state) {
  try {
    DialogOwner dialog(new FrmCH(state));
    if (!dialog->Load()) return nullptr;
    return dialog;
  } catch (...) {
    return nullptr;
  }
}

FrmCH::FrmCH(InterceptorState& state) : state_(state), credits_(state) {}

const FrmCH* FrmCH::OfWindow(HWND window) {
  wchar_t name[64] = {};
  if (!GetClassNameW(window, name, 64) || lstrcmpW(name, kDialogClass) != 0) return nullptr;
  if (GetClassLongPtrW(window, GCLP_HMODULE) != reinterpret_cast<ULONG_PTR>(com::ModuleInstance())) return nullptr;
  return OwnerOf<FrmCH>(window);
}

FrmCH::~FrmCH() {
  if (!Window()) return;
  if (GetWindowThreadProcessId(Window(), nullptr) == GetCurrentThreadId()) {
    DestroyOwnWindow();
    return;
  }
  // Another thread frees this state: the component is unloaded while the
  // dialog's thread lives on. The windows are handed back to the system's
  // procedures, and the module no longer counts the dialog.
  cmdOk_.Orphan();
  cmdCancel_.Orphan();
  credits_.Orphan();
  Orphan();
  windowRef_.reset();
}

bool FrmCH::Load() {
  if (!EnsureWindowClass(kDialogClass, &OwnedWindowProc<FrmCH>, LoadCursorW(nullptr, IDC_ARROW))) return false;
  // Borderless, hidden, owned by nobody (not by the shell's window). The
  // system menu gives the system's close command (Alt+F4, the taskbar's Close).
  // The window is the dialog's from WM_NCCREATE on (OwnedWindowProc).
  HWND window = CreateWindowExW(0, kDialogClass, L"", WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU, 0, 0, 0, 0, nullptr,
                                nullptr, com::ModuleInstance(), this);
  if (!window) return false;

  const TranslationTable& tr = state_.translations;
  SetText(window, ReplaceDoubleAmpersands(tr[Tr::Title]));

  raii::unique_window_dc screen(window);
  if (!screen) return false;
  dpiScale_ = GetDeviceCaps(screen.get(), LOGPIXELSX) / 96.0;
  const double s = dpiScale_;
  const int w = Scaled(kWidth, s);
  const int h = Scaled(kHeight, s);
  SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  auto g = std::make_unique<Graphics>();
  if (!g->background.Create(screen.get(), w, h, kFormColour)) return false;
  DrawBackground(g->background.dc(), w, h, s);
  MakeFonts(screen.get(), *g);
  g->textBoxBrush.reset(CreateSolidBrush(kFormColour));
  logoBox_ = Place(kPicWinLogoBox, s);
  if (!g->logo.Create(screen.get(), logoBox_.right - logoBox_.left, logoBox_.bottom - logoBox_.top, kFormColour)) {
    return false;
  }
  DrawWinLogo(g->logo.dc(), RECT{0, 0, logoBox_.right - logoBox_.left, logoBox_.bottom - logoBox_.top});
  g->smallIcon = MakeWindowIcon(GetSystemMetrics(SM_CXSMICON));
  g->bigIcon = MakeWindowIcon(GetSystemMetrics(SM_CXICON));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g->smallIcon.get()));
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g->bigIcon.get()));

  LayOutLabels(*g, s);

  // Children in tab order: the text boxes, then OK, then Cancel.
  const HFONT textFont = g->fonts[kTextFont].get(), buttonFont = g->fonts[kButtonFont].get();
  txtSource_ = MakeTextBox(window, kIdTxtSource, Place(kTxtSourceBox, s), textFont);
  txtDestination_ = MakeTextBox(window, kIdTxtDestination, Place(kTxtDestinationBox, s), textFont);
  if (!txtSource_ || !txtDestination_) return false;
  if (!cmdOk_.Create(window, kIdCmdOk, buttonFont)) return false;
  if (!cmdCancel_.Create(window, kIdCmdCancel, buttonFont)) return false;
  for (auto [button, box] : {std::pair{&cmdOk_, kCmdOkBox}, std::pair{&cmdCancel_, kCmdCancelBox}}) {
    const RECT r = Place(box, s);
    button->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  cmdOk_.SetCaption(tr[Tr::CmdOk]);
  cmdCancel_.SetCaption(tr[Tr::CmdCancel]);
  // Cancel keeps its place when OK is hidden.
  cmdOk_.SetVisible(!state_.settings.cancelonly);
  graphics_ = std::move(g);
  return credits_.Create(window, kIdPicCR, w, h, s);
}

void FrmCH::MakeFonts(HDC dc, Graphics& g) {
  const struct {
    FontIndex font;
    const wchar_t* face;
    double points;
    bool bold;
  } table[] = {
      {kTextFont, L"Arial", 8.25, false},          // the text boxes
      {kBoldFont, L"Arial", 8.25, true},           // Label3, Label1, Label2
      {kTitleFont, L"Arial", 12, true},            // lblTitle
      {kDebugFont, L"MS Sans Serif", 8.25, true},  // Label5
      {kButtonFont, L"MS Sans Serif", 8.25, false},
  };
  for (const auto& row : table) g.fonts[row.font] = MakeFont(dc, row.face, row.points, row.bold);
}

// The windowless labels as the load step leaves them.
void FrmCH::LayOutLabels(const Graphics& g, double scale) {
  const struct {
    LabelIndex label;
    Box box;
    Caption caption;
    FontIndex font;
    Colour text, back;
    UINT format;
    bool border, visible;
  } table[] = {
      // label     box           caption                 font        text         back         format    border visible
      {kLblTitle, kLblTitleBox, {L"  ", Tr::Title}, kTitleFont, kButtonText, kWhite, kOneLine, false, true},
      {kLabel3, kLabel3Box, {}, kBoldFont, kWindowText, kFormColour, kWrapped, false, true},
      {kLabel1, kLabel1Box, {L"", Tr::Source}, kBoldFont, kWindowText, kFormColour, kOneLine, false, true},
      {kLabel2, kLabel2Box, {L"", Tr::Destination}, kBoldFont, kWindowText, kFormColour, kOneLine, false, true},
      {kLabel5, kLabel5Box, {}, kDebugFont, kWhite, kRed, kOneLine, true, false},
  };
  for (const auto& row : table) {
    Label& label = labels_[row.label];
    label.box = Place(row.box, scale);
    label.caption = row.caption.key ? row.caption.prefix + state_.translations[*row.caption.key] : Text();
    label.font = g.fonts[row.font].get();
    label.text = row.text.Get();
    label.back = row.back.Get();
    label.format = row.format;
    label.border = row.border;
    label.visible = row.visible;
  }
}

void FrmCH::Activate() {
  HWND window = Window();
  ShowWindow(window, SW_HIDE);
  // A taskbar button of its own.
  ChangeDialogExStyle(window, WS_EX_APPWINDOW, true);
  ShowWindow(window, SW_SHOWNORMAL);
  ForceForeground(window);
  SetTopmost(window, true);
  cmdCancel_.Focus();
}

bool FrmCH::ShowModal() {
  if (!Window() || modal_) return false;
  modal_ = true;
  closing_ = false;
  // The answer of this dialog, whatever another question asked from inside
  // its loop (the loop serves the thread's other windows) left in Proceed.
  const bool proceedAtOpen = state_.Proceed;
  answer_.reset();
  Activate();
  // The thread's own loop until the dialog closes: it serves every window of
  // the thread, as a modal dialog box's loop does.
  MSG msg;
  bool quit = false;
  while (Window() && !closing_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      break;
    }
    if (got == -1) break;
    HWND dialog = Window();
    // Tab, the arrow keys and the access keys of the buttons; Enter and
    // Escape arrive as IDOK and IDCANCEL, which nothing here answers.
    if (!dialog || !IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  DestroyOwnWindow();
  modal_ = false;
  state_.Proceed = answer_.value_or(proceedAtOpen);
  // The quit message belongs to the thread's own loop.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return true;
}

void FrmCH::Close() {
  if (modal_) closing_ = true;
}

void FrmCH::OnOk() {
  state_.Proceed = true;
  answer_ = true;
  Close();
}

void FrmCH::OnCancel() {
  // A click before the arming time (about the first second after start-up on
  // this thread) re-arms the guard and is swallowed.
  const double now = LocalSecondsOfDay();
  if (now < state_.CancelArmTime) {
    state_.CancelArmTime = static_cast<int32_t>(RoundHalfEven(now));
    return;
  }
  state_.Proceed = false;
  answer_ = false;
  Close();
}

int FrmCH::Width() const {
  RECT r{};
  if (Window()) GetWindowRect(Window(), &r);
  return Window() ? r.right - r.left : Scaled(kWidth, dpiScale_);
}

int FrmCH::Height() const {
  RECT r{};
  if (Window()) GetWindowRect(Window(), &r);
  return Window() ? r.bottom - r.top : Scaled(kHeight, dpiScale_);
}

void FrmCH::Move(int left, int top) {
  if (!Window()) return;
  // A hidden dialog prepared for question after question mostly stays where
  // it is: a move to where it already is would change nothing.
  RECT r{};
  if (GetWindowRect(Window(), &r) && r.left == left && r.top == top) return;
  SetWindowPos(Window(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FrmCH::SetCaption(std::size_t label, TextView caption) {
  if (labels_[label].caption == caption) return;
  labels_[label].caption = Text(caption);
  // A hidden dialog is painted whole when it is shown.
  if (Window() && IsWindowVisible(Window())) InvalidateRect(Window(), &labels_[label].box, FALSE);
}

void FrmCH::SetAction(TextView text) { SetCaption(kLabel3, text); }
void FrmCH::SetSource(TextView text) { SetText(txtSource_, text); }
void FrmCH::SetDestination(TextView text) { SetText(txtDestination_, text); }

void FrmCH::SetDebugLine(TextView caption, bool visible) {
  if (labels_[kLabel5].visible != visible) {
    labels_[kLabel5].visible = visible;
    if (Window() && IsWindowVisible(Window())) InvalidateRect(Window(), &labels_[kLabel5].box, FALSE);
  }
  SetCaption(kLabel5, caption);
}

void FrmCH::Paint(HDC dc) const {
  if (!graphics_) return;
  graphics_->background.PaintTo(dc, 0, 0);
  graphics_->logo.PaintTo(dc, logoBox_.left, logoBox_.top);
  for (const Label& label : labels_) DrawLabel(dc, label);
}

FrmCH::Part FrmCH::PartAt(POINT p) const {
  return PtInRect(&labels_[kLblTitle].box, p) ? Part::Title : Part::Background;
}

LRESULT FrmCH::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto partAt = [this](POINT p) { return PartAt(p); };
  if (click_.Route(window, message, lParam, partAt, [this](Part part) { OnPartClicked(part); })) return 0;
  switch (message) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:  // read-only text boxes ask as static controls
      if (const HBRUSH brush = TextBoxColours(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
      break;
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnButtonClicked(reinterpret_cast<HWND>(lParam));
      return 0;
    case WM_ACTIVATE:
      if (OnActivate(window, LOWORD(wParam) != WA_INACTIVE)) return 0;
      break;
    case WM_MOUSEMOVE:
      credits_.HoverOffOutside();
      return 0;
    case WM_CLOSE:
      // The system's close command ends a shown dialog, the answer left as it
      // was; a hidden prepared one stays for the next question.
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The colours of the text boxes; none before the load step made their brush.
HBRUSH FrmCH::TextBoxColours(HDC dc) const {
  if (!graphics_) return nullptr;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, kFormColour);
  return graphics_->textBoxBrush.get();
}

void FrmCH::DrawButton(const DRAWITEMSTRUCT& item) const {
  if (item.hwndItem == cmdOk_.Window()) cmdOk_.Draw(item);
  else if (item.hwndItem == cmdCancel_.Window()) cmdCancel_.Draw(item);
}

void FrmCH::OnButtonClicked(HWND button) {
  if (!button) return;
  if (button == cmdOk_.Window()) OnOk();
  else if (button == cmdCancel_.Window()) OnCancel();
}

// Focus returns to where it was when the dialog is activated again; true when
// it was put back here, and the system must not choose one.
bool FrmCH::OnActivate(HWND window, bool active) {
  if (!active) {
    const HWND focus = GetFocus();
    if (focus && IsChild(window, focus)) lastFocus_ = focus;
    return false;
  }
  if (!lastFocus_ || !IsChild(window, lastFocus_)) return false;
  SetFocus(lastFocus_);
  return true;
}

// A click on the title toggles the credits panel; one on the background hides it.
void FrmCH::OnPartClicked(Part part) {
  if (part == Part::Title) credits_.Toggle();
  else credits_.Hide();
}

// What the interceptor's logic asks of the dialog (core/dialog.h).

void DialogDeleter::operator()(FrmCH* dialog) const noexcept { delete dialog; }

void EnsureDialog(InterceptorState& state) {
  // Where nobody can see it, no dialog is made: the question is answered as
  // when no window can be made at all.
  if (!state.Dialog && UserCanSeeWindows()) state.Dialog = FrmCH::Create(state);
}

DialogPlacement PlaceDialog(const InterceptorState& state) {
  DialogPlacement placement = state.Placement;
  ReadWorkArea(placement);
  FrmCH* dialog = state.Dialog.get();
  const double scale = dialog ? dialog->DpiScale() : ScreenDpiScale(nullptr);
  const int width = dialog ? dialog->Width() : Scaled(kWidth, scale);
  const int height = dialog ? dialog->Height() : Scaled(kHeight, scale);
  placement = ComputeDialogPlacement(state.settings, placement, width, height);
  if (dialog) dialog->Move(placement.left, placement.top);
  return placement;
}

void FillDialog(InterceptorState& state, TextView action, TextView source, TextView destination) {
  if (!state.Dialog) return;
  state.Dialog->SetAction(action);
  state.Dialog->SetSource(source);
  state.Dialog->SetDestination(destination);
}

void ShowDebugLine(InterceptorState& state, TextView caption) {
  if (state.Dialog) state.Dialog->SetDebugLine(caption, true);
}

void ReleaseDialogUnlessServed(InterceptorState& state) {
  if (state.Dialog && !ThreadServesItsWindows()) state.Dialog.reset();
}

bool ShowDialogAndRelease(InterceptorState& state) {
  // Taken from the state while it is shown: a question that reaches this
  // thread from inside the modal loop then prepares a dialog of its own
  // instead of refilling and releasing this one.
  DialogOwner dialog = std::move(state.Dialog);
  return dialog && dialog->ShowModal();
}

}  // namespace ambrix::ui
