// The dispatcher object through a copy of Switchyard.dll: questions forwarded
// to the test handlers listed under HKCR\Switchyard.Factory\SwitchyardHandlers.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "switchyard_fixture.h"

using sy::ClassRegistration;
using sy::HandlerList;
using sy::TestHandler;
using sytest::kNameHandlerA;
using sytest::kNameHandlerB;
using sytest::kNameHandlerW;

namespace {

constexpr UINT kMove = 1, kCopy = 2;
constexpr UINT kFlags = 0x240;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
const HWND kWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
constexpr DWORD kSrcAttribs = FILE_ATTRIBUTE_DIRECTORY,
                kDestAttribs = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
// Names that the enumeration gives in this order after A and B.
constexpr char kNameInvalid[] = "{5A1E0002-not-a-class-id}";
constexpr char kNameUnregistered[] = "{5A1E0003-0000-4000-8000-0000000000FF}";

// The handlers registered in the test prefix while a test runs.
struct Handlers {
  TestHandler a{'A'}, b{'B'}, w{'W'};
  ClassRegistration ra{kNameHandlerA, a.path()};
  ClassRegistration rb{kNameHandlerB, b.path()};
  ClassRegistration rw{kNameHandlerW, w.path()};
};

// One question in either width with recognisable arguments.
struct Question {
  Question() = default;
  explicit Question(const char* source) {
    lstrcpynA(srcA, source, sizeof srcA);
    MultiByteToWideChar(CP_ACP, 0, source, -1, srcW, 16);
  }
  char srcA[16] = "C:\\from";
  char destA[16] = "C:\\to";
  wchar_t srcW[16] = L"C:\\from";
  wchar_t destW[16] = L"C:\\to";
};

UINT AskA(ICopyHookA* hook, Question& q, UINT func = kMove) {
  return hook->CopyCallback(kWindow, func, kFlags, q.srcA, kSrcAttribs, q.destA, kDestAttribs);
}
UINT AskW(ICopyHookW* hook, Question& q, UINT func = kMove) {
  return hook->CopyCallback(kWindow, func, kFlags, q.srcW, kSrcAttribs, q.destW, kDestAttribs);
}

void ExpectArguments(const sytest::HandlerCall& c, const Question& q, char width, UINT func = kMove) {
  EXPECT_EQ(c.width, width);
  EXPECT_EQ(c.hwnd, kWindow);
  EXPECT_EQ(c.func, func);
  EXPECT_EQ(c.flags, kFlags);
  EXPECT_EQ(c.srcAttribs, kSrcAttribs);
  EXPECT_EQ(c.destAttribs, kDestAttribs);
  // The very same pointers: nothing is copied or converted on the way.
  EXPECT_EQ(c.src, width == 'A' ? static_cast<const void*>(q.srcA) : static_cast<const void*>(q.srcW));
  EXPECT_EQ(c.dest, width == 'A' ? static_cast<const void*>(q.destA) : static_cast<const void*>(q.destW));
}

}  // namespace

TEST(FanOut, TwoHandlersTakeTurnsAcrossBothWidths) {
  Handlers h;
  HandlerList list({kNameHandlerA, kNameHandlerB});
  ASSERT_EQ(HandlerList::Enumerated(), (std::vector<std::string>{kNameHandlerA, kNameHandlerB}));
  h.a.Reset(IDNO);
  h.b.Reset(IDCANCEL);
  sy::SwitchyardCopy copy;
  auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
  ASSERT_TRUE(hookA);
  raii::com_ptr<ICopyHookW> hookW;
  ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);

  Question q;
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDNO));         // A
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDCANCEL));     // B
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDNO));         // A
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDCANCEL));     // B
  EXPECT_EQ(AskA(hookA.get(), q, kCopy), static_cast<UINT>(IDNO));  // A again

  const auto a = h.a.Calls(), b = h.b.Calls();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 2u);
  ExpectArguments(a[0], q, 'A');
  ExpectArguments(a[1], q, 'W');
  ExpectArguments(a[2], q, 'A', kCopy);
  ExpectArguments(b[0], q, 'W');
  ExpectArguments(b[1], q, 'A');
  // Each question had a handler object of its own, released right after it.
  EXPECT_EQ(h.a.Created(), 3);
  EXPECT_EQ(h.b.Created(), 2);
  EXPECT_EQ(h.a.Live(), 0);
  EXPECT_EQ(h.b.Live(), 0);
  // Called on this thread, inside a single-threaded apartment.
  for (const auto* calls : {&a, &b}) {
    for (const auto& c : *calls) {
      EXPECT_EQ(c.thread, GetCurrentThreadId());
      EXPECT_EQ(c.apartmentResult, S_OK);
      EXPECT_TRUE(c.apartment == APTTYPE_STA || c.apartment == APTTYPE_MAINSTA) << c.apartment;
    }
  }
}

