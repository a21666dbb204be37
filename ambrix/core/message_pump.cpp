/*
 * Runs the calling thread's queued messages without blocking, up to a quit.
 */
#include "message_pump.h"

#include "seams.h"

namespace ambrix {

void PumpPendingMessages() {
  if (const auto observer = CurrentSeams().pumpObserver) observer();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      // Peeking on would fetch the reposted quit again, endlessly.
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace ambrix
