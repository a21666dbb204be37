// Drives Ambrix-Setup.exe through its pages as a person would, on the X
// display, and checks what they show.
//
//   ambrix_setup_pages finish SETUP_EXE SCREENSHOT_BMP RECORDER_EXE SETTINGS_EXE
//     Install on the folder page, wait for the finish page, and check that
//     every text on it can be read whole: each needs no more room than its
//     control has (DrawText with DT_CALCRECT in the control's font and width)
//     and no other control lies over it. A picture of the page goes to
//     SCREENSHOT_BMP. Then the restart box is cleared (Explorer stays), the
//     box that opens the settings window left ticked, as offered, with
//     RECORDER_EXE copied over the installed SETTINGS_EXE (so that the test
//     sees what Setup starts), and Finish clicked: Setup must exit with 0.
//   ambrix_setup_pages cancel SETUP_EXE
//     Cancel on the folder page: Setup must exit with 1.
//
// A button is clicked only once Setup waits for input and the button is
// shown and enabled on the page it belongs to. Exit codes: 0 passed, 1 a check
// failed, 3 bad command line, 4 the watchdog ended a run that did not finish.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

PROCESS_INFORMATION g_setup{};
int g_failures = 0;

void Fail(const char* what) {
  fprintf(stderr, "FAILED: %s\n", what);
  ++g_failures;
}

// A page that never comes (or a click that is never taken) ends the run here
// instead of holding the test until its time limit.
DWORD WINAPI Watchdog(LPVOID) {
  Sleep(600000);
  fprintf(stderr, "WATCHDOG: Setup did not get through its pages within 600 s\n");
  fflush(stderr);
  TerminateProcess(g_setup.hProcess, 99);
  ExitProcess(4);
}