TEST(FanOut, OneHandlerGetsEveryQuestionAndItsAnswerComesBackUnchanged) {
  Handlers h;
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  auto hookW = copy.Create<ICopyHookW>(IID_ICopyHookW);
  ASSERT_TRUE(hookW);
  raii::com_ptr<ICopyHookA> hookA;
  ASSERT_EQ(hookW->QueryInterface(IID_ICopyHookA, hookA.put_void()), S_OK);
  Question q;
  // IDYES, IDNO, IDCANCEL, and values no shell gives: nothing maps them.
  for (UINT answer : {6u, 7u, 2u, 0u, 12345u, 0xFFFFFFFFu}) {
    h.a.Reset(answer);
    EXPECT_EQ(AskW(hookW.get(), q), answer);
    EXPECT_EQ(AskA(hookA.get(), q), answer);
    EXPECT_EQ(h.a.Calls().size(), 2u) << answer;
  }
}

TEST(FanOut, NullPathsAndOtherOperationCodesPassThrough) {
  Handlers h;
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
  ASSERT_TRUE(hookA);
  // A delete without destination; a printer question with the shell's own code.
  EXPECT_EQ(hookA->CopyCallback(nullptr, 3, 0x40, "C:\\x", 0, nullptr, 0), static_cast<UINT>(IDYES));
  EXPECT_EQ(hookA->CopyCallback(nullptr, 0x21, 0, "HP LaserJet", 0, nullptr, 0), static_cast<UINT>(IDYES));
  const auto calls = h.a.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].func, 3u);
  EXPECT_EQ(calls[0].dest, nullptr);
  EXPECT_EQ(calls[1].func, 0x21u);
  EXPECT_EQ(calls[1].hwnd, nullptr);
}

TEST(FanOut, FailuresAnswerYesAndTheNextQuestionGoesToTheNextEntry) {
  Handlers h;
  HandlerList list({kNameHandlerA, kNameInvalid, kNameUnregistered, kNameHandlerW});
  ASSERT_EQ(HandlerList::Enumerated(),
            (std::vector<std::string>{kNameHandlerA, kNameInvalid, kNameUnregistered, kNameHandlerW}));
  h.a.Reset(IDNO);
  h.w.Reset(IDNO);
  sy::SwitchyardCopy copy;
  auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
  ASSERT_TRUE(hookA);
  raii::com_ptr<ICopyHookW> hookW;
  ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
  Question q;

  sy::ResetComCalls();
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDNO));  // A answers
  sy::ComCalls c = sy::ObservedComCalls();
  EXPECT_EQ(c.initialize, 1);
  EXPECT_EQ(c.uninitialize, 1);

  sy::ResetComCalls();
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDYES));  // not a class identifier
  c = sy::ObservedComCalls();
  EXPECT_EQ(c.clsidFromString, 1);
  EXPECT_EQ(c.initialize, 0) << "no apartment for a name that is not a class identifier";
  EXPECT_EQ(c.createInstance, 0);
  EXPECT_EQ(c.uninitialize, 0);

  sy::ResetComCalls();
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDYES));  // a class nobody registered
  c = sy::ObservedComCalls();
  EXPECT_EQ(c.createInstance, 1);
  EXPECT_EQ(c.lastCreate, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(c.initialize, 1);
  EXPECT_EQ(c.uninitialize, 1);

  sy::ResetComCalls();
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDYES));  // W has no ANSI interface
  c = sy::ObservedComCalls();
  EXPECT_EQ(c.createInstance, 1);
  EXPECT_EQ(c.lastCreate, E_NOINTERFACE);
  EXPECT_TRUE(h.w.Calls().empty());

  // Round again: A, then the wide question reaches W at its turn.
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDNO));   // A
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDYES));  // invalid
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDYES));  // unregistered
  EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDNO));   // W, wide
  EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDNO));   // A again
  EXPECT_EQ(h.a.Calls().size(), 3u);
  const auto w = h.w.Calls();
  ASSERT_EQ(w.size(), 1u);
  ExpectArguments(w[0], q, 'W');
}

