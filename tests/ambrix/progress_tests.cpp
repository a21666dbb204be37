// The progress-window check with real top-level windows on the desktop, made
// by this program (on a thread of their own) and by a second process: of the
// classes of the shell's progress windows or of others, titled as the shell's
// progress windows, shown or hidden, with or without a child window that says
// the operation is still preparing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/progress.h"
#include "core_fixture.h"
#include "fake_windows.h"
#include "helper_client.h"
#include "ui/frmch.h"

using ambrix::CurrentState;
using ts::FakeWindowLayout;

namespace {

constexpr UINT kCopy = 2;

// Texts of the language file for the rule tests: nothing on a test desktop
// is titled like this.
const char kTexts[] =
    "tr-copying=AT copy exact\r\ntr-copying2=AT-part2\r\ntr-copying3=AT-part3\r\n"
    "tr-moving=AT move exact\r\ntr-deleting=AT delete exact\r\ntr-preparing=*getting ready*\r\n";
const char kAskQuietly[] = "intercept=1234\r\ndonotshow=on\r\n";

// A shown window of the class of the Vista and later progress window.
FakeWindowLayout Shown(const wchar_t* title, const wchar_t* child = L"") {
  FakeWindowLayout s;
  s.title = title;
  s.childText = child;
  return s;
}

FakeWindowLayout Hidden(const wchar_t* title, const wchar_t* child = L"") {
  FakeWindowLayout s = Shown(title, child);
  s.visible = false;
  return s;
}

// A shown dialog of the system's dialog class, as the XP progress window.
FakeWindowLayout Xp(const wchar_t* title, const wchar_t* child = L"") {
  FakeWindowLayout s = Shown(title, child);
  s.className = ts::kDialogClass;
  return s;
}

// A shown window of a class that no progress window has.
FakeWindowLayout Lookalike(const wchar_t* title, const wchar_t* cls = ts::kOtherProgramClass) {
  FakeWindowLayout s = Shown(title);
  s.className = cls;
  return s;
}

FakeWindowLayout InFront(FakeWindowLayout s) {
  s.topmost = true;  // ahead of every ordinary window in the z-order
  return s;
}

FakeWindowLayout HiddenToo(FakeWindowLayout s) {
  s.visible = false;
  return s;
}

// Whether the dialog window is real yet: before the dialog exists, a shown
// dialog answers nothing and the question is refused.
bool DialogHasWindow() {
  bool real = false;
  ts::CoreFolder folder("");
  folder.OnNewThread([&] {
    auto dialog = ambrix::ui::FrmCH::Create(*ambrix::AcquireState());
    real = dialog && dialog->Window() != nullptr;
  });
  return real;
}

enum class Outcome { WentAhead, Asked };

const char* Name(Outcome o) { return o == Outcome::WentAhead ? "went ahead" : "asked"; }

// One intercepted copy on a fresh thread while the given windows exist.
// Going ahead means: 6, Proceed true, no window of this program shown, and
// the prepared dialog kept hidden for the next question. Asking means: the
// dialog was shown and released (so the next question makes a new one), and
// with nobody to say OK the copy is refused.
Outcome AskCopy(const ts::CoreFolder& folder, const ts::FakeWindows* spare) {
  static const bool realDialog = DialogHasWindow();
  UINT answer = 0;
  bool proceed = false, released = false;
  int closed = 0;
  {
    ts::WindowCloser closer([spare](HWND w) { return spare && spare->Owns(w); });
    folder.OnNewThread([&] {
      answer = ts::AskW(kCopy, 96, L"C:\\from", L"D:\\to");
      proceed = CurrentState()->Proceed;
      released = !CurrentState()->Dialog;
    });
    closed = closer.closed();
  }
  if (answer == IDYES) {
    EXPECT_TRUE(proceed);
    EXPECT_FALSE(released);
    EXPECT_EQ(closed, 0) << "a window of this program showed";
    return Outcome::WentAhead;
  }
  EXPECT_EQ(answer, static_cast<UINT>(IDNO));
  EXPECT_FALSE(proceed);
  EXPECT_TRUE(released) << "refused without the dialog";
  if (realDialog) {
    EXPECT_GT(closed, 0) << "the dialog never showed";
  }
  return Outcome::Asked;
}

Outcome AskWith(const ts::CoreFolder& folder, const std::vector<FakeWindowLayout>& windows) {
  ts::FakeWindows fakes(windows);
  return AskCopy(folder, &fakes);
}

struct Case {
  const char* what;
  std::vector<FakeWindowLayout> windows;
  Outcome expected;
};

void RunCases(const ts::CoreFolder& folder, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_STREQ(Name(AskWith(folder, c.windows)), Name(c.expected)) << c.what;
  }
}

}  // namespace