// A window's text, asked of the window itself (GetWindowText does not ask
// another process's windows).
std::wstring Text(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000, &copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::string Narrow(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

// Waits until `ready` gives a window; Setup ending first fails the run.
template <typename F>
HWND WaitFor(const char* what, F ready) {
  for (;;) {
    if (HWND found = ready()) return found;
    if (WaitForSingleObject(g_setup.hProcess, 100) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(g_setup.hProcess, &code);
      fprintf(stderr, "FAILED: Setup ended (exit code %lu) while waiting for %s\n", code, what);
      exit(1);
    }
  }
}

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindSetupWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == s->pid && IsWindowVisible(w) && ClassOf(w) == L"#32770") {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND SetupWindow() {
  Search s{g_setup.dwProcessId, nullptr};
  EnumWindows(FindSetupWindow, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

BOOL CALLBACK CollectWindow(HWND w, LPARAM p) {
  reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// A shown child of the Setup window whose class and text are these (text
// empty: any).
HWND ShownChild(HWND setup, const wchar_t* cls, const std::wstring& text) {
  for (HWND w : Descendants(setup)) {
    if (IsWindowVisible(w) && ClassOf(w) == cls && (text.empty() || Text(w) == text)) return w;
  }
  return nullptr;
}

// The outer window's button (IDOK Next/Install/Finish, IDCANCEL Cancel),
// once it can take a click: Setup waits for input and the button is shown
// and enabled.
void Click(HWND setup, int id, const char* what) {
  HWND button = WaitFor(what, [&]() -> HWND {
    HWND b = GetDlgItem(setup, id);
    return b && IsWindowVisible(b) && IsWindowEnabled(b) ? b : nullptr;
  });
  WaitForInputIdle(g_setup.hProcess, 60000);
  PostMessageW(button, BM_CLICK, 0, 0);
}

DWORD WaitForExit() {
  WaitForSingleObject(g_setup.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(g_setup.hProcess, &code);
  return code;
}

// The folder page: its folder box (1019) shown.
HWND WaitForFolderPage(HWND setup) {
  return WaitFor("the folder page", [&]() -> HWND {
    for (HWND w : Descendants(setup)) {
      if (GetDlgCtrlID(w) == 1019 && IsWindowVisible(w) && ClassOf(w) == L"Edit") return w;
    }
    return nullptr;
  });
}

// The fonts of the finish page, made as Setup makes them: the dialog's font
// (MS Shell Dlg, 8 points) for its text and box, MS Shell Dlg 12 points bold
// for its title. Another process's font handle cannot be used here, so the
// page's own geometry proves that the font is the page's: its controls were
// placed in dialog units of that font.
HFONT MakeFont(int points, int weight) {
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg");
}

// The horizontal dialog base unit of a font, as the dialog manager works it
// out: the average width of the 52 letters.
int BaseUnitX(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
  SelectObject(dc, old);
  return (size.cx / 26 + 1) / 2;
}

RECT InParent(HWND w, HWND parent) {
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both{};
  return IntersectRect(&both, &a, &b) != FALSE;
}

void Print(const char* name, const RECT& r) {
  printf("  %s: %ld,%ld - %ld,%ld\n", name, r.left, r.top, r.right, r.bottom);
}

// One text of the page: where its control is and where its text goes.
struct PageText {
  HWND window;
  std::string name;
  RECT control;  // in the page's coordinates
  RECT text;     // the part the text needs, from the control's top left
};

// Takes the screen under the window once its picture stands still, as a
// 24-bit BMP.
void SaveScreenshot(HWND window, const std::wstring& path) {
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;  // rows from the bottom, as a BMP file has them
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::string last, bytes(stride * h, '\0');
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  for (int i = 0; i < 50; ++i) {
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    bytes.assign(static_cast<const char*>(bits), stride * h);
    if (bytes == last) break;
    last = bytes;
    Sleep(100);
  }
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof bi.bmiHeader;
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bytes.size());
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    Fail("the screenshot could not be written");
    return;
  }
  DWORD written = 0;
  WriteFile(out, &file, sizeof file, &written, nullptr);
  WriteFile(out, &bi.bmiHeader, sizeof bi.bmiHeader, &written, nullptr);
  WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(out);
}

int CheckFinishPage(HWND setup, const std::wstring& screenshot, const std::wstring& recorder,
                    const std::wstring& settings) {
  HWND folder = WaitForFolderPage(setup);
  printf("folder page shown: %s\n", Narrow(Text(folder)).c_str());
  Click(setup, IDOK, "the Install button");
  HWND title = WaitFor("the finish page", [&] { return ShownChild(setup, L"Static", L"Ambrix is installed"); });
  HWND page = GetParent(title);
  // The page is shown once its show function has placed the controls.
  WaitFor("the finish page shown", [&]() -> HWND { return IsWindowVisible(page) ? page : nullptr; });
  WaitForInputIdle(g_setup.hProcess, 60000);

  HFONT dialogFont = MakeFont(8, FW_NORMAL);
  HFONT titleFont = MakeFont(12, FW_BOLD);
  HDC dc = CreateCompatibleDC(nullptr);

  RECT pageRect{};
  GetClientRect(page, &pageRect);
  Print("page", pageRect);
  std::vector<PageText> texts;
  HWND body = nullptr, box = nullptr, settingsBox = nullptr;
  for (HWND w : Descendants(page)) {
    const std::wstring text = Text(w);
    if (!IsWindowVisible(w) || text.empty() || GetParent(w) != page) continue;
    const bool isBox = ClassOf(w) == L"Button";
    if (!isBox && ClassOf(w) != L"Static") continue;
    const bool isRestart = isBox && text.rfind(L"Restart Explorer", 0) == 0;
    PageText t{w, w == title ? "title" : isRestart ? "restart box" : isBox ? "settings box" : "text", InParent(w, page),
               {}};
    if (!isBox && w != title) body = w;
    if (isRestart) box = w;
    if (isBox && text == L"Open Ambrix Settings") settingsBox = w;
    RECT client{};
    GetClientRect(w, &client);
    // A check box draws its text beside the box.
    const int boxWidth = isBox ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 0;
    RECT need{0, 0, client.right - boxWidth, 0};
    HGDIOBJ old = SelectObject(dc, w == title ? titleFont : dialogFont);
    DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_EXPANDTABS | (isBox ? DT_SINGLELINE : DT_WORDBREAK));
    SelectObject(dc, old);
    printf("%s (%s): needs %ld x %ld, has %ld x %ld\n", t.name.c_str(), Narrow(text).c_str(), need.right + boxWidth,
           need.bottom, client.right, client.bottom);
    Print("control", t.control);
    t.text = {t.control.left, t.control.top, t.control.left + need.right + boxWidth, t.control.top + need.bottom};
    if (need.bottom > client.bottom || need.right + boxWidth > client.right)
      Fail((t.name + ": its text needs more room than its control has").c_str());
    RECT inPage{};
    if (!IntersectRect(&inPage, &t.text, &pageRect) || !EqualRect(&inPage, &t.text))
      Fail((t.name + ": its text goes beyond the page").c_str());
    texts.push_back(t);
  }
  if (!body) Fail("the finish page has no text");
  if (!box) Fail("the finish page has no restart box");
  if (!settingsBox) Fail("the finish page does not offer to open Ambrix Settings");
  if (body) {
    const std::wstring text = Text(body);
    if (text.find(L"Ambrix Settings") == std::wstring::npos || text.find(L"Start menu") == std::wstring::npos)
      Fail("the text does not point to Ambrix Settings in the Start menu");
    // The font measured in is the page's: the text's control is 195 dialog
    // units wide in it.
    const int baseX = BaseUnitX(dc, dialogFont);
    RECT r{};
    GetWindowRect(body, &r);
    const int expected = MulDiv(195, baseX, 4);
    printf("dialog base unit %d: 195 units are %d pixels, the text's control is %ld wide\n", baseX, expected,
           r.right - r.left);
    if (labs((r.right - r.left) - expected) > 1) Fail("the font measured in is not the page's font");
  }
  for (const PageText& t : texts) {
    for (HWND other : Descendants(page)) {
      if (other == t.window || !IsWindowVisible(other) || GetParent(other) != page) continue;
      const RECT o = InParent(other, page);
      // The picture on the left lies under nothing; every other control is
      // beside or below the texts.
      if (Overlap(t.text, o)) {
        Print("overlapping control", o);
        Fail((t.name + ": another control lies over its text").c_str());
      }
    }
  }
  DeleteDC(dc);
  DeleteObject(dialogFont);
  DeleteObject(titleFont);

  SaveScreenshot(setup, screenshot);

  // Explorer is not restarted by the test.
  if (box) {
    SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    if (SendMessageW(box, BM_GETCHECK, 0, 0) != BST_UNCHECKED) Fail("the restart box could not be cleared");
  }
  if (settingsBox && SendMessageW(settingsBox, BM_GETCHECK, 0, 0) != BST_CHECKED)
    Fail("the box that opens Ambrix Settings is not ticked");
  if (!CopyFileW(recorder.c_str(), settings.c_str(), FALSE)) Fail("the recorder could not replace the settings window");
  Click(setup, IDOK, "the Finish button");
  const DWORD code = WaitForExit();
  printf("Setup exit code %lu\n", code);
  if (code != 0) Fail("Setup did not exit with 0");
  return g_failures ? 1 : 0;
}

int CheckCancel(HWND setup) {
  WaitForFolderPage(setup);
  Click(setup, IDCANCEL, "the Cancel button");
  const DWORD code = WaitForExit();
  printf("Setup exit code %lu\n", code);
  if (code != 1) Fail("a cancelled Setup did not exit with 1");
  return g_failures ? 1 : 0;
}

}  // namespace

int main() {
  // Each line reaches the test's log at once, whatever ends the run.
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 3;
  const std::wstring mode = argv[1];
  if (!(mode == L"finish" && argc == 6) && !(mode == L"cancel" && argc == 3)) return 3;
  std::wstring command = L"\"" + std::wstring(argv[2]) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(argv[2], &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &g_setup)) {
    fprintf(stderr, "FAILED: Setup could not be started (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  HWND setup = WaitFor("the Setup window", SetupWindow);
  const int result = mode == L"finish" ? CheckFinishPage(setup, argv[3], argv[4], argv[5]) : CheckCancel(setup);
  fflush(stdout);
  return result;
}