TEST(FanOut, MissingOrEmptyListAnswersYesWithoutEnteringAnApartment) {
  Handlers h;
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    // 0: no key; 1: the key without subkeys; 2: the key with values only.
    HandlerList list({}, variant != 0);
    if (variant == 2) {
      list.SetValue("", nullptr, sy::Widen(kNameHandlerA));
      list.SetValue("", L"handler", sy::Widen(kNameHandlerA));
    }
    sy::SwitchyardCopy copy;
    auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
    ASSERT_TRUE(hookA);
    raii::com_ptr<ICopyHookW> hookW;
    ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
    Question q;
    sy::ResetComCalls();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDYES));
      EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDYES));
    }
    const sy::ComCalls c = sy::ObservedComCalls();
    EXPECT_EQ(c.clsidFromString, 0);
    EXPECT_EQ(c.initialize, 0);
    EXPECT_EQ(c.createInstance, 0);
    EXPECT_EQ(c.uninitialize, 0);
    EXPECT_EQ(h.a.Created(), 0);
    // And the thread was left as it was: in no apartment.
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }
}

TEST(FanOut, ApartmentIsEnteredAndLeftOncePerQuestion) {
  Handlers h;
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  Question q;
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;

  // A thread in no apartment: entered (S_OK) and left again.
  std::thread([&] {
    auto hook = copy.Create<ICopyHookW>(IID_ICopyHookW);
    ASSERT_TRUE(hook);
    sy::ResetComCalls();
    EXPECT_EQ(AskW(hook.get(), q), static_cast<UINT>(IDYES));
    const sy::ComCalls c = sy::ObservedComCalls();
    EXPECT_EQ(c.initialize, 1);
    EXPECT_EQ(c.lastInitialize, S_OK);
    EXPECT_EQ(c.uninitialize, 1);
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }).join();
  ASSERT_EQ(h.a.Calls().size(), 1u);
  EXPECT_TRUE(h.a.Calls()[0].apartment == APTTYPE_STA || h.a.Calls()[0].apartment == APTTYPE_MAINSTA);

  // A thread already in a single-threaded apartment: S_FALSE, undone once.
  h.a.Reset(IDNO);
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
      auto hook = copy.Create<ICopyHookW>(IID_ICopyHookW);
      ASSERT_TRUE(hook);
      sy::ResetComCalls();
      EXPECT_EQ(AskW(hook.get(), q), static_cast<UINT>(IDNO));
      EXPECT_EQ(AskW(hook.get(), q), static_cast<UINT>(IDNO));
      const sy::ComCalls c = sy::ObservedComCalls();
      EXPECT_EQ(c.initialize, 2);
      EXPECT_EQ(c.lastInitialize, S_FALSE);
      EXPECT_EQ(c.uninitialize, 2);
      EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    }
    CoUninitialize();
    // Our one initialisation undone leaves the thread outside COM: the
    // dispatcher's own were balanced.
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }).join();
  EXPECT_EQ(h.a.Calls().size(), 2u);
}

