/*
 * Builds and runs the settings window, and holds the code that the instance with administrator
 * rights runs instead of it. Load reads the file, lays policy over it and keeps both the bytes and
 * the resulting form as the baseline. Save compares the controls with that baseline, rereads the
 * file and edits the changed keys into its present bytes. It writes them itself, or passes the
 * changes with a digest of those bytes to an elevated copy of the program, where ApplyElevated
 * checks them again. After a save, Load runs once more, so the baseline follows the file.
 */
#include "settings_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <optional>

#include "core/policy.h"
#include "in_effect.h"
#include "placement.h"
#include "settings_form.h"
#include "settings_texts.h"
#include "shell/copy_hooks.h"
#include "text/ansi_convert.h"
#include "text/environment.h"
#include "try_it.h"
#include "ui/window_class.h"
#include "win32_raii.h"

namespace settings {

namespace {

// ---------------------------------------------------------------------------
// The layout, in pixels at 96 DPI (client area), scaled by one function.

struct Box {
  // Width and height, not right and bottom edges; Place turns them into a rectangle.
  int left, top, width, height;
};
// The lowest box, the notice, ends at 536 + 42 = 578 and the right column at 364 + 384 = 748. A
// control placed beyond these figures needs the client area enlarged too.
constexpr int kClientWidth = 760, kClientHeight = 582;

using Id = ControlId;

// The kind decides more than the window class: Group gets the bold font in Create, Note the grey
// text in OnMessage, and RadioGroup is the radio button that opens a group which Radio then joins.
enum class Kind { Group, Note, Label, Check, Radio, RadioGroup, Edit, Button, DefaultButton, Status, Notice };

struct Control {
  Id id;
  Kind kind;
  // None for controls whose text is a value or a message set later, and for the x and y labels,
  // whose letters Create supplies without translation.
  std::optional<St> text;
  Box box;
};

// In tab order: the left column top to bottom, the right one, then the
// buttons at the bottom.
constexpr Control kControls[] = {
    {kAskGroup, Kind::Group, St::AskGroup, {12, 6, 340, 200}},
    {kAskNote, Kind::Note, St::AskNote, {24, 24, 318, 30}},
    {kMove, Kind::Check, St::Move, {24, 56, 150, 18}},
    {kCopy, Kind::Check, St::Copy, {180, 56, 160, 18}},
    {kDelete, Kind::Check, St::Delete, {24, 76, 150, 18}},
    {kRename, Kind::Check, St::Rename, {180, 76, 160, 18}},
    {kDoNotShow, Kind::Check, St::DoNotShow, {24, 100, 318, 18}},
    {kDoNotShowNote, Kind::Note, St::DoNotShowNote, {42, 118, 300, 30}},
    {kCancelOnly, Kind::Check, St::CancelOnly, {24, 152, 318, 18}},
    {kCancelOnlyNote, Kind::Note, St::CancelOnlyNote, {42, 170, 300, 30}},

    {kLogGroup, Kind::Group, St::LogGroup, {12, 214, 340, 266}},
    {kLogOn, Kind::Check, St::LogOn, {24, 232, 318, 18}},
    {kLogOnNote, Kind::Note, St::LogOnNote, {42, 250, 300, 30}},
    {kLogRefused, Kind::Check, St::LogRefused, {24, 284, 318, 18}},
    {kLogRefusedNote, Kind::Note, St::LogRefusedNote, {42, 302, 300, 30}},
    {kLogFolderLabel, Kind::Label, St::LogFolder, {24, 343, 100, 16}},
    {kLogFolder, Kind::Edit, std::nullopt, {126, 340, 216, 22}},
    {kLogSizeLabel, Kind::Label, St::LogSize, {24, 371, 100, 16}},
    {kLogSize, Kind::Edit, std::nullopt, {126, 368, 84, 22}},
    {kOpenLog, Kind::Button, St::OpenLog, {218, 367, 124, 24}},
    {kLogSizeNote, Kind::Note, St::LogSizeNote, {24, 396, 318, 30}},
    {kLogUtf8, Kind::Check, St::LogUtf8, {24, 430, 318, 18}},
    {kEventLog, Kind::Check, St::EventLog, {24, 454, 318, 18}},

    {kPositionGroup, Kind::Group, St::PositionGroup, {364, 6, 384, 126}},
    {kCentred, Kind::RadioGroup, St::Centred, {376, 24, 360, 18}},
    {kFixed, Kind::Radio, St::Fixed, {376, 46, 360, 18}},
    {kXLabel, Kind::Label, std::nullopt, {394, 71, 12, 16}},
    {kX, Kind::Edit, std::nullopt, {408, 68, 60, 22}},
    {kYLabel, Kind::Label, std::nullopt, {480, 71, 12, 16}},
    {kY, Kind::Edit, std::nullopt, {494, 68, 60, 22}},
    {kPositionNote, Kind::Note, St::PositionNote, {376, 94, 360, 30}},

    {kDebug, Kind::Check, St::Debug, {364, 140, 384, 18}},
    {kDebugNote, Kind::Note, St::DebugNote, {382, 158, 366, 30}},
    {kWebsiteLabel, Kind::Label, St::Website, {364, 199, 72, 16}},
    {kWebsite, Kind::Edit, std::nullopt, {438, 196, 310, 22}},
    {kWebsiteNote, Kind::Note, St::WebsiteNote, {364, 222, 384, 30}},
    {kProtectLabel, Kind::Label, St::Protect, {364, 260, 384, 16}},
    {kProtect, Kind::Edit, std::nullopt, {364, 278, 384, 22}},
    {kProtectNote, Kind::Note, St::ProtectNote, {364, 304, 384, 60}},

    {kEffectGroup, Kind::Group, St::EffectGroup, {364, 372, 384, 156}},
    {kEffect, Kind::Status, std::nullopt, {376, 390, 360, 36}},
    {kRestartNote, Kind::Note, St::RestartNote, {376, 430, 360, 30}},
    {kRestart, Kind::Button, St::RestartExplorer, {376, 462, 134, 26}},
    {kTryIt, Kind::Button, St::TryIt, {518, 462, 134, 26}},
    {kTryItNote, Kind::Note, St::TryItNote, {376, 492, 360, 30}},

    {kNotice, Kind::Notice, std::nullopt, {12, 536, 544, 42}},
    {kSave, Kind::DefaultButton, St::Save, {568, 546, 86, 28}},
    {kClose, Kind::Button, St::Close, {662, 546, 86, 28}},
};

// The controls that edit a setting, disabled in a view that cannot save.
constexpr Id kEditing[] = {kMove,       kCopy,      kDelete,  kRename,  kDoNotShow, kCancelOnly, kLogOn,
                           kLogRefused, kLogFolder, kLogSize, kLogUtf8, kEventLog,  kCentred,    kFixed,
                           kX,          kY,         kDebug,   kWebsite, kProtect};

// What a setting enforced by policy locks: its controls, and the caption
// that names it (none: the key names it).
struct Lock {
  // Compared with the keys that ApplyPolicyKey reports as enforced.
  const wchar_t* key;
  std::vector<Id> controls;
  std::optional<St> caption;
};
// One setting may lock several controls. The log file's path covers both the tick and the folder,
// and a policy on either coordinate also locks the choice between centred and fixed, so that
// choice appears under fpx and fpy alike.
const Lock kLocks[] = {
    {L"intercept", {kMove, kCopy, kDelete, kRename}, St::AskGroup},
    {L"donotshow", {kDoNotShow}, St::DoNotShow},
    {L"cancelonly", {kCancelOnly}, St::CancelOnly},
    {L"logfile", {kLogOn, kLogFolder}, St::LogOn},
    {L"maxlogfilesize", {kLogSize}, St::LogSize},
    {L"logrefused", {kLogRefused}, St::LogRefused},
    {L"fpx", {kCentred, kFixed, kX}, St::PositionGroup},
    {L"fpy", {kCentred, kFixed, kY}, St::PositionGroup},
    {L"debug", {kDebug}, St::Debug},
    {L"website", {kWebsite}, St::Website},
    {L"logencoding", {kLogUtf8}, St::LogUtf8},
    {L"eventlog", {kEventLog}, St::EventLog},
    {L"protect", {kProtect}, St::Protect},
};

int Scale(int figure, double scale) { return ambrix::Scaled(figure, scale); }

// Position and size are scaled separately and then added, so controls of equal size in the table
// stay equal on screen wherever they stand. At a scale of 1.5 the box {24, 56, 150, 18} becomes
// left 36, top 84, right 36 + 225 = 261, bottom 84 + 27 = 111.
RECT Place(const Box& b, double scale) {
  const int x = Scale(b.left, scale), y = Scale(b.top, scale);
  return RECT{x, y, x + Scale(b.width, scale), y + Scale(b.height, scale)};
}

// WS_GROUP and WS_TABSTOP here determine how IsDialogMessageW moves the focus: Tab stops at the
// controls with WS_TABSTOP, and the arrow keys stay within a group.
std::pair<const wchar_t*, DWORD> ClassAndStyle(Kind kind) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case Kind::Group:
      return {WC_BUTTONW, kChild | BS_GROUPBOX};
    case Kind::Note:
      // Without SS_NOPREFIX an "&" in a note would be swallowed and underline the next letter.
      return {WC_STATICW, kChild | SS_LEFT | SS_NOPREFIX};
    case Kind::Label:
      // The prefix is left active here: the "&" in a label gives the access key that leads to the
      // field created after it.
      return {WC_STATICW, kChild | SS_LEFT};
    case Kind::Check:
      return {WC_BUTTONW, kChild | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX};
    case Kind::RadioGroup:
      return {WC_BUTTONW, kChild | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON};
    case Kind::Radio:
      // No WS_GROUP: this button must share the group of the RadioGroup before it, or ticking one
      // would not untick the other. The group ends at the next control with WS_GROUP, which is the
      // x field.
      return {WC_BUTTONW, kChild | BS_AUTORADIOBUTTON};
    case Kind::Edit:
      return {WC_EDITW, kChild | WS_TABSTOP | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL};
    case Kind::Button:
      return {WC_BUTTONW, kChild | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON};
    case Kind::DefaultButton:
      return {WC_BUTTONW, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON};
    case Kind::Status:
      // A read-only edit field instead of a static text, so that a long status can be scrolled,
      // selected and copied.
      return {WC_EDITW,
              kChild | WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL};
    case Kind::Notice:
      // Notices can hold paths, and a folder name may contain an "&" that has to be shown.
      return {WC_STATICW, kChild | SS_LEFT | SS_NOPREFIX};
  }
  return {WC_STATICW, kChild};
}

