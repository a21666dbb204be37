#include "gui_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "test_support.h"
#include "unix_commands.h"

namespace ts {

namespace {

void Xdotool(const std::string& arguments) { RunUnixCommand("/usr/bin/xdotool " + arguments); }

// The X server's side of a window. Input from xdotool goes through the X
// server: a pointer event to the X window under the pointer, a key to the X
// window that has the input focus. Wine hands it on from there (a key to the
// focus of the Win32 foreground window). With Managed=N there is no window
// manager: Wine maps the dialog's X window itself and, as the Win32 focus
// comes into it, asks the X server for the input focus. The dialog's thread
// sends those requests over its own X connection, after the Win32 side has
// changed, and on a loaded machine they reach the server well after the test
// sees the dialog in the foreground. An event sent before goes to whatever
// is under the pointer (often the root window, which nobody reads): lost.

// The X window that Wine made for a top-level window: its id is kept in this
// window property.
unsigned long XWindowOf(HWND window) {
  return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropA(window, "__wine_x11_whole_window")));
}

struct XView {
  bool viewable = false;  // mapped, and so are its ancestors
  RECT rect{};            // on the screen
  bool focused = false;   // the X input focus is this very window
};

long Figure(const std::string& text, const char* label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : strtol(text.c_str() + at + strlen(label), nullptr, 10);
}

// What the X server knows of the window, asked in one go. getwindowfocus -f
// reports the focus window itself, not a managed client found around it.
XView XViewOf(HWND window) {
  XView view;
  const unsigned long id = XWindowOf(window);
  if (!id) return view;
  const std::string out =
      RunUnixCommand("/usr/bin/xdotool getwindowfocus -f; /usr/bin/xwininfo -id " + std::to_string(id));
  view.focused = strtoul(out.c_str(), nullptr, 10) == id;
  view.viewable = out.find("Map State: IsViewable") != std::string::npos;
  const long x = Figure(out, "Absolute upper-left X:"), y = Figure(out, "Absolute upper-left Y:");
  view.rect = RECT{x, y, x + Figure(out, "Width:"), y + Figure(out, "Height:")};
  return view;
}

// Shown by the X server where Win32 has placed it: a pointer event there
// reaches it.
bool ShownOnX(HWND top) {
  RECT placed;
  if (!GetWindowRect(top, &placed)) return false;
  const XView view = XViewOf(top);
  return view.viewable && EqualRect(&view.rect, &placed);
}

// Where a key pressed now would go. It reaches the window when the window is
// the Win32 foreground with the focus on itself or one of its controls, and
// its X window is shown where Win32 placed it and has the X input focus.
enum class KeysGo { Elsewhere, ElsewhereOnX, ToTheWindow };

KeysGo WhereKeysGo(HWND top) {
  const auto win32 = [top] {
    const HWND focus = FocusOf(top);
    return GetForegroundWindow() == top && focus && (focus == top || IsChild(top, focus));
  };
  if (!win32()) return KeysGo::Elsewhere;
  RECT placed;
  GetWindowRect(top, &placed);
  const XView view = XViewOf(top);
  if (!view.viewable || !EqualRect(&view.rect, &placed)) return KeysGo::Elsewhere;
  if (!view.focused) return KeysGo::ElsewhereOnX;
  return win32() ? KeysGo::ToTheWindow : KeysGo::Elsewhere;
}

// Waits until the window that Win32 has under the point, when it is one of
// this program's, is shown by the X server at its place. Elsewhere (the
// desktop) there is nothing to wait for.
bool PointerLandsAt(POINT screen) {
  const HWND at = WindowFromPoint(screen);
  const HWND top = at ? GetAncestor(at, GA_ROOT) : nullptr;
  DWORD pid = 0;
  if (top) GetWindowThreadProcessId(top, &pid);
  if (pid != GetCurrentProcessId()) return true;
  const bool shown = WaitFor([&] { return ShownOnX(top); });
  EXPECT_TRUE(shown) << "the X server does not show the window under (" << screen.x << "," << screen.y << ")";
  return shown;
}

// For a failure's message: where keys would go now, on both sides.
std::string DescribeInputState(HWND top) {
  const XView view = XViewOf(top);
  std::string focus = RunUnixCommand("/usr/bin/xdotool getwindowfocus -f");
  focus.erase(std::find_if(focus.begin(), focus.end(), [](char ch) { return ch == '\n'; }), focus.end());
  char text[256];
  snprintf(text, sizeof text, " (X window %lu %s at %s%s; X focus %s; Win32 foreground %p, focus %p, dialog %p)",
           XWindowOf(top), view.viewable ? "shown" : "not shown", Describe(view.rect).c_str(),
           view.focused ? ", focused" : "", focus.c_str(), static_cast<void*>(GetForegroundWindow()),
           static_cast<void*>(FocusOf(top)), static_cast<void*>(top));
  return text;
}

std::string XY(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

}  // namespace

void MoveMouse(POINT screen) {
  if (PointerLandsAt(screen)) Xdotool("mousemove " + XY(screen));
}
void ClickAt(POINT screen) {
  if (PointerLandsAt(screen)) Xdotool("mousemove " + XY(screen) + " click 1");
}

// Wine asks the X server for the focus as the dialog's thread handles the
// window's mapping, and stamps the request with that thread's last message
// time. Once this process has had an input event, a thread that has taken
// no message yet (a question's fresh thread) stamps it with a time long
// past, and the X server ignores it: the X focus stays where it was (the
// root window, once the last dialog went) and no key would reach the dialog.
// Without a window manager (Managed=N) nobody else moves the focus; the test
// gives it, as a window manager would, once the Win32 side and the mapping
// are right.
void Keys(HWND dialog, const std::string& keys) {
  const bool ready = WaitFor([&] {
    switch (WhereKeysGo(dialog)) {
      case KeysGo::ToTheWindow:
        return true;
      case KeysGo::ElsewhereOnX:
        Xdotool("windowfocus " + std::to_string(XWindowOf(dialog)));
        return false;  // looked at again on the next round
      default:
        return false;
    }
  });
  EXPECT_TRUE(ready) << "the dialog does not take keys: " << keys << DescribeInputState(dialog);
  if (ready) Xdotool("key " + keys);
}

Controls WaitForDialog() {
  Controls c;
  EXPECT_TRUE(WaitFor([&] {
    HWND d = FindDialog();
    if (!d) return false;
    c = ControlsOf(d);
    return c.cmdCancel && GetForegroundWindow() == d && FocusOf(d) == c.cmdCancel && ShownOnX(d);
  })) << "no dialog came up";
  return c;
}

HCURSOR CursorShown() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  GetCursorInfo(&info);
  return info.hCursor;
}

}  // namespace ts