// A thread in no apartment joins one for the question: the multithreaded
// apartment for a class that can live there (it then knows that the thread
// need not process messages afterwards), a single-threaded one for an
// "Apartment" class, which must be made on this thread. Either is left again.
TEST(FanOut, AThreadInNoApartmentJoinsTheApartmentTheHandlersClassCanLiveIn) {
  const struct {
    const char* name;
    const wchar_t* model;
    APTTYPE apartment;
  } cases[] = {
      {"Apartment", L"Apartment", APTTYPE_STA}, {"Both", L"Both", APTTYPE_MTA}, {"Free", L"Free", APTTYPE_MTA}};
  TestHandler a('A');
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClassRegistration ra(kNameHandlerA, a.path(), k.model);
    HandlerList list({kNameHandlerA});
    sy::SwitchyardCopy copy;
    a.Reset(IDNO);
    Question q;
    std::thread([&] {
      auto hook = copy.Create<ICopyHookW>(IID_ICopyHookW);
      ASSERT_TRUE(hook);
      EXPECT_EQ(AskW(hook.get(), q), static_cast<UINT>(IDNO));
      APTTYPE type;
      APTTYPEQUALIFIER qualifier;
      EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "the apartment was left";
    }).join();
    const auto calls = a.Calls();
    ASSERT_EQ(calls.size(), 1u);
    const APTTYPE seen = calls[0].apartment == APTTYPE_MAINSTA ? APTTYPE_STA : calls[0].apartment;
    EXPECT_EQ(seen, k.apartment);
  }
}

TEST(FanOut, ThreadInTheMultithreadedApartmentStillReachesTheHandler) {
  TestHandler a('A');
  // "Both": the handler is made in the caller's multithreaded apartment;
  // an "Apartment" class would be made in a host STA and its copy hook
  // interface, which has no proxy, could not reach this thread.
  ClassRegistration ra(kNameHandlerA, a.path(), L"Both");
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  a.Reset(IDNO);
  Question q;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
      ASSERT_TRUE(hookA);
      sy::ResetComCalls();
      EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDNO));
      const sy::ComCalls c = sy::ObservedComCalls();
      // Joined again for the question (S_FALSE) and left once.
      EXPECT_EQ(c.initialize, 1);
      EXPECT_EQ(c.lastInitialize, S_FALSE);
      EXPECT_EQ(c.createInstance, 1);
      EXPECT_EQ(c.uninitialize, 1) << "the thread's own multithreaded apartment must stay";
    }
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
    CoUninitialize();
  }).join();
  const auto calls = a.Calls();
  ASSERT_EQ(calls.size(), 1u);
  ExpectArguments(calls[0], q, 'A');
  EXPECT_EQ(calls[0].apartment, APTTYPE_MTA);
}

TEST(FanOut, ThreadInTheMultithreadedApartmentThatAsksComForTheDispatcherReachesTheHandler) {
  // A host of the multithreaded apartment that makes the dispatcher through
  // COM, as it is registered: the object must be made in the caller's
  // apartment. A class of the "Apartment" model would be made in a host STA
  // and handed out as a proxy, whose QueryInterface for the copy hook
  // interfaces (no proxy and stub) fails: the question would not be asked.
  sy::SharedKeys shared;
  TestHandler a('A');
  ClassRegistration ra(kNameHandlerA, a.path(), L"Both");
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  ASSERT_EQ(copy.Register(), S_OK);
  a.Reset(IDNO);
  Question q;
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      raii::com_ptr<ICopyHookA> hookA;
      EXPECT_EQ(CoCreateInstance(sy::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookA, hookA.put_void()),
                S_OK);
      raii::com_ptr<ICopyHookW> hookW;
      EXPECT_EQ(CoCreateInstance(sy::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, hookW.put_void()),
                S_OK);
      if (hookA) {
        EXPECT_EQ(AskA(hookA.get(), q), static_cast<UINT>(IDNO));
      }
      if (hookW) {
        EXPECT_EQ(AskW(hookW.get(), q), static_cast<UINT>(IDNO));
      }
    }
    CoUninitialize();
  }).join();
  EXPECT_EQ(copy.Unregister(), S_OK);
  const auto calls = a.Calls();
  ASSERT_EQ(calls.size(), 2u);
  ExpectArguments(calls[0], q, 'A');
  ExpectArguments(calls[1], q, 'W');
  for (const auto& c : calls) EXPECT_EQ(c.apartment, APTTYPE_MTA);
}

