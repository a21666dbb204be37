// The confirmation dialog through its real window under Xvfb: what it looks
// like, pixel by pixel, at 96 and 120 DPI; answered with real mouse clicks
// and keys (xdotool, through the X server); its placement, life cycle,
// resources, credits panel and website link.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/seams.h"
#include "core_fixture.h"
#include "desktop_stand_ins.h"
#include "dialog_question.h"
#include "dialog_windows.h"
#include "dpi_child.h"
#include "gui_input.h"
#include "helper_client.h"
#include "registry_snapshot.h"
#include "resource_counts.h"
#include "screen_capture.h"
#include "ui/frmch.h"

using ambrix::CurrentState;
using ambrix::InterceptorState;
using namespace ts;

namespace {

std::string Utf8(const std::wstring& s) { return ts::Narrow(s); }

// The dialog's colours.
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255), kForm = RGB(0xD4, 0xD0, 0xC8),
                   kShadow = RGB(0x81, 0x80, 0x7C), kPanel = RGB(0xFF, 0xFF, 0xCC);

// ---------------------------------------------------------------------------
// The layout, pixel by pixel.

// Where the dialog's parts are, in client pixels (right and bottom exclusive),
// written out for each resolution rather than computed like the code does.
struct Layout {
  int width, height, band, body;  // band: last row of the title band; body: last row of the body
  RECT lblTitle, picWinLogo, label3, label1, label2, txtSource, txtDestination, label5, cmdOk, cmdCancel, picCR;
};
constexpr Layout k96{440,
                     244,
                     31,
                     206,
                     {4, 7, 397, 32},
                     {18, 45, 64, 93},
                     {80, 55, 385, 100},
                     {12, 104, 396, 121},
                     {12, 152, 396, 169},
                     {12, 120, 396, 139},
                     {12, 168, 396, 187},
                     {8, 218, 217, 235},
                     {224, 216, 305, 237},
                     {312, 216, 393, 237},
                     {145, 72, 295, 172}};
constexpr Layout k120{550,
                      305,
                      38,
                      257,
                      {5, 8, 496, 39},
                      {22, 56, 79, 116},
                      {100, 68, 481, 124},
                      {15, 130, 495, 151},
                      {15, 190, 495, 211},
                      {15, 150, 495, 173},
                      {15, 210, 495, 233},
                      {10, 272, 271, 293},
                      {280, 270, 381, 296},
                      {390, 270, 491, 296},
                      {181, 90, 368, 215}};

// The drawing table and every control at its place, on a dialog just shown
// for a move (Label5 hidden, OK shown, the credits panel hidden).
void ExpectLayout(const Controls& c, const Layout& L) {
  Capture shot(c.dialog);
  ASSERT_EQ(shot.width(), L.width);
  ASSERT_EQ(shot.height(), L.height);
  const int W = L.width, H = L.height, h = L.band, r = L.body;
  std::string where;
  // The frame: the right edge carries the separators, which reach W-1.
  EXPECT_EQ(StrayPixels(shot, {0, 0, W, 1}, kBlack, {}, &where), 0) << "top edge " << where;
  EXPECT_EQ(StrayPixels(shot, {0, H - 1, W, H}, kBlack, {}, &where), 0) << "bottom edge " << where;
  EXPECT_EQ(StrayPixels(shot, {0, 0, 1, H}, kBlack, {}, &where), 0) << "left edge " << where;
  const std::vector<RECT> separatorEnds{{W - 1, h + 1, W, h + 3}, {W - 1, r + 1, W, r + 3}};
  EXPECT_EQ(StrayPixels(shot, {W - 1, 0, W, H}, kBlack, separatorEnds, &where), 0) << "right edge " << where;
  // Etched separators under the title band and above the buttons.
  for (int y : {h + 1, r + 1}) EXPECT_EQ(StrayPixels(shot, {1, y, W, y + 1}, kShadow, {}, &where), 0) << y << where;
  for (int y : {h + 2, r + 2}) EXPECT_EQ(StrayPixels(shot, {1, y, W, y + 1}, kWhite, {}, &where), 0) << y << where;
  // The title band is white outside the title; the body and the button strip
  // are the dialog's colour outside the controls.
  EXPECT_EQ(StrayPixels(shot, {1, 1, W - 1, h + 1}, kWhite, {L.lblTitle}, &where), 0) << "title band " << where;
  EXPECT_EQ(StrayPixels(shot, {1, h + 3, W - 1, r + 1}, kForm,
                        {L.picWinLogo, L.label3, L.label1, L.label2, L.txtSource, L.txtDestination}, &where),
            0)
      << "body " << where;
  EXPECT_EQ(StrayPixels(shot, {1, r + 3, W - 1, H - 1}, kForm, {L.cmdOk, L.cmdCancel}, &where), 0)
      << "button strip " << where;
  // Something is drawn in each of those boxes.
  EXPECT_GT(Ink(shot, L.lblTitle, kWhite), 50);
  for (const RECT& box : {L.label3, L.label1, L.label2, L.txtSource, L.txtDestination, L.cmdOk, L.cmdCancel}) {
    EXPECT_GT(Ink(shot, box, kForm), 20) << box.left << "," << box.top;
  }
  // The logo: yellow folder, red, green and blue panes.
  const auto about = [](int r0, int g0, int b0) {
    return [=](COLORREF c) {
      return abs(GetRValue(c) - r0) < 40 && abs(GetGValue(c) - g0) < 40 && abs(GetBValue(c) - b0) < 40;
    };
  };
  EXPECT_GT(Matching(shot, L.picWinLogo, about(0xFF, 0xE0, 0x66)), 50) << "yellow folder";
  EXPECT_GT(Matching(shot, L.picWinLogo, about(0xE8, 0x3A, 0x1C)), 30) << "red pane";
  EXPECT_GT(Matching(shot, L.picWinLogo, about(0x4C, 0xB0, 0x2C)), 30) << "green pane";
  EXPECT_GT(Matching(shot, L.picWinLogo, about(0x1C, 0x74, 0xD8)), 30) << "blue pane";
  // The windows among the controls.
  EXPECT_EQ(Describe(RectIn(c.dialog, c.txtSource)), Describe(L.txtSource));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.txtDestination)), Describe(L.txtDestination));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.cmdOk)), Describe(L.cmdOk));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.cmdCancel)), Describe(L.cmdCancel));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.picCR)), Describe(L.picCR));
  EXPECT_FALSE(IsWindowVisible(c.picCR));
}

}  // namespace

TEST(Look, At96DpiTheDrawingTableAndEveryControlAreInPlace) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  ExpectLayout(c, k96);
  // The picture shown in the README.
  Capture(c.dialog).Save(L"dialog-96dpi.bmp");
  RefuseWithTheCloseCommand(q, c);
}

