// Entries that lead back to the dispatcher: through the class COM makes in
// their place, or through a handler that makes a dispatcher itself. Without a
// limit each new dispatcher reads the same list and asks a fresh one, until
// the host's stack ends and the host with it. The dispatcher is registered in
// the test prefix, so that COM can make it wherever such a road leads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "switchyard_fixture.h"

using sy::ClassRedirect;
using sy::ClassRegistration;
using sy::HandlerList;
using sy::TestHandler;
using sytest::kNameHandlerA;

namespace {

// Classes that have no server of their own, only a redirection. X sorts
// before A: a new dispatcher, which starts at the first entry, meets X again.
constexpr char kNameX[] = "{5A1E0000-0000-4000-8000-0000000000F1}";
constexpr char kNameY[] = "{5A1E00F2-0000-4000-8000-0000000000F2}";

// The dispatcher copy registered under its own class for the length of a test.
struct RegisteredDispatcher {
  RegisteredDispatcher() { EXPECT_EQ(copy.Register(), S_OK); }
  ~RegisteredDispatcher() { EXPECT_EQ(copy.Unregister(), S_OK); }
  sy::SharedKeys shared;
  sy::SwitchyardCopy copy;
};

}  // namespace

TEST(Recursion, AnEntryThatComMakesIntoTheDispatcherIsNeverAsked) {
  struct Redirect {
    const char* from;
    const wchar_t* subkey;
    const wchar_t* to;
  };
  struct Case {
    const char* what;
    std::vector<Redirect> redirects;
    UINT answer;   // to the question that reaches X's entry
    LONG created;  // handlers created for it
  };
  const std::wstring a = sy::Widen(kNameHandlerA), x = sy::Widen(kNameX), y = sy::Widen(kNameY);
  const Case cases[] = {
      {"TreatAs the dispatcher", {{kNameX, L"TreatAs", sy::kClsidText}}, IDYES, 0},
      {"a chain of two TreatAs", {{kNameX, L"TreatAs", y.c_str()}, {kNameY, L"TreatAs", sy::kClsidText}}, IDYES, 0},
      {"AutoConvertTo the dispatcher", {{kNameX, L"AutoConvertTo", sy::kClsidText}}, IDYES, 0},
      {"TreatAs, then AutoConvertTo",
       {{kNameX, L"TreatAs", y.c_str()}, {kNameY, L"AutoConvertTo", sy::kClsidText}},
       IDYES,
       0},
      // A loop leads nowhere: COM is asked, and finds no server.
      {"a loop of TreatAs", {{kNameX, L"TreatAs", y.c_str()}, {kNameY, L"TreatAs", x.c_str()}}, IDYES, 1},
      // A class that stands in for a handler is asked as any other.
      {"TreatAs a handler", {{kNameX, L"TreatAs", a.c_str()}}, IDNO, 1},
  };
  TestHandler handlerA('A');
  ClassRegistration ra(kNameHandlerA, handlerA.path());
  RegisteredDispatcher dispatcher;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<ClassRedirect>> redirects;
    for (const Redirect& r : c.redirects)
      redirects.push_back(std::make_unique<ClassRedirect>(r.from, r.subkey, r.to));
    HandlerList list({kNameX, kNameHandlerA});
    ASSERT_EQ(HandlerList::Enumerated(), (std::vector<std::string>{kNameX, kNameHandlerA}));
    handlerA.Reset(IDNO);
    auto hook = dispatcher.copy.Create<IUnknown>(IID_IUnknown);
    ASSERT_TRUE(hook);
    for (const char width : {'A', 'W'}) {
      sy::ResetComCalls();
      EXPECT_EQ(sy::AskMove(hook.get(), width), c.answer) << width;  // X
      const sy::ComCalls calls = sy::ObservedComCalls();
      EXPECT_EQ(calls.createInstance, c.created);
      EXPECT_EQ(calls.initialize, calls.createInstance) << "no apartment for an entry that is not asked";
      EXPECT_EQ(calls.uninitialize, calls.initialize);
      EXPECT_EQ(sy::AskMove(hook.get(), width), static_cast<UINT>(IDNO));  // A: the cursor moved on
    }
    EXPECT_EQ(handlerA.CallCount(), c.answer == IDNO ? 4 : 2);
    EXPECT_EQ(handlerA.Live(), 0);
  }
}

TEST(Recursion, AHandlerThatAsksADispatcherItselfNestsOnlyAsDeepAsTheBound) {
  // Handler A makes a new dispatcher for each question and asks it; that one
  // reads the same list and asks a new A, and so on. The questions nest four
  // deep on the thread; the fifth is answered IDYES without a handler.
  // Nested once (a handler asking one dispatcher of its own, as a question
  // from inside a handler's dialog is asked) is as normal as ever.
  struct Case {
    LONG creations;  // how many of A's questions go on to a new dispatcher
    LONG reachingA;
    UINT answer;
  };
  const Case cases[] = {
      {1, 2, IDNO},         // A asks a dispatcher, which asks A, which answers
      {3, 4, IDNO},         // four deep: still answered by A at the bottom
      {1000000, 4, IDYES},  // without end: the bound answers at the fifth
  };
  TestHandler handlerA('A');
  ClassRegistration ra(kNameHandlerA, handlerA.path());
  RegisteredDispatcher dispatcher;
  HandlerList list({kNameHandlerA});
  for (const Case& c : cases) {
    for (const char width : {'A', 'W'}) {
      SCOPED_TRACE(std::to_string(c.creations) + " creations, width " + width);
      handlerA.Reset(IDNO);
      handlerA.CreateAndAsk(sy::kClsidFactory, c.creations);
      {
        auto hook = dispatcher.copy.Create<IUnknown>(IID_IUnknown);
        ASSERT_TRUE(hook);
        EXPECT_EQ(sy::AskMove(hook.get(), width), c.answer);
        EXPECT_EQ(handlerA.CallCount(), c.reachingA);
        // The count went back down: the next question starts at the top.
        handlerA.Reset(IDNO);
        EXPECT_EQ(sy::AskMove(hook.get(), width), static_cast<UINT>(IDNO));
        EXPECT_EQ(handlerA.CallCount(), 1);
      }
      EXPECT_EQ(handlerA.Live(), 0);
    }
  }
  // Every dispatcher made on the way is gone again.
  EXPECT_EQ(dispatcher.copy.CanUnloadNow(), S_OK);
}