TEST(FanOut, ListIsReadWhenTheObjectIsBuilt) {
  Handlers h;
  HandlerList list({kNameHandlerA});
  sy::SwitchyardCopy copy;
  auto first = copy.Create<ICopyHookW>(IID_ICopyHookW);
  ASSERT_TRUE(first);
  list.Add(kNameHandlerB);  // after the object was built: it does not see B
  Question q;
  for (int i = 0; i < 3; ++i) AskW(first.get(), q);
  EXPECT_EQ(h.a.Calls().size(), 3u);
  EXPECT_TRUE(h.b.Calls().empty());

  // A new object reads A and B and starts at the first entry; values and
  // deeper keys under the list change nothing.
  list.SetValue(kNameHandlerA, nullptr, sy::Widen(kNameHandlerB));
  list.SetValue(kNameHandlerA, L"answer", L"7");
  sy::CreateKey(HKEY_CLASSES_ROOT, std::wstring(sy::kHandlerListKey) + L"\\" + sy::Widen(kNameHandlerA) + L"\\" +
                                       sy::Widen(kNameHandlerW));
  h.a.Reset(IDYES);
  auto second = copy.Create<ICopyHookW>(IID_ICopyHookW);
  ASSERT_TRUE(second);
  AskW(second.get(), q);
  AskW(first.get(), q);  // the first object's cursor is its own
  AskW(second.get(), q);
  AskW(second.get(), q);
  EXPECT_EQ(h.a.Calls().size(), 3u);  // second: A, first: A, second: A after B
  EXPECT_EQ(h.b.Calls().size(), 1u);
  EXPECT_TRUE(h.w.Calls().empty());
}

namespace {

// The sources of a handler's questions, in the order it received them.
std::vector<std::string> Sources(const TestHandler& h) {
  std::vector<std::string> out;
  for (const auto& c : h.Calls()) out.emplace_back(c.path);
  return out;
}

}  // namespace

TEST(FanOut, QuestionAskedFromInsideAHandlerGoesToTheFollowingEntry) {
  // A handler's dialog runs a message loop on the shell's thread, and the
  // shell may ask the same dispatcher again from there. Handler A asks it
  // from inside its CopyCallback; each question takes the entry at the cursor
  // when it arrives, so the inner one gets the entry after A's.
  struct Case {
    std::vector<std::string> list;
    std::vector<std::string> reachingA, reachingB;  // sources, in order
    UINT innerAnswer;
  };
  const Case cases[] = {
      {{kNameHandlerA, kNameHandlerB}, {"C:\\from", "C:\\next"}, {"C:\\inner"}, IDCANCEL},
      {{kNameHandlerA}, {"C:\\from", "C:\\inner", "C:\\next"}, {}, IDNO},
  };
  Handlers h;
  for (const Case& c : cases) {
    for (const char width : {'A', 'W'}) {
      SCOPED_TRACE(std::to_string(c.list.size()) + " entries, width " + width);
      HandlerList list(c.list);
      h.a.Reset(IDNO);
      h.b.Reset(IDCANCEL);
      sy::SwitchyardCopy copy;
      auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
      ASSERT_TRUE(hookA);
      raii::com_ptr<ICopyHookW> hookW;
      ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
      auto ask = [&](Question& q) { return width == 'A' ? AskA(hookA.get(), q) : AskW(hookW.get(), q); };

      sytest::AskAgain request{hookA.get(), TRUE, FALSE, 0, -1, 0};
      h.a.AskAgain(&request);
      Question outer, next("C:\\next");
      EXPECT_EQ(ask(outer), static_cast<UINT>(IDNO));
      EXPECT_EQ(request.done, 1);
      EXPECT_EQ(request.innerAnswer, c.innerAnswer);
      EXPECT_EQ(ask(next), static_cast<UINT>(IDNO));  // A again: the rotation went on
      EXPECT_EQ(Sources(h.a), c.reachingA);
      EXPECT_EQ(Sources(h.b), c.reachingB);
      for (const auto& call : h.a.Calls()) EXPECT_EQ(call.width, width);
      EXPECT_EQ(h.a.Live(), 0);
      EXPECT_EQ(h.b.Live(), 0);
      hookA.reset();
      hookW.reset();
      EXPECT_EQ(copy.CanUnloadNow(), S_OK);
    }
  }
}

