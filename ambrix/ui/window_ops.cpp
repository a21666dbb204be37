#include "window_ops.h"

#include <algorithm>
#include <climits>

#include "core/text/placement.h"
#include "win32_raii.h"

namespace ambrix::ui {

void ReadWorkArea(DialogPlacement& placement) {
  RECT area;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return;
  placement.workAreaHeight = area.bottom - area.top;
  placement.workAreaWidth = area.right - area.left;
}

DialogPlacement ComputeDialogPlacement(const Settings& settings, DialogPlacement p, int dialogWidth,
                                       int dialogHeight) {
  p.top = CentreOffset(p.workAreaHeight, dialogHeight);
  p.left = CentreOffset(GetSystemMetrics(SM_CXSCREEN), dialogWidth);
  const bool fixedLeft = settings.fpx > 0, fixedTop = settings.fpy > 0;
  if (fixedLeft) p.left = settings.fpx;
  if (fixedTop) p.top = settings.fpy;
  if (!fixedLeft && !fixedTop) return p;
  // A fixed position beyond every screen (fpx=32767 was seen) would put a
  // modal dialog where nobody can answer it: the dialog is brought wholly
  // onto the monitor nearest to that position, or at least its top-left corner
  // when it is larger than the monitor. The setting itself stays.
  const auto clampEdge = [](int64_t v) {
    return static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(v, LONG_MIN), LONG_MAX));
  };
  const RECT wanted{p.left, p.top, clampEdge(int64_t{p.left} + dialogWidth),
                    clampEdge(int64_t{p.top} + dialogHeight)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) return p;
  const RECT& m = monitor.rcMonitor;
  p.left = KeepWithin(p.left, dialogWidth, m.left, m.right);
  p.top = KeepWithin(p.top, dialogHeight, m.top, m.bottom);
  return p;
}

double ScreenDpiScale(HWND window) {
  raii::unique_window_dc screen(window);
  return screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) / 96.0 : 1.0;
}

void SetTopmost(HWND window, bool on) {
  SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void ForceForeground(HWND window) {
  const HWND foreground = GetForegroundWindow();
  if (foreground == window) return;
  const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
  const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
  if (foregroundThread != windowThread) {
    // Windows lets a thread take the foreground only while it shares the
    // input state of the current foreground thread; detach right after.
    AttachThreadInput(foregroundThread, windowThread, TRUE);
    SetForegroundWindow(window);
    AttachThreadInput(foregroundThread, windowThread, FALSE);
  } else {
    SetForegroundWindow(window);
  }
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
}

void ChangeDialogExStyle(HWND window, LONG_PTR bits, bool on) {
  LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  style = on ? (style | bits) : (style & ~bits);
  SetWindowLongPtrW(window, GWL_EXSTYLE, style);
  RefreshDialogFrame(window);
}

void RefreshDialogFrame(HWND window) {
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

}  // namespace ambrix::ui
