#include "fake_windows.h"

namespace ts {

const wchar_t kOperationStatusClass[] = L"OperationStatusWindow";
const wchar_t kDialogClass[] = L"#32770";
const wchar_t kFolderWindowClass[] = L"CabinetWClass";
const wchar_t kOtherProgramClass[] = L"AmbrixTestOtherProgram";

namespace {

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // only the owner ends a stand-in
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterStandInClass(const std::wstring& name) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = StandInProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name.c_str();
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  RegisterClassW(&wc);  // a second registration fails harmlessly
}

// The procedure of the system's dialog class, which every window of the class
// shares; the stand-in dialogs are subclassed to refuse the close command too
// (a dialog without a dialog procedure would only post itself IDCANCEL).
WNDPROC DialogClassProc() {
  static const WNDPROC proc = [] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    return GetClassInfoExW(nullptr, WC_DIALOG, &wc) ? wc.lpfnWndProc : nullptr;
  }();
  return proc;
}

LRESULT CALLBACK DialogStandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;
  return CallWindowProcW(DialogClassProc(), window, message, wParam, lParam);
}

void ServePendingMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

HWND TopLevel(const FakeWindowLayout& layout, int offset) {
  const bool dialog = layout.className == kDialogClass;
  if (!dialog) RegisterStandInClass(layout.className);
  if (dialog && !DialogClassProc()) return nullptr;
  HWND w = CreateWindowExW(layout.topmost ? WS_EX_TOPMOST : 0, dialog ? WC_DIALOG : layout.className.c_str(),
                           layout.title.c_str(), WS_OVERLAPPEDWINDOW, 40 + offset, 40 + offset, 400, 160, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (w && dialog) SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogStandInProc));
  return w;
}

HWND Child(HWND parent, const wchar_t* cls, const std::wstring& text, int top) {
  return CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE, 10, top, 300, 20, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

std::vector<raii::unique_hwnd> CreateFakeWindows(const std::vector<FakeWindowLayout>& layouts) {
  std::vector<raii::unique_hwnd> windows;
  int offset = 0;
  for (const auto& layout : layouts) {
    raii::unique_hwnd w(TopLevel(layout, offset));
    offset += 30;
    if (w && !layout.childText.empty()) Child(w.get(), L"Static", layout.childText, 10);
    if (w && !layout.grandchildText.empty()) {
      HWND panel = Child(w.get(), L"Static", L"", 40);
      if (panel) Child(panel, L"Static", layout.grandchildText, 0);
    }
    if (w && layout.visible) ShowWindow(w.get(), SW_SHOWNOACTIVATE);
    windows.push_back(std::move(w));
  }
  // Under Wine, serving the first messages of a new shown topmost window
  // brings it to the top of its band once more, so that two new topmost
  // windows trade places for a moment after they were made, and a search
  // walking the z-order just then can miss one. Those messages are served
  // here, before anyone looks at the windows.
  ServePendingMessages();
  return windows;
}

void ServeWindowsUntil(HANDLE event) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

FakeWindows::FakeWindows(std::vector<FakeWindowLayout> layouts)
    : specs_(std::move(layouts)),
      created_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
  HANDLE wait[] = {created_.get(), thread_.get()};
  WaitForMultipleObjects(2, wait, FALSE, INFINITE);
}

FakeWindows::~FakeWindows() {
  SetEvent(stop_.get());
  WaitForSingleObject(thread_.get(), INFINITE);
}

bool FakeWindows::Owns(HWND window) const {
  for (HWND w : windows_) {
    if (w == window) return true;
  }
  return false;
}

DWORD WINAPI FakeWindows::Run(LPVOID p) {
  auto* self = static_cast<FakeWindows*>(p);
  std::vector<raii::unique_hwnd> windows = CreateFakeWindows(self->specs_);
  for (const auto& w : windows) self->windows_.push_back(w.get());
  SetEvent(self->created_.get());
  ServeWindowsUntil(self->stop_.get());
  return 0;  // the windows are destroyed here, on the thread that owns them
}

}  // namespace ts