TEST(ProgressCheck, DonotshowOffAlwaysAsks) {
  ts::CoreFolder folder("intercept=1234\r\ndonotshow=off\r\n", kTexts);
  RunCases(folder,
           {{"running copy window", {Shown(L"AT copy exact")}, Outcome::Asked}, {"no window", {}, Outcome::Asked}});
}

TEST(ProgressCheck, WindowsOwnEnglishTitlesFromTheShippedLanguageFile) {
  ts::CoreFolder folder(kAskQuietly);  // the shipped English.txt
  RunCases(folder,
           {
               {"no progress window", {}, Outcome::Asked},
               {"XP copy", {Xp(L"Copying...")}, Outcome::WentAhead},
               {"XP copy, still preparing", {Xp(L"Copying...", L"Preparing to copy...")}, Outcome::Asked},
               {"XP copy, hidden", {HiddenToo(Xp(L"Copying..."))}, Outcome::Asked},
               {"XP move", {Xp(L"Moving...")}, Outcome::WentAhead},
               {"XP move, still preparing", {Xp(L"Moving...", L"Preparing to move...")}, Outcome::Asked},
               {"XP delete", {Xp(L"Deleting...")}, Outcome::WentAhead},
               {"XP delete, still preparing", {Xp(L"Deleting...", L"Preparing to delete...")}, Outcome::Asked},
               {"Windows 7 copy", {Shown(L"Copying 3 items (1.20 GB)")}, Outcome::WentAhead},
               {"Windows 7 copy, hidden", {Hidden(L"Copying 3 items (1.20 GB)")}, Outcome::Asked},
               {"Windows 8 and later, any operation", {Shown(L"45% complete")}, Outcome::WentAhead},
           });
}

// Progress words turn up in the titles of other programs' windows too; only
// the shell's own progress windows may silence the dialog.
TEST(ProgressCheck, ProgressTitlesOfOtherWindowsDoNotCount) {
  ts::CoreFolder folder(kAskQuietly);  // the shipped English.txt
  RunCases(
      folder,
      {
          {"folder window of a folder named Copying tests",
           {Lookalike(L"Copying tests", ts::kFolderWindowClass)},
           Outcome::Asked},
          {"a browser's downloads", {Lookalike(L"Downloads - 45% complete")}, Outcome::Asked},
          {"exact XP copy title, other class", {Lookalike(L"Copying...")}, Outcome::Asked},
          {"exact XP move title, other class", {Lookalike(L"Moving...")}, Outcome::Asked},
          {"exact XP delete title, other class", {Lookalike(L"deleting...", ts::kFolderWindowClass)}, Outcome::Asked},
          // The searches pass over a window of another class to the progress
          // window behind it, whose own state then decides.
          {"exact title: a lookalike in front of a preparing XP copy",
           {Xp(L"Copying...", L"Preparing to copy..."), InFront(Lookalike(L"Copying..."))},
           Outcome::Asked},
          {"exact title: a hidden lookalike in front of a running XP copy",
           {Xp(L"Copying..."), HiddenToo(InFront(Lookalike(L"Copying...")))},
           Outcome::WentAhead},
          {"title part: a lookalike in front of a preparing copy",
           {Shown(L"Copying 3 items", L"Preparing to copy..."), InFront(Lookalike(L"Copying tests"))},
           Outcome::Asked},
          {"title part: a hidden lookalike in front of a running copy",
           {Shown(L"45% complete"), HiddenToo(InFront(Lookalike(L"Downloads - 45% complete")))},
           Outcome::WentAhead},
      });
}