TEST(Look, DebugLineIsWhiteOnRedInsideASingleLineBorder) {
  ts::CoreFolder folder("debug=on\r\nintercept=\r\n");
  Question q(folder, kCopy, 96);
  const Controls c = WaitForDialog();
  Capture shot(c.dialog);
  const RECT box = k96.label5;
  std::string where;
  EXPECT_EQ(StrayPixels(shot, box, GetSysColor(COLOR_WINDOWFRAME),
                        {{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}}, &where),
            0)
      << "border " << where;
  const RECT inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  const int white = Matching(shot, inside, [](COLORREF x) { return x == kWhite; });
  const int red = Matching(shot, inside, [](COLORREF x) { return x == RGB(255, 0, 0); });
  EXPECT_GT(white, 40) << "the text";
  EXPECT_GT(red, (inside.right - inside.left) * (inside.bottom - inside.top) / 2);
  // Everything else in the strip is as before.
  EXPECT_EQ(StrayPixels(shot, {1, 209, 439, 243}, kForm, {k96.cmdOk, k96.cmdCancel, box}, &where), 0) << where;
  PostMessageW(c.cmdOk, BM_CLICK, 0, 0);
  EXPECT_EQ(q.Answer(), static_cast<UINT>(IDYES));
}

TEST(Look, CancelOnlyLeavesTheOkPlaceEmptyAndCancelWhereItWas) {
  ts::CoreFolder folder("intercept=1\r\ncancelonly=on\r\n");
  ClockForTests clock(1000.0);
  Question q(folder);
  const Controls c = WaitForDialog();
  EXPECT_FALSE(IsWindowVisible(c.cmdOk));
  Capture shot(c.dialog);
  std::string where;
  EXPECT_EQ(StrayPixels(shot, {1, 209, 439, 243}, kForm, {k96.cmdCancel}, &where), 0) << where;
  EXPECT_EQ(Describe(RectIn(c.dialog, c.cmdCancel)), Describe(k96.cmdCancel));
  // Neither the keyboard nor the mouse reach the hidden OK.
  Keys(c.dialog, "Tab Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusOf(c.dialog) == c.txtDestination; }));
  Keys(c.dialog, "Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusOf(c.dialog) == c.cmdCancel; }));
  Keys(c.dialog, "alt+o");
  ClickAt(ScreenPoint(c.dialog, (k96.cmdOk.left + k96.cmdOk.right) / 2, (k96.cmdOk.top + k96.cmdOk.bottom) / 2));
  g_now = 1002.0;
  ClickAt(CentreOf(c.cmdCancel));
  EXPECT_EQ(q.Answer(), static_cast<UINT>(IDNO));
  EXPECT_FALSE(q.proceed());
}

// Each way a person answers, as the entry function reports it.
TEST(Answer, MouseSpaceAccessKeysAndTheSystemCloseCommand) {
  struct Case {
    const char* name;
    std::function<void(const Controls&)> act;
    UINT answer;
  } cases[] = {
      {"mouse on OK", [](const Controls& c) { ClickAt(CentreOf(c.cmdOk)); }, IDYES},
      {"mouse on Cancel", [](const Controls& c) { ClickAt(CentreOf(c.cmdCancel)); }, IDNO},
      {"Space on the focused Cancel", [](const Controls& c) { Keys(c.dialog, "space"); }, IDNO},
      {"Shift+Tab to OK, Space", [](const Controls& c) { Keys(c.dialog, "shift+Tab space"); }, IDYES},
      {"access key of OK", [](const Controls& c) { Keys(c.dialog, "alt+o"); }, IDYES},
      {"access key of Cancel", [](const Controls& c) { Keys(c.dialog, "alt+c"); }, IDNO},
      {"Alt+F4", [](const Controls& c) { Keys(c.dialog, "alt+F4"); }, IDNO},
      {"the system's close command", [](const Controls& c) { PostMessageW(c.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
       IDNO},
      // Escape and Enter do nothing; the click after them is what answers.
      {"Escape and Enter, then OK",
       [](const Controls& c) {
         Keys(c.dialog, "Escape Return shift+Tab Return Escape");
         ClickAt(CentreOf(c.cmdOk));
       },
       IDYES},
  };
  ts::CoreFolder folder("intercept=1\r\n");
  ClockForTests clock(50000.0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    g_now = 50000.0;
    Question q(folder);
    const Controls c = WaitForDialog();
    g_now = 50002.0;  // Cancel is armed
    k.act(c);
    EXPECT_EQ(q.Answer(), k.answer);
    EXPECT_EQ(q.proceed(), k.answer == IDYES);
    EXPECT_TRUE(WaitFor([&] { return Gone(c.dialog); }));
  }
}

// In debug mode nothing sets the answer before the dialog opens: closing it
// keeps the answer of the thread's previous question (refused on its first).
TEST(Answer, InDebugModeClosingKeepsThePreviousAnswer) {
  ts::CoreFolder folder("debug=on\r\nintercept=\r\n");
  UINT answers[3] = {};
  std::thread question([&] {
    ambrix::SetSeamForTests(&ambrix::Seams::appFolder, folder.dir().path());
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (UINT& answer : answers) answer = ts::AskW(kCopy, 96, kSource, kDestination);
    ambrix::ReleaseThreadState();
    CoUninitialize();
  });
  const std::function<void(const Controls&)> acts[] = {
      [](const Controls& c) { PostMessageW(c.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
      [](const Controls& c) { ClickAt(CentreOf(c.cmdOk)); },
      [](const Controls& c) { PostMessageW(c.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
  };
  for (const auto& act : acts) {
    const Controls c = WaitForDialog();
    ASSERT_TRUE(c.dialog);
    act(c);
    EXPECT_TRUE(WaitFor([&] { return Gone(c.dialog); }));
  }
  question.join();
  EXPECT_EQ(answers[0], static_cast<UINT>(IDNO)) << "closed on the thread's first question";
  EXPECT_EQ(answers[1], static_cast<UINT>(IDYES)) << "OK";
  EXPECT_EQ(answers[2], static_cast<UINT>(IDYES)) << "closed: the previous answer stays";
}

TEST(Answer, EscapeAndEnterLeaveTheDialogOpen) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  Keys(c.dialog, "Escape Return");
  Keys(c.dialog, "shift+Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusOf(c.dialog) == c.cmdOk; }));
  Keys(c.dialog, "Return Escape");
  // The keys went through in order: the focus moves on after them.
  Keys(c.dialog, "shift+Tab");
  EXPECT_TRUE(WaitFor([&] { return FocusOf(c.dialog) == c.txtDestination; }));
  EXPECT_TRUE(IsWindowVisible(c.dialog));
  EXPECT_FALSE(q.done());
  RefuseWithAltF4(q, c);
}

TEST(Answer, TabOrderIsSourceDestinationOkCancel) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  for (HWND next : {c.txtSource, c.txtDestination, c.cmdOk, c.cmdCancel, c.txtSource}) {
    Keys(c.dialog, "Tab");
    EXPECT_TRUE(WaitFor([&] { return FocusOf(c.dialog) == next; })) << GetDlgCtrlID(next);
  }
  RefuseWithAltF4(q, c);
}

// The Cancel guard, with a clock set by the test: start-up arms it one second
// on; an earlier click re-arms it to its own time and is swallowed.
TEST(Cancel, EarlyClicksReArmAndAreSwallowed) {
  struct Case {
    const char* name;
    double startup;
    int32_t armed;                 // by start-up
    std::vector<double> clicks;    // the last one closes the dialog
    std::vector<int32_t> rearmed;  // after each earlier click
    std::function<void(const Controls&)> click;
  } cases[] = {
      {"100.4 early, 100.9 closes",
       100.0,
       101,
       {100.4, 100.9},
       {100},
       [](const Controls& c) { ClickAt(CentreOf(c.cmdCancel)); }},
      {"exactly at the arming time", 100.0, 101, {101.0}, {}, [](const Controls& c) { Keys(c.dialog, "space"); }},
      {"armed late the evening before: 100.5 re-arms to 100",
       80000.2,
       80001,
       {100.5, 100.5},
       {100},
       [](const Controls& c) { Keys(c.dialog, "alt+c"); }},
      {"armed just before midnight: wrapped to 1",
       86399.6,
       1,
       {0.4, 0.6},
       {0},
       [](const Controls& c) { ClickAt(CentreOf(c.cmdCancel)); }},
      {"every early click re-arms to its own time",
       7200.0,
       7201,
       {7200.3, 7199.2, 7199.4},
       {7200, 7199},
       [](const Controls& c) { Keys(c.dialog, "space"); }},
  };
  ts::CoreFolder folder("intercept=1\r\n");
  ClockForTests clock(0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    g_now = k.startup;
    Question q(folder);
    InterceptorState& state = q.state();
    const Controls c = WaitForDialog();
    EXPECT_EQ(Peek(state.CancelArmTime), k.armed);
    for (size_t i = 0; i + 1 < k.clicks.size(); ++i) {
      g_now = k.clicks[i];
      k.click(c);
      EXPECT_TRUE(WaitFor([&] { return Peek(state.CancelArmTime) == k.rearmed[i]; }))
          << "click " << i << ": " << Peek(state.CancelArmTime);
      EXPECT_TRUE(IsWindowVisible(c.dialog));
      EXPECT_FALSE(q.done());
    }
    g_now = k.clicks.back();
    k.click(c);
    EXPECT_EQ(q.Answer(), static_cast<UINT>(IDNO));
    EXPECT_FALSE(q.proceed());
  }
}

// Texts longer than their boxes: each label shows its text from its own left
// edge and cuts it at its own right edge (Label3, which wraps, also at its
// bottom), and nothing reaches beyond its box.
TEST(Look, EachTextStaysInsideItsOwnBox) {
  const std::string w = std::string(60, 'W');
  const std::string english = "tr-title=" + w + "\r\ntr-source=" + w + "\r\ntr-destination=" + w +
                              "\r\ntr-act01=" + w + " " + w + " " + w + " " + w + " " + w +
                              "\r\ntr-cmdcancel=&Cancel\r\n";
  ts::CoreFolder folder("intercept=1\r\n", english.c_str());
  Question q(folder);
  const Controls c = WaitForDialog();
  ExpectLayout(c, k96);
  Capture shot(c.dialog);
  struct Box {
    const char* name;
    RECT box;
    COLORREF background;
    bool wraps;
    int indent;  // the title's caption begins with two spaces
  } boxes[] = {{"lblTitle", k96.lblTitle, kWhite, false, 12},
               {"Label3", k96.label3, kForm, true, 2},
               {"Label1", k96.label1, kForm, false, 2},
               {"Label2", k96.label2, kForm, false, 2}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    RECT ink{10000, 10000, -1, -1};
    for (int y = b.box.top; y < b.box.bottom; ++y) {
      for (int x = b.box.left; x < b.box.right; ++x) {
        if (shot.at(x, y) == b.background) continue;
        ink = RECT{std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x),
                   std::max<LONG>(ink.bottom, y)};
      }
    }
    EXPECT_LE(ink.left, b.box.left + b.indent);
    EXPECT_EQ(ink.right, b.box.right - 1);
    if (b.wraps) {
      EXPECT_EQ(ink.bottom, b.box.bottom - 1);
    }
  }
  // Captions as the language file gives them; a missing OK caption is empty.
  wchar_t text[128] = {};
  GetWindowTextW(c.cmdOk, text, 128);
  EXPECT_STREQ(text, L"");
  GetWindowTextW(c.cmdCancel, text, 128);
  EXPECT_STREQ(text, L"&Cancel");
  RefuseWithTheCloseCommand(q, c);
}

TEST(Look, WindowTextHasSingleAmpersandsAndTheIconIsDrawn) {
  ts::CoreFolder folder("intercept=1\r\n", "tr-title=Save && Go && Stop\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  wchar_t text[128] = {};
  GetWindowTextW(c.dialog, text, 128);
  EXPECT_STREQ(text, L"Save & Go & Stop");
  // The title label shows the same: one ampersand each, not an underline.
  Capture shot(c.dialog);
  EXPECT_GT(Ink(shot, k96.lblTitle, kWhite), 50);

  // The icon: a round grey face with a white triangle, transparent corners.
  const HICON icon = reinterpret_cast<HICON>(SendMessageW(c.dialog, WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  raii::unique_hbitmap colour(info.hbmColor), mask(info.hbmMask);
  BITMAP bm{};
  GetObjectW(colour.get(), sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, GetSystemMetrics(SM_CXSMICON));
  const int n = bm.bmWidth;
  BITMAPINFO bi = TopDown32(n, n);
  std::vector<uint32_t> px(static_cast<size_t>(n) * n);
  raii::unique_window_dc screen(nullptr);
  ASSERT_EQ(GetDIBits(screen.get(), colour.get(), 0, n, px.data(), &bi, DIB_RGB_COLORS), n);
  const auto alpha = [&](int x, int y) { return px[static_cast<size_t>(y) * n + x] >> 24; };
  const auto rgb = [&](int x, int y) { return px[static_cast<size_t>(y) * n + x] & 0xFFFFFF; };
  EXPECT_EQ(alpha(0, 0), 0u);
  EXPECT_EQ(alpha(n - 1, n - 1), 0u);
  EXPECT_EQ(alpha(n / 2, n / 2), 255u);
  EXPECT_EQ(rgb(n / 2, n / 2), 0xFFFFFFu) << "the triangle in the middle";
  const uint32_t face = rgb(n / 2, n - 3);
  EXPECT_TRUE((face & 0xFF) == ((face >> 8) & 0xFF) && (face & 0xFF) < 0xE0) << std::hex << face << " is grey";
  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// Placement.

TEST(Placement, CentredInAWorkAreaBandFromTheScreenTopOrAtTheFixedPosition) {
  ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  struct Case {
    const char* ini;
    RECT workArea;
    int left, top;
  } cases[] = {
      // A taskbar 40 pixels high at the top: centred in 728 rows, counted from the screen's top.
      {"", {0, 40, 1024, 768}, 292, 242},
      {"fpx=100\r\nfpy=50\r\n", {0, 40, 1024, 768}, 100, 50},
      {"fpx=0\r\nfpy=-5\r\n", {0, 40, 1024, 768}, 292, 242},
      {"fpx=7\r\n", {0, 0, 1024, 700}, 7, 228},
      {"", {0, 0, 1024, 729}, 292, 242},    // 242.5 to the even neighbour
      {"", {0, 0, 1024, 731}, 292, 244},    // 243.5 likewise
      {"", {200, 0, 1024, 768}, 292, 262},  // a taskbar on the left: still centred on the screen
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.ini) + Describe(k.workArea));
    WorkAreaForTests area(k.workArea);
    ts::CoreFolder folder((std::string("intercept=1\r\n") + k.ini).c_str());
    Question q(folder);
    const Controls c = WaitForDialog();
    RECT r;
    GetWindowRect(c.dialog, &r);
    EXPECT_EQ(r.left, k.left);
    EXPECT_EQ(r.top, k.top);
    RefuseWithTheCloseCommand(q, c);
  }
}

// ---------------------------------------------------------------------------
// Activation: above the others, in the foreground, with a taskbar button, and
// the other thread's input attached for the change only.

TEST(Activation, ForegroundTopmostWithATaskbarButtonAndInputDetachedAgain) {
  OtherThreadsWindow other;
  ts::CoreFolder folder("intercept=1\r\n");
  // The other window is also the one the shell names with the question.
  Question q(folder, kMove, 576, other.window());
  const Controls c = WaitForDialog();
  EXPECT_EQ(GetForegroundWindow(), c.dialog);
  const LONG_PTR ex = GetWindowLongPtrW(c.dialog, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_APPWINDOW);
  EXPECT_EQ(GetWindow(c.dialog, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindowLongPtrW(c.dialog, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_CHILD), 0);
  // Above the other program's window in the system's z-order.
  int dialogAt = -1, otherAt = -1, i = 0;
  for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT), ++i) {
    if (w == c.dialog) dialogAt = i;
    if (w == other.window()) otherAt = i;
  }
  ASSERT_GE(dialogAt, 0);
  ASSERT_GE(otherAt, 0);
  EXPECT_LT(dialogAt, otherAt);
  // Had the other thread's input stayed attached, it would share the
  // dialog's focus and active window.
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetGUIThreadInfo(other.threadId(), &info));
  EXPECT_NE(info.hwndFocus, c.cmdCancel);
  EXPECT_NE(info.hwndActive, c.dialog);
  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// Life cycle.

TEST(Lifecycle, AShownDialogIsReleasedAHiddenOneReused) {
  ts::CoreFolder folder("intercept=1\r\n");
  std::atomic<HWND> shown{nullptr};
  // Answers each shown dialog with the system's close command.
  ts::WindowCloser closer([&](HWND window) {
    shown = window;
    return false;
  });
  folder.OnNewThread([&] {
    const wchar_t* a = L"C:\\a";
    const wchar_t* b = L"C:\\b";
    EXPECT_EQ(ts::AskW(kCopy, 96, a, b), static_cast<UINT>(IDYES));
    InterceptorState& s = *CurrentState();
    ASSERT_TRUE(s.Dialog);
    const ambrix::ui::FrmCH* prepared = s.Dialog.get();
    const HWND hidden = s.Dialog->Window();
    ASSERT_TRUE(IsWindow(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(GetWindowLongPtrW(hidden, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "no taskbar button before it is shown";
    // A second silent question places and fills the same one again.
    EXPECT_EQ(ts::AskW(kCopy, 96, a, b), static_cast<UINT>(IDYES));
    EXPECT_EQ(s.Dialog.get(), prepared);
    EXPECT_EQ(s.Dialog->Window(), hidden);
    // The question that asks shows that very window, then releases it.
    EXPECT_EQ(ts::AskW(kMove, 576, a, b), static_cast<UINT>(IDNO));
    EXPECT_EQ(shown.load(), hidden);
    EXPECT_FALSE(s.Dialog);
    EXPECT_FALSE(IsWindow(hidden));
    // The next one gets a new window.
    EXPECT_EQ(ts::AskW(kMove, 576, a, b), static_cast<UINT>(IDNO));
    const HWND second = shown.load();
    EXPECT_NE(second, hidden);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(ts::AskW(kCopy, 96, a, b), static_cast<UINT>(IDYES));
    ASSERT_TRUE(s.Dialog);
    EXPECT_NE(s.Dialog->Window(), second);
  });
  EXPECT_GE(closer.closed(), 2);
}

TEST(Lifecycle, EveryDialogWindowKeepsTheModuleLoaded) {
  ts::InterceptorCopy copy("intercept=1\r\n");
  ts::WindowCloser closer;
  ts::RunOnNewThread([&] {
    EXPECT_EQ(copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE) << "the hidden prepared dialog";
    EXPECT_EQ(copy.AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDNO));
    EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "shown and released";
    EXPECT_EQ(copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES));
    EXPECT_EQ(copy.CanUnloadNow(), S_FALSE);
  });
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "the thread's end took its dialog";
}

// The top-level windows that this thread owns, hidden ones included: all of
// them, or those of the dialog's class.
int TopLevelWindowsOfThisThread(bool dialogsOnly = false) {
  struct Count {
    bool dialogsOnly;
    int n = 0;
    static BOOL CALLBACK Visit(HWND w, LPARAM p) {
      auto* count = reinterpret_cast<Count*>(p);
      wchar_t cls[64] = {};
      GetClassNameW(w, cls, 64);
      if (!count->dialogsOnly || lstrcmpW(cls, L"AmbrixFrmCH") == 0) ++count->n;
      return TRUE;
    }
  } count{dialogsOnly};
  EnumThreadWindows(GetCurrentThreadId(), Count::Visit, reinterpret_cast<LPARAM>(&count));
  return count.n;
}

// A question that needs no dialog, on a thread that then waits without
// processing messages (an MTA worker, a console tool's thread), while another
// process sends a message to all top-level windows. Only a single-threaded
// apartment, which must process messages anyway, keeps the prepared dialog
// (and the module loaded by it); on any other thread no window of ours is
// left for the broadcast to wait on.
TEST(Lifecycle, OnlyASingleThreadedApartmentKeepsThePreparedDialog) {
  ts::InterceptorCopy copy("intercept=1\r\n");
  struct Case {
    const char* name;
    int apartment;  // a COINIT_ value, or -1: no COM at all
    bool keeps;
  } cases[] = {
      {"multithreaded apartment", COINIT_MULTITHREADED, false},
      {"no COM", -1, false},
      {"single-threaded apartment", COINIT_APARTMENTTHREADED, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ts::NamedEvent asked, release;
    UINT answer = 0;
    int windows = -1;
    HRESULT canUnload = E_FAIL;
    DWORD threadId = 0;
    std::thread worker([&] {
      const HRESULT init = k.apartment < 0 ? E_FAIL : CoInitializeEx(nullptr, static_cast<DWORD>(k.apartment));
      threadId = GetCurrentThreadId();
      answer = copy.AskW(kCopy, 96, L"C:\\a", L"C:\\b");
      // A single-threaded apartment has a window of COM's own besides.
      windows = TopLevelWindowsOfThisThread(/*dialogsOnly=*/k.keeps);
      canUnload = copy.CanUnloadNow();
      asked.Set();
      release.WaitFor(60000);  // asleep to the window system
      if (SUCCEEDED(init)) CoUninitialize();
    });
    ASSERT_TRUE(asked.WaitFor(kWaitMs));
    EXPECT_EQ(answer, static_cast<UINT>(IDYES));
    if (k.keeps) {
      EXPECT_EQ(windows, 1) << "the hidden prepared dialog";
      EXPECT_EQ(canUnload, S_FALSE);
    } else {
      EXPECT_EQ(windows, 0);
      EXPECT_EQ(canUnload, S_OK) << "no dialog window keeps the module";
      ts::HelperProcess broadcast(L"broadcast " + std::to_wstring(threadId));
      EXPECT_TRUE(broadcast.started()) << broadcast.startError();
      EXPECT_EQ(broadcast.Wait(60000), 0u) << "windows of the sleeping thread that made the broadcast wait";
    }
    release.Set();
    worker.join();
  }
  EXPECT_EQ(copy.CanUnloadNow(), S_OK);
}

// ---------------------------------------------------------------------------
// Where nobody can see a window.

// A process on a window station of its own, not interactive (a service's, a
// task's that runs without a user): the dialog could never be answered, so it
// counts as not shown, and the guarded move is refused at once (the helper
// would otherwise wait for ever, and the watchdog here ends it).
TEST(Unseen, OnAWindowStationNobodySeesTheGuardedMoveIsRefusedAtOnce) {
  ts::InterceptorCopy copy("intercept=1\r\nlogrefused=on\r\nlogfile=activity\r\n");
  ts::HelperProcess helper(L"station " + ts::Quoted(copy.dllPath()) + L" C:\\Station\\From");
  ASSERT_TRUE(helper.started()) << helper.startError();
  const DWORD code = helper.Wait(30000);
  ASSERT_NE(code, static_cast<DWORD>(STILL_ACTIVE)) << "the question on the station of its own never returned";
  EXPECT_EQ(code, static_cast<DWORD>(IDNO));
  const std::string log = ts::ReadFileBytes(copy.folder() + L"\\activity.txt");
  EXPECT_NE(log.find("| Move (refused: dialog not shown) | C:\\Station\\From ---> D:\\dst\r\n"), std::string::npos)
      << log;
}

// Another desktop of the interactive window station (a user's second desktop,
// the locked session) is still a user's: the dialog is shown there and waits.
TEST(Unseen, OnAnotherDesktopOfTheUsersStationTheDialogWaitsThere) {
  ts::CoreFolder folder("intercept=1\r\n");
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, folder.dir().path());
  const HDESK desktop = CreateDesktopW(L"AmbrixSecondDesktop", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ASSERT_TRUE(desktop);
  UINT answer = 0;
  bool shown = false;
  std::thread question([&] {
    ASSERT_TRUE(SetThreadDesktop(desktop));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    answer = ts::AskW(kMove, 576, L"C:\\a", L"C:\\b");
    shown = CurrentState()->DialogShown;
    ambrix::ReleaseThreadState();
    CoUninitialize();
  });
  // The dialog on that desktop, found from a thread of the same desktop and
  // closed once it is shown.
  bool found = false;
  std::thread user([&] {
    ASSERT_TRUE(SetThreadDesktop(desktop));
    HWND dialog = nullptr;
    found = WaitFor([&] {
      dialog = FindWindowExW(nullptr, nullptr, L"AmbrixFrmCH", nullptr);
      return dialog && IsWindowVisible(dialog);
    });
    if (dialog) PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  });
  user.join();
  EXPECT_TRUE(found) << "no dialog shown on the second desktop";
  question.join();
  CloseDesktop(desktop);
  EXPECT_EQ(answer, static_cast<UINT>(IDNO));
  EXPECT_TRUE(shown);
}

// ---------------------------------------------------------------------------
// The interceptor as the shell meets it: the built DLL, the real clock.

TEST(EndToEnd, AnInterceptedMoveAnsweredWithTheMouseOrAltF4) {
  ts::InterceptorCopy copy("intercept=1\r\n");
  struct Case {
    const char* name;
    bool cancel;
    std::function<void(const Controls&)> act;
    UINT answer;
  } cases[] = {
      {"OK clicked", false, [](const Controls& c) { ClickAt(CentreOf(c.cmdOk)); }, IDYES},
      {"Cancel clicked", true, [](const Controls& c) { ClickAt(CentreOf(c.cmdCancel)); }, IDNO},
      {"Alt+F4", false, [](const Controls& c) { Keys(c.dialog, "alt+F4"); }, IDNO},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const double started = SecondsNow();
    UINT answer = 0;
    std::thread question([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      answer = copy.AskW(kMove, 576, kSource, kDestination);
      CoUninitialize();
    });
    const Controls c = WaitForDialog();
    // Cancel is armed one second (rounded) after the thread's start-up.
    if (k.cancel) WaitFor([&] { return SecondsNow() >= started + 1.6 || SecondsNow() < started; });
    k.act(c);
    question.join();
    EXPECT_EQ(answer, k.answer);
  }
}

// ---------------------------------------------------------------------------
// Resources: nothing of a dialog outlives it.

TEST(Resources, TheCountsSeeObjectsComeAndGo) {
  // The first round also brings the system's own objects for good (the first
  // window of a thread, the first handles of the window system).
  for (int round = 0; round < 2; ++round) {
    const Counts before = CountNow();
    Counts during{};
    {
      raii::unique_hbrush brushes[5] = {
          raii::unique_hbrush(CreateSolidBrush(1)), raii::unique_hbrush(CreateSolidBrush(2)),
          raii::unique_hbrush(CreateSolidBrush(3)), raii::unique_hbrush(CreateSolidBrush(4)),
          raii::unique_hbrush(CreateSolidBrush(5))};
      raii::unique_handle events[3] = {raii::unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                                       raii::unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                                       raii::unique_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
      raii::unique_hwnd window(
          CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
      during = CountNow();
    }
    const Counts after = CountNow();
    if (round == 0) continue;
    EXPECT_EQ(during.gdi, before.gdi + 5);
    EXPECT_EQ(during.handles, before.handles + 3);
    EXPECT_GT(during.user, before.user);
    EXPECT_EQ(after.gdi, before.gdi);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.user, before.user);
  }
}

TEST(Resources, TwoHundredDialogsLeaveNoUserGdiOrKernelObjectsBehind) {
  ts::InterceptorCopy copy("intercept=1\r\n");
  // The user: answers every dialog as it comes, in turns by OK, by Cancel
  // (then the close command, for the clicks the guard swallows) and by the
  // close command after the credits panel was shown and its link hovered.
  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};
  std::thread user([&] {
    while (!stop) {
      const HWND d = FindDialog();
      const Controls c = d ? ControlsOf(d) : Controls{};
      if (!d || !c.cmdCancel || FocusOf(d) != c.cmdCancel) {
        Sleep(1);
        continue;
      }
      switch (answered % 3) {
        case 0:
          PostMessageW(c.cmdOk, BM_CLICK, 0, 0);
          break;
        case 1:
          PostMessageW(c.cmdCancel, BM_CLICK, 0, 0);
          PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
        default:
          PostMessageW(d, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(380, 20));
          PostMessageW(d, WM_LBUTTONUP, 0, MAKELPARAM(380, 20));
          PostMessageW(c.picCR, WM_MOUSEMOVE, 0, MAKELPARAM(40, 82));
          PostMessageW(d, WM_MOUSEMOVE, 0, MAKELPARAM(5, 150));
          PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
          break;
      }
      WaitFor([&] { return Gone(d); });
      ++answered;
    }
  });
  Counts settled{}, end{};
  ts::RunOnNewThread([&] {
    for (int i = 0; i < 200; ++i) {
      const UINT answer = copy.AskW(kMove, 576, kSource, kDestination);
      EXPECT_TRUE(answer == IDYES || answer == IDNO);
      if (i == 4) settled = CountNow();
    }
    end = CountNow();
  });
  stop = true;
  user.join();
  EXPECT_EQ(answered, 200);
  EXPECT_LE(end.user, settled.user);
  EXPECT_LE(end.gdi, settled.gdi);
  EXPECT_LE(end.handles, settled.handles);
  printf("after 5 dialogs: %lu USER, %lu GDI, %lu handles; after 200: %lu, %lu, %lu\n", settled.user, settled.gdi,
         settled.handles, end.user, end.gdi, end.handles);
}

// ---------------------------------------------------------------------------
// Fonts.

TEST(Fonts, TheNamedFacesOrTheirMetricCompatibleStandIns) {
  {
    raii::unique_window_dc screen(nullptr);
    EXPECT_EQ(ambrix::ui::FirstInstalledFace(screen.get(), {L"Ambrix No Such Face", L"Liberation Mono"}),
              L"Liberation Mono");
    EXPECT_EQ(ambrix::ui::FirstInstalledFace(screen.get(), {L"Ambrix No Such Face"}), L"Ambrix No Such Face");
  }
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  struct Case {
    HWND control;
    const wchar_t* face;
    const wchar_t* standIn;
  } cases[] = {{c.txtSource, L"Arial", L"Liberation Sans"},
               {c.txtDestination, L"Arial", L"Liberation Sans"},
               {c.cmdOk, L"MS Sans Serif", L"Microsoft Sans Serif"},
               {c.cmdCancel, L"MS Sans Serif", L"Microsoft Sans Serif"}};
  raii::unique_window_dc screen(nullptr);
  for (const auto& k : cases) {
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(k.control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -11) << "8.25 points at 96 DPI";
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_TRUE(std::wstring(lf.lfFaceName) == k.face || std::wstring(lf.lfFaceName) == k.standIn)
        << Utf8(lf.lfFaceName);
    // And what the system really draws with is that face.
    raii::select_object sel(screen.get(), font);
    wchar_t drawn[LF_FACESIZE] = {};
    GetTextFaceW(screen.get(), LF_FACESIZE, drawn);
    EXPECT_STREQ(drawn, lf.lfFaceName);
  }
  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// The credits panel.

namespace {

// Points on the dialog (client pixels at 96 DPI): on the title label beyond
// its text, on the dialog's own surface, on the panel away from the link and
// on the link (panel client pixels).
constexpr POINT kOnTitle{380, 20}, kOnBackground{5, 150}, kOnPanel{100, 40}, kOnLink{40, 82};

// The link's box inside the panel's window (its client area starts after the
// one-pixel border): left 6, top 74, 135 x 17.
constexpr RECT kLinkInPanelWindow{7, 75, 142, 92};

int Reddish(const Capture& shot, RECT box) {
  return Matching(shot, box,
                  [](COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 100 && GetBValue(c) < 100; });
}
int Bluish(const Capture& shot, RECT box) {
  return Matching(shot, box,
                  [](COLORREF c) { return GetBValue(c) > 180 && GetRValue(c) < 100 && GetGValue(c) < 100; });
}

}  // namespace

TEST(Credits, TitleClicksToggleThePanelWithTheSameLinesInTheSamePlaces) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  const Capture before(c.dialog);
  const auto shown = [&] { return IsWindowVisible(c.picCR) != FALSE; };

  ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
  ASSERT_TRUE(WaitFor(shown));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.picCR)), Describe(k96.picCR));
  const Capture first(c.picCR);
  Capture(c.dialog).Save(L"dialog-credits-96dpi.bmp");
  ASSERT_EQ(first.width(), 150);
  ASSERT_EQ(first.height(), 100);
  std::string where;
  EXPECT_EQ(StrayPixels(first, {0, 0, 150, 100}, GetSysColor(COLOR_WINDOWFRAME), {{1, 1, 149, 99}}, &where), 0)
      << "border " << where;
  // Three lines on #FFFFCC: the version printed at (5, 5), the notice from
  // x 14 and the link from x 6 (client pixels), nothing elsewhere.
  const RECT version{6, 6, 149, 20}, notice{15, 53, 135, 70};
  EXPECT_EQ(StrayPixels(first, {1, 1, 149, 99}, kPanel, {version, notice, kLinkInPanelWindow}, &where), 0) << where;
  const auto leftmostInk = [&](RECT box) {
    for (int x = box.left; x < box.right; ++x)
      for (int y = box.top; y < box.bottom; ++y)
        if (first.at(x, y) != kPanel) return x - 1;  // in client pixels
    return -1;
  };
  EXPECT_GE(leftmostInk(version), 5);
  EXPECT_LE(leftmostInk(version), 7);
  EXPECT_GE(leftmostInk(notice), 14);
  EXPECT_LE(leftmostInk(notice), 16);
  EXPECT_GE(leftmostInk(kLinkInPanelWindow), 6);
  EXPECT_LE(leftmostInk(kLinkInPanelWindow), 8);
  EXPECT_GT(Bluish(first, kLinkInPanelWindow), 20);
  EXPECT_EQ(Reddish(first, kLinkInPanelWindow), 0);

  ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
  ASSERT_TRUE(WaitFor([&] { return !shown(); }));
  // What the panel covered is shown again (the buttons, outside it, may have
  // lost the hover look of a pointer left over them by an earlier test).
  const Capture after(c.dialog);
  int differing = 0;
  for (int y = k96.picCR.top; y < k96.picCR.bottom; ++y)
    for (int x = k96.picCR.left; x < k96.picCR.right; ++x) differing += after.at(x, y) != before.at(x, y);
  EXPECT_EQ(differing, 0) << "what the panel covered is shown again";

  ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
  ASSERT_TRUE(WaitFor(shown));
  EXPECT_TRUE(Capture(c.picCR) == first) << "printed again over the same place";

  // A click on the panel hides it, and so does one on the dialog's surface.
  ClickAt(ScreenPoint(c.picCR, kOnPanel.x, kOnPanel.y));
  EXPECT_TRUE(WaitFor([&] { return !shown(); }));
  ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
  ASSERT_TRUE(WaitFor(shown));
  ClickAt(ScreenPoint(c.dialog, kOnBackground.x, kOnBackground.y));
  EXPECT_TRUE(WaitFor([&] { return !shown(); }));
  // None of it answers.
  EXPECT_FALSE(q.done());
  RefuseWithTheCloseCommand(q, c);
}

TEST(Credits, TheLinkTurnsRedUnderTheMouseWithTheHandCursor) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  const ambrix::ui::CreditsPanel& credits = ambrix::ui::FrmCH::OfWindow(c.dialog)->Credits();
  ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(c.picCR) != FALSE; }));
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  const auto linkIs = [&](bool red) {
    return WaitFor([&] {
      const Capture shot(c.picCR);
      return red ? Reddish(shot, kLinkInPanelWindow) > 20 && Bluish(shot, kLinkInPanelWindow) == 0
                 : Bluish(shot, kLinkInPanelWindow) > 20 && Reddish(shot, kLinkInPanelWindow) == 0;
    });
  };

  MoveMouse(ScreenPoint(c.picCR, kOnLink.x, kOnLink.y));
  EXPECT_TRUE(WaitFor([&] { return credits.LinkHover(); }));
  EXPECT_TRUE(linkIs(true));
  EXPECT_TRUE(WaitFor([&] { return CursorShown() == hand; }));

  MoveMouse(ScreenPoint(c.picCR, kOnPanel.x, kOnPanel.y));
  EXPECT_TRUE(WaitFor([&] { return !credits.LinkHover(); }));
  EXPECT_TRUE(linkIs(false));
  EXPECT_TRUE(WaitFor([&] { return CursorShown() == arrow; }));

  MoveMouse(ScreenPoint(c.picCR, kOnLink.x, kOnLink.y));
  EXPECT_TRUE(WaitFor([&] { return credits.LinkHover(); }));
  EXPECT_TRUE(linkIs(true));
  // Straight from the link onto the dialog's surface.
  MoveMouse(ScreenPoint(c.dialog, kOnBackground.x, kOnBackground.y));
  EXPECT_TRUE(WaitFor([&] { return !credits.LinkHover(); }));
  EXPECT_TRUE(linkIs(false));

  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// The website link and the browser it starts.

TEST(Website, TheBrowserCommandOrElseTheShellStartsTheAddressAndNothingElseStarts) {
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\http", 0, KEY_READ, raii::unique_hkey().put()),
            ERROR_SUCCESS)
      << "a per-user http class would hide the machine's";
  const std::wstring recorder = RECORDER_PATH;
  const std::wstring quoted = L"\"" + recorder + L"\"";
  const std::string recorderA = ts::Narrow(recorder);
  const std::string address = "http://www.example.org/ambrix-test";
  const std::string secure = "https://www.example.org/ambrix-test";
  struct Case {
    const char* name;
    std::string website;
    std::wstring http;    // empty: no http class at all
    std::wstring https;   // what the shell uses for an https address
    std::string started;  // the recorder's command line; empty: nothing starts
  } cases[] = {
      {"quoted path and options: the program, given the address", address, quoted + L" --new-window",
       quoted + L" --via-shell \"%1\"", "\"" + recorderA + "\" " + address},
      {"no double quote: the shell", address, recorder + L" --via-shell %1", L"",
       recorderA + " --via-shell " + address},
      {"the last quote after the program: no path, the shell", address, quoted + L" --via-shell \"%1\"", L"",
       "\"" + recorderA + "\" --via-shell \"" + address + "\""},
      {"no http class: the shell", secure, L"", quoted + L" --via-shell \"%1\"",
       "\"" + recorderA + "\" --via-shell \"" + secure + "\""},
      {"a program path as the address", recorderA, quoted + L" --new-window", quoted + L" --via-shell \"%1\"", ""},
      {"a file address", "file:///" + recorderA, quoted + L" --new-window", quoted + L" --via-shell \"%1\"", ""},
      {"an address with an extra argument", "http://www.example.org/\" --evil \"", quoted + L" --new-window",
       quoted + L" --via-shell \"%1\"", ""},
  };
  KeyTreeForTests http(L"http", HKEY_LOCAL_MACHINE, L"Software\\Classes\\http");
  KeyTreeForTests https(L"https", HKEY_LOCAL_MACHINE, L"Software\\Classes\\https");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\http");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\https");
    if (!k.http.empty()) http.SetCommand(k.http);
    if (!k.https.empty()) https.SetCommand(k.https);
    RecorderSession recorders;
    ts::CoreFolder folder(("intercept=1\r\nwebsite=" + k.website + "\r\n").c_str());
    Question q(folder);
    const Controls c = WaitForDialog();
    ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(c.picCR) != FALSE; }));
    ClickAt(ScreenPoint(c.picCR, kOnLink.x, kOnLink.y));
    if (!k.started.empty()) {
      ASSERT_TRUE(WaitFor([&] { return !recorders.Lines().empty(); })) << "nothing started";
      EXPECT_EQ(recorders.Lines(), k.started + "\n");
    } else {
      // The panel's next click is handled after the link's: once it has
      // hidden the panel, whatever the link started would be running.
      ClickAt(ScreenPoint(c.dialog, kOnTitle.x, kOnTitle.y));
      ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(c.picCR); }));
      EXPECT_EQ(RunningRecorders(), 0);
      EXPECT_EQ(recorders.Lines(), "");
    }
    // The link neither answers nor closes.
    EXPECT_FALSE(q.done());
    RefuseWithTheCloseCommand(q, c);
  }
}