// ---------------------------------------------------------------------------
// Texts and values.

bool FitsCodePageOfSystem(TextView text) {
  // Converts there and back: a character that the code page lacks does not return as itself, so
  // the texts differ and the value is refused before it could be written altered.
  return text::ToWide(text::FromWide(text, text::CodePage::Ansi), text::CodePage::Ansi) == text;
}

Text ToText(const std::string& bytes) { return text::ToWide(bytes, text::CodePage::Ansi); }

// The variables of a folder to guard, expanded as this window's user sees
// them; a variable that is not set stays as it is.
Text ExpandInOwnEnvironment(TextView entry, void*) { return text::ExpandEnvironment(entry); }

// A control's caption as a name in a sentence: without its access key's "&"
// and a closing ":".
Text Caption(const Text& text) {
  // "Log &folder:" becomes "Log folder", which can then stand in the list of settings held by
  // policy.
  Text out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An "&" followed by another "&" is kept and the second one is dropped, so "A && B" comes out
    // as "A & B". An "&" at the very end marks no letter and stays.
    if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] != L'&') continue;
    out += text[i];
  }
  while (!out.empty() && (out.back() == L':' || out.back() == L' ')) out.pop_back();
  return out;
}

// A file that cannot be read counts as empty, which for LoadTexts means that the English texts
// stay.
std::string FileBytes(const std::wstring& path) {
  const FileRead read = ReadSettingsFile(path);
  return read.ok() ? read.bytes : std::string();
}

