// The real interceptor listed in the handler list: a question through the
// dispatcher reaches Ambrix's Handler and its answer comes back.
#include <gtest/gtest.h>

#include <thread>

#include "switchyard_fixture.h"

namespace {

constexpr UINT kMove = 1, kCopy = 2;
constexpr UINT kFlags = 0x240;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
constexpr char kAmbrixHandler[] = "{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";

// The top-level windows of this thread, hidden ones included.
BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}
int WindowsOfThisThread() {
  int n = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&n));
  return n;
}

}  // namespace

TEST(WithAmbrix, AQuestionThroughTheDispatcherReachesHandlerAndItsAnswerComesBack) {
  // Ambrix in a folder of its own, registered in the test prefix: a copy is
  // not intercepted and goes ahead at once, a move is intercepted and refused
  // (a dialog that asks is closed with the system close command, which refuses).
  ts::InterceptorCopy ambrix("intercept=1\r\n");
  ASSERT_EQ(ambrix.Register(), S_OK);
  {
    sy::HandlerList list({kAmbrixHandler});
    sy::SwitchyardCopy copy;
    ts::WindowCloser closer;
    char srcA[] = "C:\\from", destA[] = "C:\\to";
    wchar_t srcW[] = L"C:\\from", destW[] = L"C:\\to";
    auto check = [&] {
      auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
      ASSERT_TRUE(hookA);
      raii::com_ptr<ICopyHookW> hookW;
      ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
      sy::ResetComCalls();
      const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
      EXPECT_EQ(hookW->CopyCallback(nullptr, kCopy, kFlags, srcW, dir, destW, dir), static_cast<UINT>(IDYES));
      EXPECT_EQ(hookA->CopyCallback(nullptr, kCopy, kFlags, srcA, dir, destA, dir), static_cast<UINT>(IDYES));
      EXPECT_EQ(hookW->CopyCallback(nullptr, kMove, kFlags, srcW, dir, destW, dir), static_cast<UINT>(IDNO));
      EXPECT_EQ(hookA->CopyCallback(nullptr, kMove, kFlags, srcA, dir, destA, dir), static_cast<UINT>(IDNO));
      const sy::ComCalls c = sy::ObservedComCalls();
      EXPECT_EQ(c.createInstance, 4);
      EXPECT_EQ(c.lastCreate, S_OK);
    };
    check();                    // this thread, in no apartment beforehand
    ts::RunOnNewThread(check);  // a thread already in an STA
  }
  EXPECT_EQ(ambrix.Unregister(), S_OK);
}

TEST(WithAmbrix, AGuardedMoveAskedFromTheMultithreadedApartmentIsAskedToo) {
  // Both DLLs registered as installed. From a thread in the multithreaded
  // apartment, COM makes a class of the "Apartment" model in a host STA of
  // its own and hands out a proxy, which the copy hook interfaces (no proxy
  // and stub) cannot cross: the move would go ahead unasked. Both classes
  // are made in the caller's apartment, whichever that is: the dispatcher
  // when the host makes it through COM (or loads it itself), the interceptor,
  // which keeps its state per thread and shows its dialog on the calling
  // thread, when the dispatcher makes it.
  ts::InterceptorCopy ambrix("intercept=1\r\n");
  ASSERT_EQ(ambrix.Register(), S_OK);
  {
    sy::SharedKeys shared;
    sy::HandlerList list({kAmbrixHandler});
    sy::SwitchyardCopy copy;
    ASSERT_EQ(copy.Register(), S_OK);
    for (const bool throughCom : {false, true}) {
      SCOPED_TRACE(throughCom ? "made through CoCreateInstance" : "made by its class object");
      ts::WindowCloser closer;  // closing the dialog refuses the move
      std::thread([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
          raii::com_ptr<ICopyHookA> hookA;
          if (throughCom) {
            EXPECT_EQ(
                CoCreateInstance(sy::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookA, hookA.put_void()),
                S_OK);
          } else {
            hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
          }
          raii::com_ptr<ICopyHookW> hookW;
          if (hookA) {
            EXPECT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
          }
          if (hookA && hookW) {
            char srcA[] = "C:\\from", destA[] = "C:\\to";
            wchar_t srcW[] = L"C:\\from", destW[] = L"C:\\to";
            const DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
            sy::ResetComCalls();
            EXPECT_EQ(hookW->CopyCallback(nullptr, kMove, kFlags, srcW, dir, destW, dir), static_cast<UINT>(IDNO));
            EXPECT_EQ(hookA->CopyCallback(nullptr, kMove, kFlags, srcA, dir, destA, dir), static_cast<UINT>(IDNO));
            EXPECT_EQ(hookA->CopyCallback(nullptr, kCopy, kFlags, srcA, dir, destA, dir), static_cast<UINT>(IDYES));
            const sy::ComCalls c = sy::ObservedComCalls();
            EXPECT_EQ(c.createInstance, 3);
            EXPECT_EQ(c.lastCreate, S_OK);
            EXPECT_EQ(c.uninitialize, c.initialize) << "each join of the apartment undone once";
            APTTYPE type{};
            APTTYPEQUALIFIER qualifier{};
            EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
            EXPECT_EQ(type, APTTYPE_MTA) << "the thread's own apartment stays";
          }
        }
        CoUninitialize();
      }).join();
      EXPECT_GE(closer.closed(), 2) << "each move was asked with the dialog";
    }
    EXPECT_EQ(copy.Unregister(), S_OK);
  }
  EXPECT_EQ(ambrix.Unregister(), S_OK);
}

// A thread without COM that asks through the dispatcher and then waits
// without processing messages (a console tool's worker): the dispatcher makes
// an apartment for the question, and the interceptor, which can live in the
// multithreaded one, is asked there. So no window of it stays behind on the
// thread (its prepared dialog, or the input method's window that comes with
// it), which would hold up every other program's message to all top-level
// windows until the thread ends.
TEST(WithAmbrix, AThreadWithoutComKeepsNoWindowAfterAQuestion) {
  ts::InterceptorCopy ambrix("intercept=1\r\n");
  ASSERT_EQ(ambrix.Register(), S_OK);
  {
    sy::HandlerList list({kAmbrixHandler});
    sy::SwitchyardCopy copy;
    int windows = -1;
    UINT answer = 0;
    std::thread([&] {
      {
        auto hook = copy.Create<ICopyHookW>(IID_ICopyHookW);
        ASSERT_TRUE(hook);
        wchar_t src[] = L"C:\\from", dest[] = L"C:\\to";
        answer =
            hook->CopyCallback(nullptr, kCopy, kFlags, src, FILE_ATTRIBUTE_DIRECTORY, dest, FILE_ATTRIBUTE_DIRECTORY);
      }
      windows = WindowsOfThisThread();
    }).join();
    EXPECT_EQ(answer, static_cast<UINT>(IDYES));
    EXPECT_EQ(windows, 0) << "windows left on a thread that need not process messages";
  }
  EXPECT_EQ(ambrix.Unregister(), S_OK);
}
