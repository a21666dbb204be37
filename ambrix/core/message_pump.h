// Processing of the thread's pending messages while the interceptor waits or
// reads: at once, or paced inside a long loop.
#pragma once

#include <windows.h>

namespace ambrix {

// Dispatches what is queued for the calling thread, then returns. A WM_QUIT
// found on the way is put back for the thread's own loop.
void PumpPendingMessages();

// Lets the thread's pending messages be processed from inside a long loop
// without paying for it at every step: at the first step, then at the first
// step after `intervalMs` have passed since the last processing ended. Keeps
// the caller's windows answering while it reads a file of any length.
class PacedMessagePump {
public:
  explicit PacedMessagePump(void (*pump)() = PumpPendingMessages, DWORD intervalMs = 5)
      : pump_(pump), intervalMs_(intervalMs) {}
  void Step() {
    if (started_ && GetTickCount() - last_ < intervalMs_) return;
    started_ = true;
    pump_();
    last_ = GetTickCount();
  }

private:
  void (*pump_)();
  DWORD intervalMs_;
  bool started_ = false;
  DWORD last_ = 0;
};

}  // namespace ambrix