// ---------------------------------------------------------------------------
// 120 DPI, in a child of this program started while the setting is 120
// (dpi_child.h).

TEST(Look, At120DpiEveryFigureIsScaledAndTruncated) {
  EXPECT_EQ(RunChildAtDpi(120, L"DpiChild.*"), 0u) << "the child's report is above";
}

// Run only as the child of the test above (ctest leaves it out of the run).
TEST(DpiChild, TheDialogAt120Dpi) {
  const int dpi = ChildScreenDpi();
  ASSERT_EQ(dpi, 120);
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  EXPECT_EQ(ambrix::ui::FrmCH::OfWindow(c.dialog)->DpiScale(), 1.25);
  ExpectLayout(c, k120);
  ClickAt(ScreenPoint(c.dialog, 475, 25));
  ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(c.picCR) != FALSE; }));
  EXPECT_EQ(Describe(RectIn(c.dialog, c.picCR)), Describe(k120.picCR));
  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// The button control's own look.

TEST(Button, HoverLookLeavesAButtonThatOpenedUnderThePointer) {
  // The pointer rests where OK will appear (the dialog is centred), so the
  // button is hovered without ever being entered; then it leaves the dialog.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - 440) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - 244) / 2;
  MoveMouse(POINT{left + 224 + 40, top + 216 + 10});
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  const auto face = [](HWND button) { return Capture(button).at(3, 3); };
  const COLORREF plain = GetSysColor(COLOR_BTNFACE);
  MoveMouse(POINT{left + 224 + 41, top + 216 + 11});
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdOk) != plain; })) << "no hover look";
  MoveMouse(POINT{2, 2});
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdOk) == plain; })) << "the hover look stays";
  RefuseWithTheCloseCommand(q, c);
}