TEST(ProgressCheck, CaseRulesOfTheTwoTitleSearches) {
  ts::CoreFolder folder(kAskQuietly, kTexts);
  RunCases(folder,
           {
               {"exact title in other case", {Xp(L"at COPY EXACT")}, Outcome::WentAhead},
               {"exact title, deleting in other case", {Shown(L"AT DELETE EXACT")}, Outcome::WentAhead},
               {"exact title with more around it", {Xp(L"AT copy exact (2)")}, Outcome::Asked},
               {"exact title, moving in other case", {Xp(L"at MOVE Exact")}, Outcome::WentAhead},
               {"exact title, moving with more after it", {Xp(L"AT move exact (2)")}, Outcome::Asked},
               {"exact title, moving with more before it", {Shown(L"2: AT move exact")}, Outcome::Asked},
               {"title part in its own case", {Shown(L"[AT-part2] 12%")}, Outcome::WentAhead},
               {"title part in its own case, dialog class", {Xp(L"[AT-part2] 12%")}, Outcome::WentAhead},
               {"title part in other case", {Shown(L"[at-PART2] 12%")}, Outcome::Asked},
               {"preparing text in other case", {Shown(L"AT-part3", L"Now GETTING READY to copy")}, Outcome::Asked},
               {"preparing text only in a grandchild",
                {[] {
                  FakeWindowLayout s = Shown(L"AT-part3");
                  s.grandchildText = L"getting ready";
                  return s;
                }()},
                Outcome::WentAhead},
           });
}

TEST(ProgressCheck, TheLastSearchThatFindsAWindowChoosesIt) {
  ts::CoreFolder folder(kAskQuietly, kTexts);
  RunCases(folder, {
                       {"delete preparing beats a running copy",
                        {Xp(L"AT copy exact"), Xp(L"AT delete exact", L"getting ready")},
                        Outcome::Asked},
                       {"running delete beats a preparing copy",
                        {Xp(L"AT copy exact", L"getting ready"), Xp(L"AT delete exact")},
                        Outcome::WentAhead},
                       {"a hidden delete window is still the one examined",
                        {Xp(L"AT copy exact"), HiddenToo(Xp(L"AT delete exact"))},
                        Outcome::Asked},
                       {"move beats the title parts",
                        {Shown(L"AT-part2 AT-part3"), Xp(L"AT move exact", L"getting ready")},
                        Outcome::Asked},
                       {"second title part beats the first",
                        {Shown(L"AT-part2", L"getting ready"), Shown(L"x AT-part3 y")},
                        Outcome::WentAhead},
                       {"first title part beats the exact copy title",
                        {Xp(L"AT copy exact", L"getting ready"), Shown(L"AT-part2")},
                        Outcome::WentAhead},
                       {"a delete title of another class finds nothing, the preparing copy is examined",
                        {Xp(L"AT copy exact", L"getting ready"), Lookalike(L"AT delete exact")},
                        Outcome::Asked},
                       {"a second title part of another class finds nothing, the preparing first is examined",
                        {Shown(L"AT-part2", L"getting ready"), Lookalike(L"x AT-part3 y")},
                        Outcome::Asked},
                   });
}

// A stand-in as the helper process takes it on its command line.
std::wstring HelperArgument(const FakeWindowLayout& w) {
  const wchar_t* how = !w.visible ? L"h|" : w.topmost ? L"t|" : L"v|";
  return ts::Quoted(how + w.title + L"|" + w.childText + L"|" + w.className);
}

struct TwoProcessCase {
  std::string what;
  std::vector<FakeWindowLayout> own;      // made by this program, the one that asks
  std::vector<FakeWindowLayout> foreign;  // made by a second process
  Outcome expected;
};

void RunTwoProcessCases(const ts::CoreFolder& folder, const std::vector<TwoProcessCase>& cases) {
  for (const auto& c : cases) {
    ts::NamedEvent ready, quit;
    std::wstring args = L"windows " + ready.name() + L" " + quit.name();
    for (const auto& w : c.foreign) args += L" " + HelperArgument(w);
    ts::HelperProcess helper(args);
    ASSERT_TRUE(helper.started()) << "CreateProcess: " << helper.startError();
    ASSERT_TRUE(ready.WaitFor(30000)) << c.what;
    EXPECT_STREQ(Name(AskWith(folder, c.own)), Name(c.expected)) << c.what;
    quit.Set();
    EXPECT_EQ(helper.Wait(30000), 0u) << c.what;
  }
}