TEST(FanOut, ObjectLivesUntilItsQuestionEndsWhenTheHandlerDropsTheLastReference) {
  // The shell lets its hook go from inside the handler's dialog: the object
  // must still be there for the rest of the question, and go after it.
  Handlers h;
  HandlerList list({kNameHandlerA, kNameHandlerB});
  h.a.Reset(IDNO);
  h.b.Reset(IDCANCEL);
  sy::SwitchyardCopy copy;
  auto hookW = copy.Create<ICopyHookW>(IID_ICopyHookW);
  ASSERT_TRUE(hookW);
  ICopyHookW* only = hookW.detach();  // the handler releases this reference
  sytest::AskAgain request{only, TRUE, TRUE, 0, -1, 0};
  h.a.AskAgain(&request);
  Question q;
  EXPECT_EQ(AskW(only, q), static_cast<UINT>(IDNO));
  EXPECT_EQ(request.done, 1);
  EXPECT_EQ(request.innerAnswer, static_cast<UINT>(IDCANCEL));
  EXPECT_EQ(request.released, 1) << "the question itself holds the object while the handler runs";
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "and lets it go when it ends";
  EXPECT_EQ(Sources(h.a), (std::vector<std::string>{"C:\\from"}));
  EXPECT_EQ(Sources(h.b), (std::vector<std::string>{"C:\\inner"}));
}

TEST(FanOut, FourThreadsAskingOneObjectAtOnceAreEachAnsweredByAHandlerInTurn) {
  // A shell that keeps its copy hooks may ask them from each operation's own
  // thread. Two threads in single-threaded apartments of their own and two in
  // the multithreaded apartment ask one object, each question through a
  // reference of its own, in both widths. Each thread stays in its apartment
  // until all have asked: Wine's COM frees its record of a loaded DLL without
  // a lock when an apartment ends, which can crash another thread that is
  // creating an object of that DLL at the same moment.
  TestHandler a('A'), b('B');
  ClassRegistration ra(kNameHandlerA, a.path(), L"Both");  // reachable from every apartment
  ClassRegistration rb(kNameHandlerB, b.path(), L"Both");
  HandlerList list({kNameHandlerA, kNameHandlerB});
  a.Reset(IDNO);
  b.Reset(IDCANCEL);
  sy::SwitchyardCopy copy(false);
  auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
  ASSERT_TRUE(hookA);

  constexpr int kQuestions = 500;
  const DWORD apartments[] = {COINIT_APARTMENTTHREADED, COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED,
                              COINIT_MULTITHREADED};
  constexpr LONG kThreads = sizeof apartments / sizeof apartments[0];
  raii::unique_handle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  raii::unique_handle allAsked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  volatile LONG asking = kThreads;
  volatile LONG no = 0, cancel = 0, other = 0;
  std::vector<std::thread> threads;
  for (const DWORD apartment : apartments) {
    threads.emplace_back([&, apartment] {
      const HRESULT init = CoInitializeEx(nullptr, apartment);
      EXPECT_EQ(init, S_OK);
      WaitForSingleObject(start.get(), INFINITE);
      Question q;
      for (int i = 0; i < kQuestions; ++i) {
        // References come and go on every thread while the others ask.
        for (int k = 0; k < 100; ++k) {
          hookA->AddRef();
          hookA->Release();
        }
        UINT answer = 0;
        if (i % 2 == 0) {
          raii::com_ptr<ICopyHookA> own;
          if (SUCCEEDED(hookA->QueryInterface(IID_ICopyHookA, own.put_void()))) answer = AskA(own.get(), q);
        } else {
          raii::com_ptr<ICopyHookW> own;
          if (SUCCEEDED(hookA->QueryInterface(IID_ICopyHookW, own.put_void()))) answer = AskW(own.get(), q);
        }
        InterlockedIncrement(answer == IDNO ? &no : answer == IDCANCEL ? &cancel : &other);
      }
      if (InterlockedDecrement(&asking) == 0) SetEvent(allAsked.get());
      WaitForSingleObject(allAsked.get(), INFINITE);
      if (SUCCEEDED(init)) CoUninitialize();
    });
  }
  SetEvent(start.get());
  for (auto& t : threads) t.join();

  constexpr LONG kAll = kThreads * kQuestions;
  EXPECT_EQ(other, 0) << "a question went unanswered by the handlers";
  EXPECT_EQ(no + cancel, kAll);
  EXPECT_EQ(a.CallCount(), no);
  EXPECT_EQ(b.CallCount(), cancel);
  // The entries were claimed strictly in turn, whatever the threads did.
  EXPECT_EQ(no, kAll / 2);
  EXPECT_EQ(cancel, kAll / 2);
  EXPECT_EQ(a.Live(), 0);
  EXPECT_EQ(b.Live(), 0);
  hookA.reset();
  EXPECT_EQ(copy.CanUnloadNow(), S_OK) << "the count came back to nothing: the object is gone";
}

