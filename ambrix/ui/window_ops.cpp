#include "window_ops.h"

#include <algorithm>
#include <climits>

#include "core/text/placement.h"

namespace ambrix::ui {

void ReadWorkArea(InterceptorState& state) {
  RECT area;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return;
  state.Placement.workAreaHeight = area.bottom - area.top;
  state.Placement.workAreaWidth = area.right - area.left;
}

void ComputeDialogPlacement(InterceptorState& state, int dialogWidth, int dialogHeight) {
  state.Placement.top = CentreOffset(state.Placement.workAreaHeight, dialogHeight);
  state.Placement.left = CentreOffset(GetSystemMetrics(SM_CXSCREEN), dialogWidth);
  const bool fixedLeft = state.settings.fpx > 0, fixedTop = state.settings.fpy > 0;
  if (fixedLeft) state.Placement.left = state.settings.fpx;
  if (fixedTop) state.Placement.top = state.settings.fpy;
  if (!fixedLeft && !fixedTop) return;
  // A fixed position beyond every screen (fpx=32767 was seen) would put a
  // modal dialog where nobody can answer it: the dialog is brought wholly
  // onto the monitor nearest to that position, or at least its top-left corner
  // when it is larger than the monitor. The setting itself stays.
  const auto clampEdge = [](int64_t v) {
    return static_cast<LONG>(std::min<int64_t>(std::max<int64_t>(v, LONG_MIN), LONG_MAX));
  };
  const RECT wanted{state.Placement.left, state.Placement.top, clampEdge(int64_t{state.Placement.left} + dialogWidth),
                    clampEdge(int64_t{state.Placement.top} + dialogHeight)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  const RECT& m = monitor.rcMonitor;
  state.Placement.left = KeepWithin(state.Placement.left, dialogWidth, m.left, m.right);
  state.Placement.top = KeepWithin(state.Placement.top, dialogHeight, m.top, m.bottom);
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