// The shell's progress window of an operation belongs to the process that
// performs it, which is the one that asks. Any other program could make a
// dialog titled like one and so silence the question for everybody.
TEST(ProgressCheck, ProgressWindowsOfAnotherProcessDoNotCount) {
  ts::CoreFolder folder(kAskQuietly);  // the shipped English.txt
  RunTwoProcessCases(folder, {
                                 {"XP copy", {}, {Xp(L"Copying...")}, Outcome::Asked},
                                 {"XP move", {}, {Xp(L"Moving...")}, Outcome::Asked},
                                 {"XP delete", {}, {Xp(L"deleting...")}, Outcome::Asked},
                                 {"Windows 7 copy", {}, {Shown(L"Copying 3 items (1.20 GB)")}, Outcome::Asked},
                                 {"Windows 8 and later", {}, {Shown(L"45% complete")}, Outcome::Asked},
                                 {"the same XP copy of this process beside it",
                                  {Xp(L"Copying...")},
                                  {Xp(L"Copying...")},
                                  Outcome::WentAhead},
                                 // Each search passes over the other process's window to the one of
                                 // this process behind it, whose own state then decides.
                                 {"exact title: a preparing XP copy of the second process in front of a running one",
                                  {Xp(L"Copying...")},
                                  {InFront(Xp(L"Copying...", L"Preparing to copy..."))},
                                  Outcome::WentAhead},
                                 {"title part: a preparing copy of the second process in front of a running one",
                                  {Shown(L"Copying 2 items")},
                                  {InFront(Shown(L"Copying 3 items", L"Preparing to copy..."))},
                                  Outcome::WentAhead},
                             });
}

// Among the windows of this process the five searches keep their order and
// rules: another process's window is passed over as a window of another
// class is.
TEST(ProgressCheck, OnlyWindowsOfTheAskingProcessAreSearched) {
  ts::CoreFolder folder(kAskQuietly, kTexts);
  // Each of these, made by this program, has the outcome its rules give;
  // made by the second process, it is never looked at.
  const struct {
    std::vector<FakeWindowLayout> windows;
    Outcome inThisProcess;
  } table[] = {
      {{Xp(L"AT copy exact")}, Outcome::WentAhead},
      {{Shown(L"AT copy exact")}, Outcome::WentAhead},
      {{Xp(L"AT copy exact", L"almost getting ready")}, Outcome::Asked},
      {{Hidden(L"AT-part3")}, Outcome::Asked},
      {{Shown(L"AT copy exact"), Xp(L"AT delete exact", L"getting ready")}, Outcome::Asked},
      {{Lookalike(L"AT copy exact", ts::kFolderWindowClass)}, Outcome::Asked},
      {{Lookalike(L"Downloads [AT-part3]")}, Outcome::Asked},
  };
  std::vector<TwoProcessCase> cases;
  for (const auto& t : table) {
    const std::string title = ts::Narrow(t.windows.back().title);
    cases.push_back({"in this process: " + title, t.windows, {}, t.inThisProcess});
    cases.push_back({"in the second process: " + title, {}, t.windows, Outcome::Asked});
  }
  cases.insert(cases.end(), {
                                {"a running delete of the second process, a preparing copy of this one",
                                 {Xp(L"AT copy exact", L"getting ready")},
                                 {Xp(L"AT delete exact")},
                                 Outcome::Asked},
                                {"a preparing delete of the second process, a running copy of this one",
                                 {Xp(L"AT copy exact")},
                                 {Xp(L"AT delete exact", L"getting ready")},
                                 Outcome::WentAhead},
                                {"a running title part of the second process, a preparing one of this one",
                                 {Shown(L"AT-part2", L"getting ready")},
                                 {Shown(L"x AT-part3 y")},
                                 Outcome::Asked},
                            });
  RunTwoProcessCases(folder, cases);
}

