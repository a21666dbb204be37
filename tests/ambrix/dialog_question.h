// A question asked on a thread of its own, so that the test's thread can be
// the user in front of the dialog; the usual ways to refuse it; and the
// clock that the dialog's Cancel guard reads.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/state.h"
#include "core_fixture.h"
#include "dialog_windows.h"

namespace ts {

constexpr UINT kMove = 1, kCopy = 2;  // the shell's operation codes

constexpr const wchar_t* kSource = L"C:\\Users\\Ann\\Documents\\Projects";
constexpr const wchar_t* kDestination = L"D:\\Archive\\2026";

// The dialog thread writes these while this thread looks; a whole aligned
// word is read in one piece, and the test only waits for a value to appear.
template <typename T>
T Peek(const T& field) {
  return *static_cast<const volatile T*>(&field);
}

// The question from kSource to kDestination, through a Handler made in this
// program, asked when it is made; what the thread's state held at the end is
// kept for the test.
class Question {
public:
  explicit Question(const CoreFolder& folder, UINT func = kMove, UINT flags = 576, HWND parent = nullptr);
  // A test that failed half-way leaves its dialog open: it is closed, so
  // that the failure is reported instead of the watchdog's.
  ~Question();
  Question(const Question&) = delete;
  Question& operator=(const Question&) = delete;
  // The thread's state while the question runs.
  ambrix::InterceptorState& state();
  // The answer, once the dialog has gone.
  UINT Answer();
  bool done() const { return done_; }
  bool proceed() const { return proceed_; }
  int32_t cancelArmTime() const { return cancelArmTime_; }

private:
  ambrix::InterceptorState* state_ = nullptr;
  UINT answer_ = 0;
  bool proceed_ = false;
  int32_t cancelArmTime_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The system's close command from the keyboard: the question is refused.
void RefuseWithAltF4(Question& q, const Controls& c);

// The same command as a message, for the tests that are about something
// else: it cannot miss the dialog the way a key sent too early can.
void RefuseWithTheCloseCommand(Question& q, const Controls& c);

// The clock that the Cancel guard reads, set by the test: while a
// ClockForTests lives, the guard reads g_now.
extern std::atomic<double> g_now;
class ClockForTests {
public:
  explicit ClockForTests(double now);
  ~ClockForTests();
  ClockForTests(const ClockForTests&) = delete;
  ClockForTests& operator=(const ClockForTests&) = delete;
};

// The real clock as the guard reads it: seconds since local midnight.
double SecondsNow();

}  // namespace ts
