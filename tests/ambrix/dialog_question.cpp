/*
 * Asks one question through CopyCallback on a worker thread and hands the result to the test's
 * thread. The worker stores state_ before the call, so a test can watch it while the dialog is
 * open. Answer and the destructor both wait for done_. ClockForTests routes the clock seam to
 * g_now, which a test may change mid-question.
 */
#include "dialog_question.h"

#include <gtest/gtest.h>

#include "core/log_facts.h"
#include "core/seams.h"
#include "gui_input.h"
#include "handler.h"
#include "test_support.h"

namespace ts {

Question::Question(const CoreFolder& folder, UINT func, UINT flags, HWND parent)
    : thread_([this, &folder, func, flags, parent] {
        folder.OnNewThread([&] {
          state_ = ambrix::AcquireState();
          ambrix::Handler* h = ambrix::Handler::Create();
          ICopyHookW* hook = h;
          answer_ = hook->CopyCallback(parent, func, flags, kSource, FILE_ATTRIBUTE_DIRECTORY, kDestination,
                                       FILE_ATTRIBUTE_DIRECTORY);
          h->Release();
          proceed_ = state_->Proceed;
          cancelArmTime_ = state_->CancelArmTime;
          // Set last, so a thread that sees it true can read answer_, proceed_ and cancelArmTime_
          // without a lock.
          done_ = true;
        });
      }) {}

Question::~Question() {
  // Looks again every 20 ms, because the dialog may not exist yet on the first pass.
  while (!done_) {
    if (HWND d = FindDialog()) PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
    Sleep(20);
  }
  thread_.join();
}

ambrix::InterceptorState& Question::state() {
  EXPECT_TRUE(WaitFor([&] { return Peek(state_) != nullptr; }));
  return *state_;
}

UINT Question::Answer() {
  EXPECT_TRUE(WaitFor([&] { return done_.load(); })) << "the dialog is still open";
  return answer_;
}

void RefuseWithAltF4(Question& q, const Controls& c) {
  Keys(c.dialog, "alt+F4");
  EXPECT_EQ(q.Answer(), static_cast<UINT>(IDNO));
}

void RefuseWithTheCloseCommand(Question& q, const Controls& c) {
  PostMessageW(c.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(q.Answer(), static_cast<UINT>(IDNO));
}

std::atomic<double> g_now{43200.0};

namespace {
double TestClock() { return g_now.load(); }
}  // namespace

ClockForTests::ClockForTests(double now) {
  // Stored before the seam is set, so no reading through it gets an older time.
  g_now = now;
  ambrix::SetSeamForTests(&ambrix::Seams::clock, &TestClock);
}

ClockForTests::~ClockForTests() { ambrix::SetSeamForTests(&ambrix::Seams::clock, nullptr); }

double SecondsNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  // For example, 13:30:15.250 gives 46800 + 1800 + 15 + 0.25 = 48615.25.
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

}  // namespace ts