TEST(ProgressCheck, EmptyTitlePartMatchesTheFirstProgressWindow) {
  ts::CoreFolder folder(kAskQuietly,
                        "tr-copying=AT none 1\r\ntr-copying2=\r\ntr-copying3=AT none 3\r\ntr-moving=AT none 4\r\n"
                        "tr-deleting=AT none 5\r\ntr-preparing=*getting ready*\r\n");
  for (const bool preparing : {false, true}) {
    // The first window in the z-order is of another class and says the
    // opposite of the progress window right behind it; both are topmost, ahead
    // of every ordinary window.
    FakeWindowLayout progress = InFront(Shown(L"whatever it says", preparing ? L"getting ready" : L""));
    FakeWindowLayout other = InFront(Lookalike(L"whatever else"));
    other.childText = preparing ? L"" : L"getting ready";
    ts::FakeWindows fakes({progress, other});  // the later one goes in front
    // A topmost window that another program of the desktop makes meanwhile
    // (one of a program that is still ending, say) comes in front of these:
    // they are put back in front until they stand there, and the intruder is
    // named in case it stays.
    std::string intruder;
    ASSERT_TRUE(ts::WaitFor([&] {
      const HWND first = GetWindow(GetDesktopWindow(), GW_CHILD);
      if (first == fakes.window(1) && GetWindow(first, GW_HWNDNEXT) == fakes.window(0)) return true;
      wchar_t name[64] = {};
      GetClassNameW(first, name, 64);
      DWORD pid = 0;
      GetWindowThreadProcessId(first, &pid);
      intruder = ts::Narrow(name) + " of process " + std::to_string(pid);
      for (const HWND w : {fakes.window(0), fakes.window(1)}) {
        SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      return false;
    })) << "in front of the fake windows: "
        << intruder;
    // The child search itself still looks at windows of every class.
    EXPECT_EQ(ambrix::FindChildWindowContaining(nullptr, L"", L"*"), fakes.window(1));
    EXPECT_EQ(ambrix::FindChildWindowContaining(nullptr, L"", ts::kOperationStatusClass), fakes.window(0));
    EXPECT_STREQ(Name(AskCopy(folder, &fakes)), Name(preparing ? Outcome::Asked : Outcome::WentAhead));
  }
}

TEST(ProgressCheck, InvalidPreparingPatternAlwaysAsks) {
  struct {
    const char* pattern;
    Outcome expected;
  } cases[] = {
      {"*getting ready*", Outcome::WentAhead},  // valid: the running window lets it through
      {"[unclosed*", Outcome::Asked},
      {"*[z-a]*", Outcome::Asked},
  };
  for (const auto& c : cases) {
    const std::string texts = std::string(kTexts) + "tr-preparing=" + c.pattern + "\r\n";  // the last one counts
    ts::CoreFolder folder(kAskQuietly, texts.c_str());
    EXPECT_STREQ(Name(AskWith(folder, {Shown(L"AT copy exact")})), Name(c.expected)) << c.pattern;
  }
}

TEST(ChildSearch, ContainingIsExactInCaseLikeLowersBoth) {
  FakeWindowLayout parent = Shown(L"AT parent");
  parent.childText = L"Preparing to Copy 3 items";
  ts::FakeWindows fakes({parent});
  const HWND p = fakes.window(0);
  const HWND child = GetWindow(p, GW_CHILD);
  ASSERT_NE(child, nullptr);
  struct Search {
    const wchar_t* text;  // the text, or the title pattern
    const wchar_t* cls;
    bool found;
  };
  const Search containing[] = {
      {L"to Copy", L"*", true},    {L"to copy", L"*", false}, {L"", L"*", true},        {L"Copy", L"Static", true},
      {L"Copy", L"static", false}, {L"Copy", L"St*c", true},  {L"items!", L"*", false},
  };
  for (const auto& c : containing) {
    EXPECT_EQ(ambrix::FindChildWindowContaining(p, c.text, c.cls) == child, c.found) << ts::Narrow(c.text);
  }
  const Search like[] = {
      {L"*preparing*", L"*", true},
      {L"*PREPARING*", L"*", true},
      {L"preparing to copy # items", L"*", true},
      {L"preparing", L"*", false},
      {L"*copy ? items", L"STATIC", true},
      {L"*[!0-9] items", L"*", false},
      {L"*[0-9] items", L"s[a-z]atic", true},
      {L"*", L"button", false},
      {L"[unclosed", L"*", false},
  };
  for (const auto& c : like) {
    EXPECT_EQ(ambrix::FindChildWindowLike(p, c.text, c.cls) == child, c.found) << ts::Narrow(c.text);
  }
}

TEST(ChildSearch, TitlesAreReadUpTo254Characters) {
  const std::wstring reaches(247, L'x');  // "Copying" then ends at the 254th character
  const std::wstring beyond(248, L'x');
  FakeWindowLayout a = Shown(L"AT a", (reaches + L"Copying").c_str());
  FakeWindowLayout b = Shown(L"AT b", (beyond + L"Copying").c_str());
  ts::FakeWindows fakes({a, b});
  EXPECT_NE(ambrix::FindChildWindowContaining(fakes.window(0), L"Copying", L"*"), nullptr);
  EXPECT_EQ(ambrix::FindChildWindowContaining(fakes.window(1), L"Copying", L"*"), nullptr);
  EXPECT_EQ(ambrix::FindChildWindowContaining(fakes.window(1), L"Copyin", L"*"),
            GetWindow(fakes.window(1), GW_CHILD));
  EXPECT_NE(ambrix::FindChildWindowLike(fakes.window(0), L"*copying", L"*"), nullptr);
  EXPECT_EQ(ambrix::FindChildWindowLike(fakes.window(1), L"*copying", L"*"), nullptr);
}