TEST(FanOut, AnEntryNamingTheDispatcherItselfIsNeverAsked) {
  // Forwarding to its own class would ask a new dispatcher, which reads the
  // same list, and so on until the stack ends. The dispatcher is registered
  // so that COM could make it and its ProgIDs resolve.
  const char* const selves[] = {"{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}", "Switchyard.Factory",
                                "Switchyard.Factory.1"};
  sy::SharedKeys shared;
  Handlers h;
  for (const bool alone : {false, true}) {
    for (const char* self : selves) {
      SCOPED_TRACE(std::string(self) + (alone ? " alone" : " with A"));
      h.a.Reset(IDNO);
      HandlerList list(alone ? std::vector<std::string>{self} : std::vector<std::string>{self, kNameHandlerA});
      sy::SwitchyardCopy copy;
      ASSERT_EQ(copy.Register(), S_OK);
      {
        auto hookA = copy.Create<ICopyHookA>(IID_ICopyHookA);
        ASSERT_TRUE(hookA);
        raii::com_ptr<ICopyHookW> hookW;
        ASSERT_EQ(hookA->QueryInterface(IID_ICopyHookW, hookW.put_void()), S_OK);
        const std::vector<std::string> order = HandlerList::Enumerated();
        ASSERT_EQ(order.size(), alone ? 1u : 2u);
        Question q;
        for (int round = 0; round < 2; ++round) {
          for (const std::string& entry : order) {
            const bool isSelf = entry == self;
            sy::ResetComCalls();
            EXPECT_EQ(round == 0 ? AskA(hookA.get(), q) : AskW(hookW.get(), q),
                      static_cast<UINT>(isSelf ? IDYES : IDNO))
                << entry;
            const sy::ComCalls c = sy::ObservedComCalls();
            EXPECT_EQ(c.clsidFromString, 1);
            EXPECT_EQ(c.createInstance, isSelf ? 0 : 1) << entry;
            EXPECT_EQ(c.initialize, isSelf ? 0 : 1) << entry;
            EXPECT_EQ(c.uninitialize, c.initialize);
          }
        }
        EXPECT_EQ(h.a.CallCount(), alone ? 0 : 2);
      }
      EXPECT_EQ(copy.Unregister(), S_OK);
    }
  }
}