// The window's texts from the language file of the system's language beside
// the interceptor, else the English one, else the texts built in.
Texts LoadTexts(const std::wstring& appFolder) {
  // Already holds the English texts; the file read below only replaces some of them.
  Texts texts;
  wchar_t language[128] = {};
  GetLocaleInfoW(GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE, language, 128);
  // The file is named after the language in English, such as German.txt. If the name cannot be
  // had, the buffer stays empty, and unless a file called just ".txt" exists the English file is
  // taken.
  std::wstring path = appFolder + L"Translations\\" + language + L".txt";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) path = appFolder + L"Translations\\English.txt";
  const std::string bytes = FileBytes(path);
  ambrix::LineSplitter splitter;
  auto onLine = [&](const std::string& line) {
    if (line.empty() || line.front() == ';') return;
    if (auto kv = ambrix::SplitSettingLine(ToText(line))) texts.Take(kv->first, kv->second);
  };
  splitter.Feed(bytes.data(), bytes.size(), onLine);
  splitter.Finish(onLine);
  return texts;
}

// The file's bytes with the changes made, each value in the ANSI code page;
// nothing when the editor refuses one (the file is then left as it is).
std::optional<std::string> Edited(const std::string& bytes, const std::vector<Change>& changes) {
  // All changes or none: the editor works on its own text, and a refusal part way returns nothing,
  // so a half-edited file cannot reach the writing step.
  ambrix::SettingsFileEditor editor(bytes);
  for (const auto& [key, value] : changes) {
    if (!editor.Set(key, text::FromWide(value, text::CodePage::Ansi))) return std::nullopt;
  }
  return editor.Bytes();
}

// ---------------------------------------------------------------------------
// The system's side of the seams.

// Starts this program again with administrator rights and waits for it:
// ERROR_SUCCESS with its exit code, ERROR_CANCELLED when the user declined,
// or why it could not start.
DWORD RunElevated(const Seams& seams, const std::wstring& program, const std::wstring& parameters, HWND owner,
                  DWORD* exitCode) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process handle is needed for the wait and the exit code. Errors are to come back as codes,
  // which the window shows in its notice, instead of as message boxes of the shell.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = owner;
  // The verb that makes Windows ask the user for administrator rights.
  info.lpVerb = L"runas";
  info.lpFile = program.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  if (!(seams.shellExecute ? seams.shellExecute(info) : ShellExecuteExW(&info))) {
    const DWORD error = GetLastError();
    // A failure without an error code must not be returned as 0, because the caller would take it
    // for success and go on to the exit code.
    return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
  }
  // Takes ownership, so the handle is closed on each return below. The wait may go on using
  // info.hProcess, as it is the same handle.
  raii::unique_handle process(info.hProcess);
  // The shell can report success without having started a new process; then there is nothing to
  // wait for and no exit code.
  if (!process) return ERROR_INVALID_HANDLE;
  // The window keeps painting while the other instance works.
  for (;;) {
    // WAIT_OBJECT_0 means that the process ended and WAIT_OBJECT_0 + 1 that messages are waiting.
    // Anything else is a failed wait.
    const DWORD wait = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, INFINITE, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) break;
    if (wait != WAIT_OBJECT_0 + 1) return GetLastError();
    MSG msg;
    // Empties the whole queue before waiting again: the wait wakes for newly arrived input, not
    // for messages that were already noticed and left lying.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Taking WM_QUIT from the queue consumes it, so it is posted again for the main loop in
        // Run. The break leaves just the inner loop: the outcome of the other instance is still
        // awaited.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (!GetExitCodeProcess(process.get(), exitCode)) return GetLastError();
  return ERROR_SUCCESS;
}

