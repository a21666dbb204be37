#include "message_pump.h"

namespace ambrix {

namespace {
void (*g_pumpObserver)() = nullptr;
}

void SetPumpObserverForTests(void (*observer)()) { g_pumpObserver = observer; }

void PumpPendingMessages() {
  if (g_pumpObserver) g_pumpObserver();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace ambrix