TEST(Button, HoverLookAndFocusRectangleFollowTheMouseAndTheFocus) {
  ts::CoreFolder folder("intercept=1\r\n");
  Question q(folder);
  const Controls c = WaitForDialog();
  // A pixel of the face inside the raised edge, away from caption and focus.
  const auto face = [](HWND button) { return Capture(button).at(3, 3); };
  // Pixels of the dotted focus line, four pixels inside the top edge.
  const auto dots = [](HWND button) {
    const Capture shot(button);
    int n = 0;
    for (int x = 4; x < shot.width() - 4; ++x) n += shot.at(x, 4) != shot.at(3, 3);
    return n;
  };
  const COLORREF plain = GetSysColor(COLOR_BTNFACE);
  const POINT away = ScreenPoint(c.dialog, kOnBackground.x, kOnBackground.y);
  MoveMouse(away);
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdOk) == plain && face(c.cmdCancel) == plain; }));

  MoveMouse(CentreOf(c.cmdOk));
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdOk) != plain; })) << "no hover look";
  const COLORREF hot = face(c.cmdOk);
  EXPECT_GE(GetRValue(hot) + GetGValue(hot) + GetBValue(hot), GetRValue(plain) + GetGValue(plain) + GetBValue(plain));
  // Straight from one button onto the other, then off both.
  MoveMouse(CentreOf(c.cmdCancel));
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdOk) == plain && face(c.cmdCancel) == hot; }));
  MoveMouse(away);
  EXPECT_TRUE(WaitFor([&] { return face(c.cmdCancel) == plain; })) << "the hover look stays";

  EXPECT_GT(dots(c.cmdCancel), 20);
  EXPECT_EQ(dots(c.cmdOk), 0);
  Keys(c.dialog, "shift+Tab");
  EXPECT_TRUE(WaitFor([&] { return dots(c.cmdOk) > 20 && dots(c.cmdCancel) == 0; }));
  RefuseWithTheCloseCommand(q, c);
}