void OpenBySystem(const std::wstring& path) {
  ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// ---------------------------------------------------------------------------

class SettingsWindow : public ambrix::ui::WindowOwner {
public:
  // The texts are loaded before the window exists, because Create needs them for the title and the
  // captions.
  explicit SettingsWindow(const Options& options) : options_(options), texts_(LoadTexts(options.appFolder)) {}
  bool Create(int show);
  void Run();

private:
  // The shared window procedure calls private members of this class, hence the friend declaration.
  friend LRESULT CALLBACK ambrix::ui::OwnedWindowProc<SettingsWindow>(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc) const;

  HWND Item(Id id) const { return GetDlgItem(Window(), id); }
  bool Checked(Id id) const { return IsDlgButtonChecked(Window(), id) == BST_CHECKED; }
  void Check(Id id, bool on) { CheckDlgButton(Window(), id, on ? BST_CHECKED : BST_UNCHECKED); }
  Text TextOf(Id id) const;
  void SetTextOf(Id id, const Text& text) { SetDlgItemTextW(Window(), id, text.c_str()); }

  void Load();
  void ShowForm(const Form& f);
  Form CurrentForm() const;
  void UpdateEnabled();
  void Notice(const Text& text) { SetTextOf(kNotice, text); }
  int Ask(const Text& text, UINT buttons) const;
  void RefuseAt(const Problem& p);
  void ShowInEffect();

  void OnCommand(int id, int code);
  void OnSave();
  bool SaveAsAdministrator(const std::string& base, const std::vector<Change>& changes);
  void OnRestartExplorer();
  void OnTryIt();
  void OnOpenLog();

  // A probe supplied in the seams replaces the real one. The reason for a refusal goes to error,
  // which Load puts into its notice.
  WriteAccess Probe(DWORD* error) const {
    return options_.seams.probe ? options_.seams.probe(options_.settingsPath, error)
                                : ProbeWriteAccess(options_.settingsPath, error);
  }

  // A reference, not a copy: the options must outlive the window. RunSettingsWindow keeps to this,
  // as its caller holds them for the length of the call.
  const Options& options_;
  Texts texts_;
  double scale_ = 1.0;
  // WM_SETFONT does not hand a font over to the control, so the window has to keep both fonts
  // while its controls draw with them.
  raii::unique_hfont font_;
  raii::unique_hfont boldFont_;
  // The file as this window read it, and its fields then.
  std::string readBytes_;
  // The baseline for Save, with the values of policy already in it. It also carries the log's file
  // name, for which there is no control.
  Form readForm_;
  bool editable_ = false;   // the file is one this window can save (perhaps with rights)
  std::vector<Id> locked_;  // the controls of settings that policy enforces
  // What Load found, used for the notice and the shield. OnSave probes again, since the access may
  // have changed in the meantime.
  WriteAccess access_ = WriteAccess::Writable;
  // Ends the loop in Run after the window was closed, without waiting for another message.
  bool closing_ = false;
};

// The order matters: the scale comes first because it sizes the window and fonts, the controls
// must exist before Load fills them, and the window is shown last, with its values in place. On
// false, RunSettingsWindow gives up with exit code 1.
bool SettingsWindow::Create(int show) {
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = &ambrix::ui::OwnedWindowProc<SettingsWindow>;
  c.hInstance = GetModuleHandleW(nullptr);
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  c.lpszClassName = kWindowClass;
  // A class that is registered already will do, so a second window in the same process is no
  // error.
  if (!RegisterClassExW(&c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // The scale of the screen this process sees (it is DPI aware: its manifest).
  {
    raii::unique_window_dc screen(nullptr);
    // 96 dots per inch give 1.0 and 144 give 1.5. Without a screen context the layout is used
    // unscaled.
    scale_ = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) / 96.0 : 1.0;
  }
  // No WS_CLIPCHILDREN: the group boxes are drawn over the window's own
  // background, which must be painted beneath them.
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // Starts as the client area and is then grown by the title bar and borders, so the controls get
  // the full scaled 760 by 582. Its left and top turn negative, which is why the size is taken as
  // a difference.
  RECT frame{0, 0, Scale(kClientWidth, scale_), Scale(kClientHeight, scale_)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A window larger than the work area would get a negative offset; 0 keeps its title bar within
  // reach.
  const int x = work.left + std::max<int>(0, ambrix::CentreOffset(work.right - work.left, w));
  const int y = work.top + std::max<int>(0, ambrix::CentreOffset(work.bottom - work.top, h));
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, texts_[St::WindowTitle].c_str(), kStyle, x, y, w,
                                h, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window) return false;

  // The system's message font, at this screen's size.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW face{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) face = metrics.lfMessageFont;
  else wcscpy(face.lfFaceName, L"MS Shell Dlg 2");
  // A size of 9 points whatever the system's own, to suit the fixed boxes: 9 * 96 / 72 = 12 pixels
  // at scale 1.0, and 18 at 1.5. The negative sign asks for the height of the characters rather
  // than of the line.
  face.lfHeight = -MulDiv(9, Scale(96, scale_), 72);
  face.lfWidth = 0;
  face.lfWeight = FW_NORMAL;
  font_.reset(CreateFontIndirectW(&face));
  face.lfWeight = FW_BOLD;
  boldFont_.reset(CreateFontIndirectW(&face));

  // The order of creation becomes the tab order and decides which field a label's access key
  // reaches, so the table's order counts, not just its positions.
  for (const Control& control : kControls) {
    const auto [cls, style] = ClassAndStyle(control.kind);
    const RECT r = Place(control.box, scale_);
    const Text caption = control.text            ? texts_[*control.text]
                         : control.id == kXLabel ? Text(L"x")
                         : control.id == kYLabel ? Text(L"y")
                                                 : Text();
    HWND item = CreateWindowExW(0, cls, caption.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!item) return false;
    SendMessageW(item, WM_SETFONT,
                 reinterpret_cast<WPARAM>(control.kind == Kind::Group ? boldFont_.get() : font_.get()), FALSE);
  }
  // Ten digits hold the largest size, 2147483647, and five the largest position, 32767. These
  // limits apply to typing; a longer value from the file is still shown whole, and saving is where
  // values are checked.
  SendMessageW(Item(kLogSize), EM_SETLIMITTEXT, 10, 0);
  SendMessageW(Item(kX), EM_SETLIMITTEXT, 5, 0);
  SendMessageW(Item(kY), EM_SETLIMITTEXT, 5, 0);
  SendMessageW(Item(kWebsite), EM_SETLIMITTEXT, 2000, 0);
  SendMessageW(Item(kProtect), EM_SETLIMITTEXT, 4096, 0);
  Load();
  ShowInEffect();
  ShowWindow(window, show);
  UpdateWindow(window);
  SetFocus(Item(kMove));
  return true;
}

// Runs until the window is gone. IsDialogMessageW gives this ordinary window the keyboard handling
// of a dialog, and a message it has handled must not be dispatched a second time.
void SettingsWindow::Run() {
  MSG msg;
  while (Window() && !closing_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 an error; dispatching after either would use a message that is not
    // valid.
    if (got == 0 || got == -1) break;
    // Tab, the arrow keys, the access keys, Enter (Save) and Escape (Close).
    if (!Window() || !IsDialogMessageW(Window(), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

Text SettingsWindow::TextOf(Id id) const {
  const HWND item = Item(id);
  const int n = GetWindowTextLengthW(item);
  // One place more than the text for the closing zero that GetWindowTextW writes: "1024" needs 5.
  // The resize then cuts back to the characters received, since the reported length may be larger
  // than the text.
  Text text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(item, &text[0], n + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return text;
}

// Brings the whole window in line with the file: at the start, after a save, and when Save finds
// that the file can no longer be read. It replaces the controls' values and the notice, so a
// message meant to last must be set after it.
void SettingsWindow::Load() {
  const FileRead read = ReadSettingsFile(options_.settingsPath);
  const std::wstring& path = options_.settingsPath;
  editable_ = read.ok();
  // A refused file leaves no bytes, so the fields show the defaults while editing is disabled.
  readBytes_ = read.ok() ? read.bytes : std::string();
  // What is in effect: the file's settings, and over them those that policy
  // enforces, whose controls are locked.
  ambrix::Settings settings = ReadSettings(readBytes_, ToText);
  // The policy is applied before the form is made. Enforced values are thus in the baseline as
  // well as in the controls, and Save does not mistake them for edits.
  const std::vector<TextView> enforced = ambrix::ApplyPolicyKey(
      settings, options_.policyKey.empty() ? Text(ambrix::kPolicyKey) : Text(options_.policyKey));
  readForm_ = FormOf(settings, options_.appFolder);
  ShowForm(readForm_);
  locked_.clear();
  Text lockedNames;
  for (const TextView key : enforced) {
    // A key without an entry in kLocks is listed under its own name and locks no control.
    Text name(key);
    for (const Lock& lock : kLocks) {
      if (key != lock.key) continue;
      locked_.insert(locked_.end(), lock.controls.begin(), lock.controls.end());
      if (lock.caption) name = Caption(texts_[*lock.caption]);
    }
    if (lockedNames.find(name) != Text::npos) continue;  // fpx and fpy: one position
    lockedNames += (lockedNames.empty() ? L"" : L", ") + name;
  }
  Text notice;
  if (read.error != ERROR_SUCCESS) notice = texts_.With(St::Unreadable, path + L" (" + ErrorText(read.error) + L")");
  else if (read.problem == ambrix::SettingsFileProblem::TooLarge) notice = texts_.With(St::TooLarge, path);
  else if (read.problem == ambrix::SettingsFileProblem::Utf16) notice = texts_.With(St::Utf16, path);
  else if (read.problem == ambrix::SettingsFileProblem::Binary) notice = texts_.With(St::Binary, path);
  if (editable_) {
    DWORD error = ERROR_SUCCESS;
    access_ = Probe(&error);
    // Administrator rights would not lift the read-only attribute, so that case ends editing
    // outright. Lacking rights end it only where asking for them is no use; otherwise the window
    // stays editable and announces the question.
    if (access_ == WriteAccess::ReadOnlyAttribute) {
      editable_ = false;
      notice = texts_.With(St::ReadOnlyFile, path);
    } else if (access_ == WriteAccess::NeedsRights && !options_.elevatable) {
      editable_ = false;
      notice = texts_.With(St::NotElevatable, path + L" (" + ErrorText(error) + L")");
    } else if (access_ == WriteAccess::NeedsRights) {
      notice = texts_[St::NeedsRights];
    }
  }
  if (!lockedNames.empty()) notice += (notice.empty() ? L"" : L" ") + texts_.With(St::SetByPolicy, lockedNames);
  // Folders to guard that the interceptor would pass over, whether the file
  // or the policy holds them.
  Text ignored;
  for (const Text& entry : ambrix::IgnoredFolderEntries(settings.protect, &ExpandInOwnEnvironment, nullptr))
    ignored += (ignored.empty() ? L"" : L"; ") + entry;
  if (!ignored.empty()) notice += (notice.empty() ? L"" : L" ") + texts_.With(St::ProtectIgnored, ignored);
  // Save asks for rights: the shield on its button says so.
  SendMessageW(Item(kSave), BCM_SETSHIELD, 0, editable_ && access_ == WriteAccess::NeedsRights);
  Notice(notice);
  // Comes last because it reads the ticks from the controls as well as editable_ and locked_, all
  // of which were set above.
  UpdateEnabled();
}

void SettingsWindow::ShowForm(const Form& f) {
  // Both radio buttons are set, since CheckDlgButton changes one button and leaves the other of
  // the group alone. It sends no click either, so the caller has to run UpdateEnabled itself.
  const std::pair<Id, bool> checks[] = {{kMove, f.move},
                                        {kCopy, f.copy},
                                        {kDelete, f.remove},
                                        {kRename, f.rename},
                                        {kDoNotShow, f.donotshow},
                                        {kCancelOnly, f.cancelonly},
                                        {kLogOn, f.logOn},
                                        {kLogRefused, f.logrefused},
                                        {kLogUtf8, f.logUtf8},
                                        {kEventLog, f.eventlog},
                                        {kCentred, !f.fixedPosition},
                                        {kFixed, f.fixedPosition},
                                        {kDebug, f.debug}};
  for (const auto& [id, on] : checks) Check(id, on);
  const std::pair<Id, const Text*> texts[] = {
      {kLogFolder, &f.logFolder}, {kLogSize, &f.maxLogSize}, {kX, &f.x}, {kY, &f.y},
      {kWebsite, &f.website},     {kProtect, &f.protect}};
  for (const auto& [id, text] : texts) SetTextOf(id, *text);
}

Form SettingsWindow::CurrentForm() const {
  // Starting from the baseline carries over the log's file name, which no control shows. Starting
  // from an empty form would make it look deleted.
  Form f = readForm_;
  f.move = Checked(kMove);
  f.copy = Checked(kCopy);
  f.remove = Checked(kDelete);
  f.rename = Checked(kRename);
  f.donotshow = Checked(kDoNotShow);
  f.cancelonly = Checked(kCancelOnly);
  f.logOn = Checked(kLogOn);
  f.logrefused = Checked(kLogRefused);
  f.logUtf8 = Checked(kLogUtf8);
  f.eventlog = Checked(kEventLog);
  f.logFolder = TextOf(kLogFolder);
  f.maxLogSize = TextOf(kLogSize);
  f.fixedPosition = Checked(kFixed);
  f.x = TextOf(kX);
  f.y = TextOf(kY);
  f.debug = Checked(kDebug);
  f.website = TextOf(kWebsite);
  f.protect = TextOf(kProtect);
  return f;
}

// Works in layers, and a later one overrides the earlier: first whether the file can be saved,
// then what depends on a tick, then the locks of policy. A disabled control keeps its value, so
// unticking the log and ticking it again loses no folder.
void SettingsWindow::UpdateEnabled() {
  for (Id id : kEditing) EnableWindow(Item(id), editable_);
  if (editable_) {
    const bool log = Checked(kLogOn);
    for (Id id : {kLogFolder, kLogSize, kLogUtf8}) EnableWindow(Item(id), log);
    // Refusals go to the events too.
    EnableWindow(Item(kLogRefused), log || Checked(kEventLog));
    for (Id id : {kX, kY}) EnableWindow(Item(id), Checked(kFixed));
  }
  // Must stay behind the rules above, which would otherwise enable an enforced field again.
  for (Id id : locked_) EnableWindow(Item(id), FALSE);
  EnableWindow(Item(kSave), editable_);
}

int SettingsWindow::Ask(const Text& text, UINT buttons) const {
  return MessageBoxW(Window(), text.c_str(), texts_[St::WindowTitle].c_str(), buttons);
}

// A value that cannot be saved: said at its field, which gets the focus.
void SettingsWindow::RefuseAt(const Problem& p) {
  const std::pair<Field, Id> fields[] = {
      {Field::LogFolder, kLogFolder}, {Field::MaxLogSize, kLogSize}, {Field::X, kX}, {Field::Y, kY},
      {Field::Website, kWebsite},     {Field::Protect, kProtect}};
  // For a guarded folder the detail names the entry at fault; the texts without a placeholder
  // ignore it.
  const Text why = texts_.With(p.text, p.detail);
  Ask(why, MB_OK | MB_ICONWARNING);
  for (const auto& [field, id] : fields) {
    // A problem with no field of its own matches nothing here, and the focus stays where it was.
    if (field != p.field) continue;
    SetFocus(Item(id));
    SendMessageW(Item(id), EM_SETSEL, 0, -1);
  }
  // Repeats the reason in the window, where it can still be read once the message box is closed.
  Notice(texts_.With(St::NotSaved, why));
}

void SettingsWindow::ShowInEffect() {
  Text lines = DescribeViews(ReadRegisteredViews(), texts_[St::Registered], texts_[St::NotRegistered]);
  // The status control is a multi-line edit field, which breaks lines at "\r\n" and not at a bare
  // "\n".
  if (shell::ReadCopyHooks(shell::kFolderCopyHooks).empty()) lines += L"\r\n" + texts_[St::NoHandlers];
  SetTextOf(kEffect, lines);
}

// Steps from cheap to final: check the fields, stop if nothing differs, look at the file again,
// ask if it changed, and only then write. Each early return comes before the file is touched.
void SettingsWindow::OnSave() {
  if (!editable_) return;
  const Outcome outcome =
      ChangesBetween(readForm_, CurrentForm(), &FitsCodePageOfSystem, &ExpandInOwnEnvironment, nullptr);
  if (outcome.problem) {
    RefuseAt(*outcome.problem);
    return;
  }
  if (outcome.changes.empty()) {
    Notice(texts_[St::NothingChanged]);
    return;
  }
  // The file as it is now: someone else may have changed it meanwhile.
  const FileRead now = ReadSettingsFile(options_.settingsPath);
  // The file has become unreadable or unfit since it was read; Load finds the same and says why.
  if (!now.ok()) {
    Load();
    return;
  }
  // Compares the bytes themselves, not a time stamp. No is the default button, so a hasty Enter
  // does not overwrite.
  if (now.bytes != readBytes_ &&
      Ask(texts_[St::ChangedOnDisk], MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    Notice(texts_.With(St::NotSaved, texts_[St::ChangedOnDisk]));
    return;
  }
  DWORD error = ERROR_SUCCESS;
  if (Probe(&error) == WriteAccess::NeedsRights && options_.elevatable) {
    // Passes on the bytes just read, not those from the start: the digest must match the file that
    // the user has agreed to change.
    if (!SaveAsAdministrator(now.bytes, outcome.changes)) return;
  } else {
    // The changed keys go into the present bytes, so what another program altered elsewhere in the
    // file is kept.
    const auto edited = Edited(now.bytes, outcome.changes);
    error = edited ? WriteSettingsFile(options_.settingsPath, *edited) : ERROR_INVALID_DATA;
    if (error != ERROR_SUCCESS) {
      Notice(texts_.With(St::NotSaved, ErrorText(error)));
      return;
    }
  }
  // Load makes the saved values the new baseline, and a second Save then finds nothing changed.
  // The message follows it because Load sets a notice of its own.
  Load();
  Notice(texts_[St::Saved]);
}

bool SettingsWindow::SaveAsAdministrator(const std::string& base, const std::vector<Change>& changes) {
  // The arguments need no quoting: the digest is hex digits and each value travels as hex, so a
  // value of 1 is sent as 31 and a space inside a path as 20.
  std::wstring parameters = L"--apply " + Digest(base);
  for (const Text& arg : EncodeChanges(changes)) parameters += L" " + arg;
  DWORD exitCode = 1;
  const DWORD rc = RunElevated(options_.seams, options_.program, parameters, Window(), &exitCode);
  // Declining is the user's choice and gets its own wording instead of an error text.
  if (rc == ERROR_CANCELLED) {
    Notice(texts_[St::RightsDeclined]);
    return false;
  }
  if (rc != ERROR_SUCCESS) {
    Notice(texts_.With(St::NotSaved, ErrorText(rc)));
    return false;
  }
  // The other instance has no window and answers by exit code alone. A changed file here means
  // that it changed after this window's last reading; codes without a text of their own are shown
  // as a number.
  if (exitCode != kApplied) {
    const Text why = exitCode == kApplyFileChanged   ? texts_[St::ChangedOnDisk]
                     : exitCode == kApplyWriteFailed ? ErrorText(ERROR_ACCESS_DENIED)
                                                     : L"exit code " + std::to_wstring(exitCode);
    Notice(texts_.With(St::NotSaved, why));
    return false;
  }
  return true;
}

void SettingsWindow::OnRestartExplorer() {
  if (Ask(texts_[St::RestartAsk], MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  const DWORD rc = options_.seams.restartExplorer ? options_.seams.restartExplorer() : RestartExplorer();
  Notice(rc == ERROR_SUCCESS ? texts_[St::RestartDone] : texts_.With(St::RestartFailed, ErrorText(rc)));
}

void SettingsWindow::OnTryIt() {
  // Disabled during the trial, so that a click handled meanwhile cannot start a second one on top
  // of it.
  EnableWindow(Item(kTryIt), FALSE);
  const TryResult result = TryMovingASample(Window());
  EnableWindow(Item(kTryIt), TRUE);
  switch (result.kind) {
    case TryResult::Allowed:
      Notice(texts_[St::TryAllowed]);
      break;
    case TryResult::Refused:
      Notice(texts_[St::TryRefused]);
      break;
    case TryResult::NoHook:
      Notice(texts_[St::TryNoHook]);
      break;
    case TryResult::NoSample:
      Notice(texts_.With(St::TryFailed, ErrorText(result.error)));
      break;
  }
}

// The log as saved: its file, or its folder while it has no file yet.
void SettingsWindow::OnOpenLog() {
  // Goes by the settings as last read, not by the controls: a folder typed but not yet saved is
  // not where the log is.
  if (!readForm_.logOn) {
    Notice(texts_[St::LogIsOff]);
    return;
  }
  // With the folder C:\Logs and the name Ambrix this gives C:\Logs\Ambrix.txt; the backslash is
  // added only where the folder does not end in one. The folder must not be empty here, as back()
  // reads its last character.
  const std::wstring file =
      readForm_.logFolder + (readForm_.logFolder.back() == L'\\' ? L"" : L"\\") + readForm_.logName + L".txt";
  const std::wstring target =
      GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES ? file : readForm_.logFolder;
  if (options_.seams.open) options_.seams.open(target);
  else OpenBySystem(target);
}

void SettingsWindow::OnCommand(int id, int code) {
  // Edit fields report typing and focus changes through the same message with other codes; these
  // are passed over, so fields are not checked before Save.
  if (code != BN_CLICKED) return;
  switch (id) {
    case kSave:
      OnSave();
      break;
    case kClose:
      // Set before the window is destroyed, so that Run leaves its loop as soon as this message
      // has been dealt with.
      closing_ = true;
      DestroyOwnWindow();
      break;
    // These four decide which other controls make sense. Being automatic buttons, they have
    // changed their state before the click is reported, so UpdateEnabled sees the new one.
    case kLogOn:
    case kEventLog:
    case kCentred:
    case kFixed:
      UpdateEnabled();
      break;
    case kRestart:
      OnRestartExplorer();
      break;
    case kTryIt:
      OnTryIt();
      break;
    case kOpenLog:
      OnOpenLog();
      break;
    default:
      break;
  }
}

void SettingsWindow::Paint(HDC dc) const {
  RECT client;
  GetClientRect(Window(), &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT SettingsWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      closing_ = true;
      DestroyOwnWindow();
      return 0;
    case WM_NEXTDLGCTL: {
      // IsDialogMessage moves the focus past a label whose access key was
      // pressed with this message, which only a dialog's own procedure
      // answers: the field after the label gets it, its text selected.
      const HWND target =
          LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(window, GetFocus(), wParam != 0);
      if (!target) return 0;
      SetFocus(target);
      // Only edit fields report this flag; a button would not understand the selection message.
      if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
      return 0;
    }
    // Read-only and disabled edit fields ask for their colours here as well as the static texts,
    // so a disabled field takes on the window's background.
    case WM_CTLCOLORSTATIC: {
      // The notes in the system's grey text, the notice in the window text.
      const HDC dc = reinterpret_cast<HDC>(wParam);
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      if (id != kEffect) {
        for (const Control& c : kControls)
          if (c.id == id && c.kind == Kind::Note) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        // A system brush, which belongs to Windows and must not be deleted by the window.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Returns 1 when the window could not be made and 0 once it was closed, whether or not something
// was saved.
int RunSettingsWindow(const Options& options, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  SettingsWindow window(options);
  if (!window.Create(show)) return 1;
  window.Run();
  return 0;
}

// Runs without a window and reports through its exit code, which SaveAsAdministrator reads. The
// path comes from the caller and not from the arguments, and each check returns before the file is
// written.
int ApplyElevated(const std::wstring& settingsPath, const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) return kApplyBadArguments;
  const std::wstring digest = arguments.front();
  // The arguments arrive on a command line that could have been typed by hand, so keys and values
  // pass through the same rule as the window's fields again.
  const auto changes =
      DecodeChanges(std::vector<Text>(arguments.begin() + 1, arguments.end()), &FitsCodePageOfSystem);
  if (!changes || changes->empty()) return kApplyBadArguments;
  const FileRead read = ReadSettingsFile(settingsPath);
  if (!read.ok()) return kApplyFileRefused;
  // The digest ties the changes to the bytes that the window had read. If the file was altered
  // while the user was being asked for rights, it is left as it is and the window reports that.
  if (Digest(read.bytes) != digest) return kApplyFileChanged;
  const auto edited = Edited(read.bytes, *changes);
  if (!edited) return kApplyBadArguments;
  return WriteSettingsFile(settingsPath, *edited) == ERROR_SUCCESS ? kApplied : kApplyWriteFailed;
}

}  // namespace settings