// ---------------------------------------------------------------------------
// The modal loop serves the whole thread.

TEST(Modal, AQuestionFromInsideTheLoopGetsADialogOfItsOwn) {
  // The outer dialog is closed without an answer, or answered OK; either way
  // it answers for itself and the log names each question's own operation.
  for (const bool outerOk : {false, true}) {
    SCOPED_TRACE(outerOk ? "outer OK" : "outer closed");
    ts::CoreFolder folder("intercept=1\r\nlogfile=activity\r\n");
    std::atomic<HWND> relay{nullptr};
    std::atomic<UINT> inner{0};
    UINT outer = 0;
    // A window of the asking thread, as Explorer's are, that asks a second
    // question when told to: the message reaches it through the dialog's loop.
    struct Relay {
      static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_APP) {
          *reinterpret_cast<std::atomic<UINT>*>(wp) = ts::AskW(kMove, 576, L"C:\\inner", L"D:\\inner");
          return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
      }
    };
    std::atomic<bool> done{false};
    std::thread question([&] {
      folder.OnNewThread([&] {
        raii::unique_hwnd window(
            CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
        SetWindowLongPtrW(window.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Relay::Proc));
        relay = window.get();
        outer = ts::AskW(kMove, 576, kSource, kDestination);
      });
      done = true;
    });
    // Whatever fails, the dialogs are closed and the thread joined.
    raii::scope_exit finish([&] {
      while (!done) {
        if (HWND d = FindDialog()) PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
        Sleep(20);
      }
      question.join();
    });
    const Controls first = WaitForDialog();
    ASSERT_TRUE(WaitFor([&] { return relay.load() != nullptr; }));
    PostMessageW(relay, WM_APP, reinterpret_cast<WPARAM>(&inner), 0);
    Controls second;
    ASSERT_TRUE(WaitFor([&] {
      const HWND d = FindDialog(first.dialog);
      if (!d) return false;
      second = ControlsOf(d);
      return second.cmdCancel && FocusOf(d) == second.cmdCancel;
    }));
    EXPECT_TRUE(IsWindowVisible(first.dialog));
    PostMessageW(second.cmdOk, BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return inner.load() != 0; }));
    EXPECT_EQ(inner.load(), static_cast<UINT>(IDYES));
    EXPECT_TRUE(Gone(second.dialog));
    // The first dialog is still there and still answers.
    EXPECT_TRUE(IsWindowVisible(first.dialog));
    if (outerOk) PostMessageW(first.cmdOk, BM_CLICK, 0, 0);
    else PostMessageW(first.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    EXPECT_EQ(outer, static_cast<UINT>(outerOk ? IDYES : IDNO));
    EXPECT_TRUE(Gone(first.dialog));
    finish.dismiss();
    question.join();
    const std::string log = ts::ReadFileBytes(folder.dir() / L"activity.txt");
    const auto innerAt = log.find("| Move | C:\\inner ---> D:\\inner\r\n");
    EXPECT_NE(innerAt, std::string::npos) << log;
    const std::string outerLine =
        std::string("| Move | ") + ts::Narrow(kSource) + " ---> " + ts::Narrow(kDestination) + "\r\n";
    EXPECT_EQ(log.find(outerLine) != std::string::npos, outerOk) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), outerOk ? 2 : 1) << log;
  }
}

TEST(Modal, AQuitMessageClosesTheDialogAndIsLeftForTheThreadsOwnLoop) {
  ts::CoreFolder folder("intercept=1\r\n");
  std::atomic<DWORD> threadId{0};
  UINT answer = 0;
  bool quitLeft = false;
  WPARAM quitCode = 0;
  std::thread question([&] {
    folder.OnNewThread([&] {
      threadId = GetCurrentThreadId();
      answer = ts::AskW(kMove, 576, kSource, kDestination);
      MSG msg;
      quitLeft = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
      quitCode = msg.wParam;
    });
  });
  const Controls c = WaitForDialog();
  PostThreadMessageW(threadId, WM_QUIT, 42, 0);
  question.join();
  EXPECT_EQ(answer, static_cast<UINT>(IDNO));
  EXPECT_TRUE(quitLeft);
  EXPECT_EQ(quitCode, 42u);
  EXPECT_TRUE(Gone(c.dialog));
}
