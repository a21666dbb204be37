// The interceptor's logic linked into this program: start-up from real files,
// the capture of a question, classification and decision, looked at in the
// thread's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/entry.h"
#include "core/log_facts.h"
#include "core/message_pump.h"
#include "core_fixture.h"
#include "core/seams.h"
#include "core/text/placement.h"
#include "handler.h"
#include "ui/frmch.h"
#include "ui/window_ops.h"

using ambrix::CurrentState;
using ambrix::InterceptorState;
using ambrix::Tr;

namespace {

constexpr UINT kMove = 1, kCopy = 2, kDelete = 3, kRename = 4;

// Runs one question on a fresh thread and hands the state to `check`.
void AskOnNewThread(const ts::CoreFolder& folder, UINT func, UINT flags, const wchar_t* src, const wchar_t* dest,
                    const std::function<void(UINT, InterceptorState&)>& check) {
  folder.OnNewThread([&] {
    const UINT answer = ts::AskW(func, flags, src, dest);
    check(answer, *CurrentState());
  });
}

constexpr UINT kAskMessage = WM_APP + 1;
const wchar_t kShippedTitle[] = L"Ambrix - Confirm folder operation";
const std::vector<std::wstring> kShippedButtons = {L"&OK", L"&Cancel"};

// A window of the question's thread that runs `onMessage` when a posted
// message reaches it, as one of the shell's windows asks a question from its
// own message handling.
class ThreadWindow {
public:
  explicit ThreadWindow(std::function<void(UINT)> onMessage) : onMessage_(std::move(onMessage)) {
    static const ATOM registered = [] {
      WNDCLASSW c{};
      c.lpfnWndProc = Proc;
      c.hInstance = GetModuleHandleW(nullptr);
      c.lpszClassName = L"CoreTestsThreadWindow";
      return RegisterClassW(&c);
    }();
    (void)registered;
    window_.reset(CreateWindowExW(0, L"CoreTestsThreadWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), this));
    EXPECT_TRUE(window_);
  }
  HWND get() const { return window_.get(); }

private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCCREATE) {
      SetWindowLongPtrW(w, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    }
    auto* self = reinterpret_cast<ThreadWindow*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (self && m >= WM_APP) {
      self->onMessage_(m);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  std::function<void(UINT)> onMessage_;
  raii::unique_hwnd window_;
};

// What the reader is doing, as its line hook sees it (the hooks are plain
// functions, so the probe is global), and what the hook is told to do.
struct ReaderProbe {
  std::wstring file;     // the file being read
  std::size_t line = 0;  // its latest line
  std::wstring failIn;   // fail start-up at this line of this file, once
  std::size_t failAt = 0;
  std::size_t postAt = 0;  // at this line of ambrix.ini, post kAskMessage to postTo and pause
  HWND postTo = nullptr;
  long pumps = 0;  // the reader's rounds of message processing
};
ReaderProbe g_probe;

void ProbeLine(ambrix::TextView file, std::size_t line) {
  g_probe.file = std::wstring(file);
  g_probe.line = line;
  if (g_probe.failAt == line && g_probe.failIn == file) {
    g_probe.failAt = 0;
    throw std::bad_alloc();
  }
  if (g_probe.postAt == line && file == L"ambrix.ini") {
    PostMessageW(g_probe.postTo, kAskMessage, 0, 0);
    Sleep(40);  // long enough for the reader's next round of message processing to be due
  }
}

void CountingPump() {
  ++g_probe.pumps;
  ambrix::PumpPendingMessages();
}

// Installs the probe for one test and takes it away again.
class ProbeReader {
public:
  ProbeReader() {
    g_probe = ReaderProbe();
    ambrix::SetSeamForTests(&ambrix::Seams::lineHook, &ProbeLine);
    ambrix::SetSeamForTests(&ambrix::Seams::readerPump, &CountingPump);
  }
  ~ProbeReader() {
    ambrix::SetSeamForTests(&ambrix::Seams::lineHook, nullptr);
    ambrix::SetSeamForTests(&ambrix::Seams::readerPump, nullptr);
  }
};

}  // namespace

TEST(Startup, WithoutSettingsFileUsesDefaultsAndStillReadsTheLanguage) {
  ts::CoreFolder folder(nullptr);
  folder.OnNewThread([&] {
    InterceptorState& s = *ambrix::AcquireState();
    EXPECT_EQ(s.settings.maxlogfilesize, 102400);
    EXPECT_EQ(s.settings.intercept, L"");
    EXPECT_EQ(s.settings.logfile, L"");
    EXPECT_FALSE(s.settings.debug);
    EXPECT_FALSE(s.Proceed);
    EXPECT_EQ(s.AppFolder, folder.dir().path() + L"\\");
    EXPECT_EQ(s.LanguageName, L"English");
    EXPECT_EQ(s.translations[Tr::CmdCancel], L"&Cancel");
    EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDYES));
  });
}

TEST(Startup, ReadsBothFilesWithTheirOwnKeys) {
  ts::CoreFolder folder(
      "; comment\r\nintercept = 2 \r\n  DeBug  =  ON  \r\ndebug=off\r\nfpx=1 2\r\ntr-title=not here\r\n"
      "maxlogfilesize=3.5\r\nexcldrv=C:\r\ncancelonly=On\r\n",
      "tr-title=A=B\r\nlogfile=not here\r\nfpy=-40\r\ntr-act01=Move it?\r\n");
  folder.OnNewThread([&] {
    InterceptorState& s = *ambrix::AcquireState();
    EXPECT_EQ(s.settings.intercept, L"2");
    EXPECT_FALSE(s.settings.debug);
    EXPECT_EQ(s.settings.fpx, 12);
    EXPECT_EQ(s.settings.fpy, -40);
    EXPECT_EQ(s.settings.maxlogfilesize, 4);
    EXPECT_TRUE(s.settings.cancelonly);
    EXPECT_EQ(s.settings.logfile, L"");
    EXPECT_EQ(s.translations[Tr::Title], L"A=B");
    EXPECT_EQ(s.translations[Tr::Act01], L"Move it?");
    EXPECT_EQ(s.translations[Tr::Source], L"");
  });
}

TEST(Startup, MissingLanguageFileShowsTheMessageAndFallsBackToEnglish) {
  ts::CoreFolder folder("intercept=\r\n", nullptr, /*writeEnglish=*/false);
  std::wstring text;
  InterceptorState* seen = nullptr;
  std::wstring title = L"unset";
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, folder.dir().path());
  std::thread question([&] {
    seen = ambrix::AcquireState();
    title = seen->translations[Tr::Title];
    ambrix::ReleaseThreadState();
  });
  text = ts::WaitForMessageBoxAndClose(L"Ambrix", 20000);
  question.join();
  const std::wstring app = folder.dir().path() + L"\\";
  EXPECT_EQ(text, L"Create and edit the following file:\r\n" + app +
                      L"Translations\\English.txt\r\n"
                      L"if you want to use this program.\r\n\r\nUse the " +
                      app + L"Translations\\English.txt\r\nfile as an example.");
  EXPECT_EQ(title, L"");  // the English file is missing too: every text stays empty
}

TEST(Startup, CancelArmTimeIsTheStartupTimePlusOneWrappedAtMidnight) {
  struct Case {
    double (*clock)();
    int32_t armed;
  } cases[] = {
      {[] { return 86399.6; }, 1},
      {[] { return 86398.7; }, 0},
      {[] { return 100.5; }, 101},
      {[] { return 43200.2; }, 43201},
  };
  ts::CoreFolder folder("");
  for (const auto& c : cases) {
    ambrix::SetSeamForTests(&ambrix::Seams::clock, c.clock);
    folder.OnNewThread([&] { EXPECT_EQ(ambrix::AcquireState()->CancelArmTime, c.armed); });
  }
  ambrix::SetSeamForTests(&ambrix::Seams::clock, nullptr);
}

TEST(Startup, AQuestionFromInsideTheReaderIsAskedFromCompleteSettings) {
  // The reader lets the thread's messages be processed from its first line
  // on; intercept=1 comes thousands of lines later.
  std::string ini;
  for (int i = 0; i < 3000; ++i) ini += "; the question comes in before this line is read\r\n";
  ini += "intercept=1\r\n";
  ts::CoreFolder folder(ini.c_str());
  ProbeReader probe;
  ts::DialogWatcher watcher;
  UINT nested = 0, outer = 0, later = 0;
  bool stateVisibleToNested = true;
  std::wstring nestedDuring;
  std::size_t nestedAtLine = 0;
  folder.OnNewThread([&] {
    ThreadWindow window([&](UINT) {
      nestedDuring = g_probe.file;
      nestedAtLine = g_probe.line;
      stateVisibleToNested = CurrentState() != nullptr;
      nested = ts::AskW(kMove, 576, L"C:\\nested", L"D:\\to");
    });
    PostMessageW(window.get(), kAskMessage, 0, 0);
    outer = ts::AskW(kCopy, 96, L"C:\\outer", L"D:\\to");
    later = ts::AskW(kMove, 576, L"C:\\later", L"D:\\to");
    EXPECT_EQ(CurrentState()->request.SequenceNumber, 3);
    EXPECT_EQ(CurrentState()->settings.intercept, L"1");
  });
  EXPECT_EQ(nestedDuring, L"ambrix.ini");
  EXPECT_LT(nestedAtLine, 3001u);
  EXPECT_FALSE(stateVisibleToNested) << "a half-started state was visible";
  EXPECT_EQ(nested, static_cast<UINT>(IDNO)) << "the guarded move went ahead unasked";
  EXPECT_EQ(outer, static_cast<UINT>(IDYES));
  EXPECT_EQ(later, static_cast<UINT>(IDNO));
  const auto seen = watcher.seen();
  ASSERT_EQ(seen.size(), 2u);  // the nested question's dialog and the later one
  for (const auto& dialog : seen) {
    EXPECT_EQ(dialog.title, kShippedTitle);
    EXPECT_EQ(dialog.buttons, kShippedButtons);
  }
}

TEST(Startup, AFailedStartupLeavesNothingBehindAndTheNextQuestionStartsAfresh) {
  struct Case {
    const wchar_t* file;
    std::size_t line;
  } cases[] = {{L"ambrix.ini", 1}, {L"ambrix.ini", 3}, {L"Translations\\English.txt", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ts::Narrow(c.file) + " line " + std::to_string(c.line));
    ts::CoreFolder folder("intercept=1\r\n; then\r\nmaxlogfilesize=77\r\n");
    ProbeReader probe;
    g_probe.failIn = c.file;
    g_probe.failAt = c.line;
    ts::DialogWatcher watcher;
    ASSERT_TRUE(ambrix::ModuleCanUnload());
    folder.OnNewThread([&] {
      bool threw = false;
      UINT failed = 0;
      try {
        failed = ts::AskW(kMove, 576, L"C:\\a", L"C:\\b");
      } catch (...) {
        threw = true;
      }
      EXPECT_FALSE(threw);
      // Without settings nothing is known to be guarded, and nobody can be asked.
      EXPECT_EQ(failed, static_cast<UINT>(IDYES));
      EXPECT_EQ(CurrentState(), nullptr) << "a half-started state was kept";
      EXPECT_TRUE(ambrix::ModuleCanUnload()) << "the failed question holds the module";
      EXPECT_TRUE(watcher.seen().empty());

      EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDNO));
      InterceptorState* s = CurrentState();
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->settings.maxlogfilesize, 77);
      EXPECT_EQ(s->translations[Tr::Title], kShippedTitle);
      EXPECT_EQ(s->request.SequenceNumber, 1);  // the failed question had no state to count in
    });
    const auto seen = watcher.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kShippedTitle);
    EXPECT_TRUE(ambrix::ModuleCanUnload());
  }
}

TEST(Startup, TheReaderProcessesMessagesNowAndThenNotAfterEveryLine) {
  std::string ini;
  for (int i = 0; i < 100000; ++i) ini += "\r\n";
  ini += "intercept=1\r\n";
  ts::CoreFolder folder(ini.c_str());
  ProbeReader probe;
  std::vector<std::pair<std::wstring, std::size_t>> dispatched;  // where the reader was
  folder.OnNewThread([&] {
    ThreadWindow window([&](UINT) { dispatched.emplace_back(g_probe.file, g_probe.line); });
    PostMessageW(window.get(), kAskMessage, 0, 0);  // waiting before start-up
    g_probe.postTo = window.get();
    g_probe.postAt = 50000;  // posted in the middle of the file
    InterceptorState* s = ambrix::AcquireState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->settings.intercept, L"1");
  });
  ASSERT_EQ(dispatched.size(), 2u);
  EXPECT_EQ(dispatched[0], std::make_pair(std::wstring(L"ambrix.ini"), std::size_t{1}));  // at once
  EXPECT_EQ(dispatched[1].first, L"ambrix.ini");
  EXPECT_GE(dispatched[1].second, 50000u);  // still while the file was being read
  EXPECT_LT(dispatched[1].second, 100001u);
  EXPECT_GE(g_probe.pumps, 2);
  EXPECT_LT(g_probe.pumps, 1000) << "the reader processes messages after every line";
}

TEST(Startup, VersionTextComesFromTheComponentsVersionResource) {
  ts::InterceptorCopy copy("");
  EXPECT_EQ(ambrix::ReadVersionText(copy.module()), L"1.0.14");
}

TEST(Capture, PathsAreReadUpTo255UnitsAndNeverPastThem) {
  const std::wstring w255(255, L'w');
  const std::wstring w300(300, L'x');
  std::wstring cutPair(254, L'p');
  cutPair += L"\xD83D\xDE00tail";  // the 255th unit is the first half of a pair
  EXPECT_EQ(ambrix::ReadPathW(w255.c_str()), w255);
  EXPECT_EQ(ambrix::ReadPathW(w300.c_str()), w300.substr(0, 255));
  EXPECT_EQ(ambrix::ReadPathW(cutPair.c_str()), cutPair.substr(0, 254));
  // A whole pair as the 254th and 255th units: the cut falls after it.
  std::wstring wholePair(253, L'p');
  wholePair += L"\xD83D\xDE00\xD83D\xDE01tail";
  EXPECT_EQ(ambrix::ReadPathW(wholePair.c_str()), wholePair.substr(0, 255));
  EXPECT_EQ(ambrix::ReadPathW(L"C:\\\xD800lone"), std::wstring(L"C:\\\xD800lone"));
  EXPECT_EQ(ambrix::ReadPathW(nullptr), L"");
  EXPECT_EQ(ambrix::ReadPathW(L""), L"");

  const std::string a255(255, 'a');
  const std::string a400(400, 'b');
  EXPECT_EQ(ambrix::ReadPathA(a255.c_str()), std::wstring(255, L'a'));
  EXPECT_EQ(ambrix::ReadPathA(a400.c_str()), std::wstring(255, L'b'));
  EXPECT_EQ(ambrix::ReadPathA(nullptr), L"");

  // A longer path laid against a page nobody may read: the capture reads at
  // most the 256 units its buffer holds, never the unit after them.
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  auto* pages =
      static_cast<char*>(VirtualAlloc(nullptr, si.dwPageSize * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old;
  VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old);
  char* a = pages + si.dwPageSize - 256;
  memset(a, 'q', 256);
  EXPECT_EQ(ambrix::ReadPathA(a), std::wstring(255, L'q'));
  auto* w = reinterpret_cast<wchar_t*>(pages + si.dwPageSize - 256 * sizeof(wchar_t));
  for (int i = 0; i < 256; ++i) w[i] = L'r';
  EXPECT_EQ(ambrix::ReadPathW(w), std::wstring(255, L'r'));
  VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(Capture, DestinationsSequenceNumbersAndCharacters) {
  ts::CoreFolder folder("");
  folder.OnNewThread([&] {
    ts::AskW(kDelete, 64, L"C:\\old", nullptr);
    InterceptorState& s = *CurrentState();
    EXPECT_EQ(s.request.DestinationPath, L"Recycle Bin");
    EXPECT_EQ(s.request.SequenceNumber, 1);
    ts::AskW(kCopy, 96, L"C:\\\x041F\x0430\x043F\x043A\x0430 \x6587\x4EF6", L"");
    EXPECT_EQ(s.request.DestinationPath, L"");
    EXPECT_EQ(s.request.SourcePath, L"C:\\\x041F\x0430\x043F\x043A\x0430 \x6587\x4EF6");
    EXPECT_EQ(s.request.SequenceNumber, 2);
    ts::AskA(kCopy, 96, "C:\\caf\xE9", "D:\\x");  // é in code page 1252
    EXPECT_EQ(s.request.SourcePath, L"C:\\caf\x00E9");
    EXPECT_EQ(s.request.wFunc, kCopy);
    EXPECT_EQ(s.request.wFlags, 96u);
    EXPECT_EQ(s.request.SequenceNumber, 3);
  });
  folder.OnNewThread([&] {
    ts::AskW(kCopy, 96, L"C:\\a", L"C:\\b");
    EXPECT_EQ(CurrentState()->request.SequenceNumber, 1);  // a new thread counts from 1 again
  });
}

TEST(Binding, CopyCallbackSlotsLeadToTheEntryFunctions) {
  ts::CoreFolder folder("");
  folder.OnNewThread([&] {
    ambrix::Handler* h = ambrix::Handler::Create();
    ICopyHookA* a = h;
    ICopyHookW* w = h;
    void** tableA = *reinterpret_cast<void***>(a);
    void** tableW = *reinterpret_cast<void***>(w);
    EXPECT_EQ(tableA[3], reinterpret_cast<void*>(&ambrix::OnCopyCallbackA));
    EXPECT_EQ(tableW[3], reinterpret_cast<void*>(&ambrix::OnCopyCallbackW));
    // The table's page has its former protection back.
    MEMORY_BASIC_INFORMATION mbi;
    VirtualQuery(&tableA[3], &mbi, sizeof mbi);
    EXPECT_EQ(mbi.Protect & (PAGE_EXECUTE_READWRITE | PAGE_READWRITE), 0u);
    h->Release();
  });
}

TEST(Binding, ReplaceInterfaceSlotWritesNothingWhenTheTableStaysProtected) {
  // A table in a read-only view of a section without execute rights: the
  // protection cannot be raised to execute-read-write there.
  raii::unique_handle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
  ASSERT_TRUE(section);
  auto* writable = static_cast<void**>(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, 0));
  auto* readOnly = static_cast<void**>(MapViewOfFile(section.get(), FILE_MAP_READ, 0, 0, 0));
  ASSERT_TRUE(writable && readOnly);
  writable[3] = reinterpret_cast<void*>(0x1234);
  void** table = readOnly;
  void* fakeInterface = &table;
  EXPECT_EQ(ambrix::ReplaceInterfaceSlot(fakeInterface, 4, reinterpret_cast<void*>(&ambrix::OnCopyCallbackA)),
            nullptr);
  EXPECT_EQ(writable[3], reinterpret_cast<void*>(0x1234));
  UnmapViewOfFile(readOnly);
  UnmapViewOfFile(writable);
}

TEST(Binding, ThreadsBindingAtOnceNeverWriteAReadOnlyTable) {
  // A read-only table rebound by eight threads at once, each call with a
  // value that differs from the last: one thread's restored protection must
  // never meet another thread's write.
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  auto* table = static_cast<void**>(VirtualAlloc(nullptr, si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(table, nullptr);
  DWORD old;
  VirtualProtect(table, si.dwPageSize, PAGE_READONLY, &old);
  void** tablePointer = table;
  void* fakeInterface = &tablePointer;
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      WaitForSingleObject(start, INFINITE);
      for (int i = 0; i < 3000; ++i) {
        ambrix::ReplaceInterfaceSlot(fakeInterface, 4,
                                     reinterpret_cast<void*>(static_cast<intptr_t>(t * 4096 + i + 1)));
      }
    });
  }
  SetEvent(start);
  for (auto& th : threads) th.join();
  CloseHandle(start);
  MEMORY_BASIC_INFORMATION mbi;
  VirtualQuery(table, &mbi, sizeof mbi);
  EXPECT_EQ(mbi.Protect, static_cast<DWORD>(PAGE_READONLY));
  EXPECT_NE(table[3], nullptr);
  VirtualFree(table, 0, MEM_RELEASE);
}

TEST(Classification, ActionTextLabelAndDestination) {
  ts::CoreFolder folder("",
                        "tr-act01=MOVE\r\ntr-act02=COPY\r\ntr-act03=COPYREN\r\ntr-act04=RECYCLE\r\n"
                        "tr-act05=VOID\r\ntr-act06=RENAME\r\ntr-act07=EMPTY\r\n");
  struct Case {
    UINT func, flags;
    const wchar_t* dest;
    const wchar_t* text;
    const wchar_t* label;
    const wchar_t* finalDest;
  } cases[] = {
      {kMove, 576, L"D:\\to", L"MOVE", L"Move", L"D:\\to"},
      {kMove, 64, L"D:\\to", L"MOVE", L"Unknown: Func: 1 / Flags: 64", L"D:\\to"},  // text stays
      {kCopy, 1044, L"D:\\to", L"COPY", L"Copy", L"D:\\to"},
      {kCopy, 616, L"D:\\to", L"COPYREN", L"Copy and auto change folder name", L"D:\\to"},
      {kDelete, 0, nullptr, L"VOID", L"Delete to void", L"Void"},
      {kDelete, 272, nullptr, L"EMPTY", L"Empty Recycle Bin", L"Void"},
      {kDelete, 1044, nullptr, L"RECYCLE", L"Delete to Recycle Bin", L"Recycle Bin"},
      {kRename, 68, L"C:\\new", L"RENAME", L"Create/Rename folder", L"C:\\new"},
      {kRename, 4, L"C:\\new", L"RENAME", L"Unknown: Func: 4 / Flags: 4", L"C:\\new"},
      {0x12, 0, nullptr, L"RENAME", L"Unknown: Func: 18 / Flags: 0", L"Recycle Bin"},
  };
  folder.OnNewThread([&] {
    for (const auto& c : cases) {
      EXPECT_EQ(ts::AskW(c.func, c.flags, L"C:\\from", c.dest), static_cast<UINT>(IDYES));
      InterceptorState& s = *CurrentState();
      EXPECT_EQ(s.ActionText, c.text) << c.func << "/" << c.flags;
      EXPECT_EQ(s.ActionLabel, c.label);
      EXPECT_EQ(s.request.DestinationPath, c.finalDest);
    }
  });
}

TEST(Classification, FirstUnknownPairLeavesActionTextEmpty) {
  ts::CoreFolder folder("");
  AskOnNewThread(folder, kMove, 1, L"C:\\a", L"C:\\b", [](UINT, InterceptorState& s) {
    EXPECT_EQ(s.ActionText, L"");
    EXPECT_EQ(s.ActionLabel, L"Unknown: Func: 1 / Flags: 1");
  });
}

TEST(Decision, InterceptDigitsChooseWhatIsAsked) {
  struct Case {
    const char* ini;
    UINT func, flags;
    UINT answer;
  } cases[] = {
      {"intercept=1\r\n", kMove, 576, IDNO},    {"intercept=1\r\n", kCopy, 576, IDYES},
      {"intercept=2\r\n", kMove, 608, IDYES},   {"intercept=2\r\n", kCopy, 96, IDNO},
      {"intercept=x3y\r\n", kDelete, 64, IDNO}, {"intercept=4321\r\n", kRename, 68, IDNO},
      {"intercept=4321\r\n", kMove, 64, IDNO},  // unknown flags, listed code: still asked
      {"intercept=1234\r\n", 5, 0, IDYES},      // printer codes are never intercepted
      {"intercept=\r\n", kMove, 576, IDYES},    {"", kDelete, 0, IDYES},
  };
  for (const auto& c : cases) {
    ts::CoreFolder folder(c.ini);
    ts::WindowCloser closer;  // nobody is there to answer a dialog
    folder.OnNewThread([&] {
      EXPECT_EQ(ts::AskW(c.func, c.flags, L"C:\\a", L"C:\\b"), c.answer) << c.ini << c.func;
      EXPECT_EQ(CurrentState()->Proceed, c.answer == IDYES);
    });
  }
}

// With logrefused on, a refused operation gets a line of its own that says
// why; off (the default) it gets none, as before. A dialog that cannot be made
// (window creation refused on the asking thread) is told from one that was
// shown and closed.
LRESULT CALLBACK RefuseWindows(int code, WPARAM wParam, LPARAM lParam) {
  return code == HCBT_CREATEWND ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Decision, RefusedOperationsAreLoggedOnlyWhenAskedAndSayWhy) {
  struct Case {
    const char* ini;
    bool dialogPossible;
    const char* line;  // what the log holds after the refused move; null: no log at all
  } cases[] = {
      {"intercept=1\r\nlogfile=act\r\nlogrefused=on\r\n", true, "| Move (refused: cancelled) | C:\\a ---> C:\\b\r\n"},
      {"intercept=1\r\nlogfile=act\r\nlogrefused=on\r\n", false,
       "| Move (refused: dialog not shown) | C:\\a ---> C:\\b\r\n"},
      {"intercept=1\r\nlogfile=act\r\n", true, nullptr},
      {"intercept=1\r\nlogfile=act\r\nlogrefused=off\r\n", false, nullptr},
  };
  for (const auto& c : cases) {
    ts::CoreFolder folder(c.ini);
    ts::WindowCloser closer;  // the shown dialog is closed: refused
    folder.OnNewThread([&] {
      HHOOK hook =
          c.dialogPossible ? nullptr : SetWindowsHookExW(WH_CBT, RefuseWindows, nullptr, GetCurrentThreadId());
      EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDNO)) << c.ini;
      if (hook) UnhookWindowsHookEx(hook);
    });
    const std::string log = ts::ReadFileBytes(folder.dir() / L"act.txt");
    if (!c.line) {
      EXPECT_EQ(log, "") << c.ini;
      continue;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find(std::string(" User: ")), std::string::npos) << log;
    EXPECT_TRUE(log.size() >= strlen(c.line) &&
                log.compare(log.size() - strlen(c.line), std::string::npos, c.line) == 0)
        << log;
  }
}

TEST(Placement, CentredInTheWorkAreaBandOrAtTheFixedPosition) {
  struct Case {
    const char* ini;
    bool fixedLeft, fixedTop;
    int32_t left, top;
  } cases[] = {
      {"", false, false, 0, 0},
      {"fpx=100\r\nfpy=50\r\n", true, true, 100, 50},
      {"fpx=0\r\nfpy=-5\r\n", false, false, 0, 0},
      {"fpx=7\r\n", true, false, 7, 0},
  };
  for (const auto& c : cases) {
    ts::CoreFolder folder(c.ini);
    AskOnNewThread(folder, kCopy, 96, L"C:\\a", L"C:\\b", [&](UINT, InterceptorState& s) {
      RECT area;
      SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
      EXPECT_EQ(s.Placement.workAreaHeight, area.bottom - area.top);
      EXPECT_EQ(s.Placement.workAreaWidth, area.right - area.left);
      ASSERT_TRUE(s.Dialog);
      const int32_t width = s.Dialog->Width(), height = s.Dialog->Height();
      const int32_t centredLeft =
          static_cast<int32_t>(ambrix::RoundHalfEven((GetSystemMetrics(SM_CXSCREEN) - width) / 2.0));
      const int32_t centredTop =
          static_cast<int32_t>(ambrix::RoundHalfEven((s.Placement.workAreaHeight - height) / 2.0));
      EXPECT_EQ(s.Placement.left, c.fixedLeft ? c.left : centredLeft) << c.ini;
      EXPECT_EQ(s.Placement.top, c.fixedTop ? c.top : centredTop) << c.ini;
    });
  }
}

TEST(Placement, AFixedPositionBeyondTheScreenIsBroughtOntoTheNearestMonitor) {
  MONITORINFO primary{};
  primary.cbSize = sizeof primary;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary);
  const RECT m = primary.rcMonitor;
  constexpr int32_t kW = 440, kH = 244;
  ambrix::ui::DialogPlacement workArea;
  workArea.workAreaHeight = m.bottom - m.top;
  const int32_t centredTop = ambrix::CentreOffset(workArea.workAreaHeight, kH);
  struct Case {
    int32_t fpx, fpy;
    int32_t width, height;
    int32_t left, top;
  } cases[] = {
      {32767, 32767, kW, kH, m.right - kW, m.bottom - kH},
      {2147483647, 0, kW, kH, m.right - kW, centredTop},
      {0, 2147483647, kW, kH, ambrix::CentreOffset(GetSystemMetrics(SM_CXSCREEN), kW), m.bottom - kH},
      {m.right - 100, m.bottom - 10, kW, kH, m.right - kW, m.bottom - kH},  // partly off
      {100, 50, kW, kH, 100, 50},                                           // on the screen: as set
      {m.right - kW, m.bottom - kH, kW, kH, m.right - kW, m.bottom - kH},   // just fits
      {1, 1, 5000, 4000, m.left, m.top},  // larger than the monitor: its top-left corner on it
      {3000, 3000, 5000, 4000, m.left, m.top},
  };
  for (const auto& c : cases) {
    ambrix::Settings settings;
    settings.fpx = c.fpx;
    settings.fpy = c.fpy;
    const ambrix::ui::DialogPlacement placed =
        ambrix::ui::ComputeDialogPlacement(settings, workArea, c.width, c.height);
    EXPECT_EQ(placed.left, c.left) << c.fpx << "," << c.fpy;
    EXPECT_EQ(placed.top, c.top) << c.fpx << "," << c.fpy;
  }

  // A real dialog with its fixed position far beyond the screen opens on it.
  ts::CoreFolder folder("intercept=1\r\nfpx=32767\r\nfpy=32767\r\n");
  ts::DialogWatcher watcher;
  int32_t left = 0, top = 0;
  folder.OnNewThread([&] {
    EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\a", L"C:\\b"), static_cast<UINT>(IDNO));
    left = CurrentState()->Placement.left;
    top = CurrentState()->Placement.top;
    EXPECT_EQ(CurrentState()->settings.fpx, 32767);  // the setting stays as it was
  });
  const auto seen = watcher.seen();
  ASSERT_EQ(seen.size(), 1u);
  const RECT r = seen[0].rect;
  EXPECT_EQ(r.right, m.right);
  EXPECT_EQ(r.bottom, m.bottom);
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
}

// Run by their own ctest entry with LC_ALL=de_DE.UTF-8, which makes Wine's
// system locale German for the process.
TEST(SystemLanguage, GermanSystemReadsGermanTxtOrSaysWhichFileIsMissing) {
  ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(GetSystemDefaultLCID())), LANG_GERMAN) << "run with LC_ALL=de_DE.UTF-8";
  {
    ts::CoreFolder folder("");
    ts::WriteFileBytes(folder.dir() / L"Translations\\German.txt", "tr-title=Ordner bewachen\r\n");
    folder.OnNewThread([&] {
      InterceptorState& s = *ambrix::AcquireState();
      EXPECT_EQ(s.LanguageName, L"German");
      EXPECT_EQ(s.translations[Tr::Title], L"Ordner bewachen");
    });
  }
  ts::CoreFolder folder("");  // English.txt only
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, folder.dir().path());
  std::wstring title;
  std::thread question([&] {
    title = ambrix::AcquireState()->translations[Tr::Title];
    ambrix::ReleaseThreadState();
  });
  const std::wstring text = ts::WaitForMessageBoxAndClose(L"Ambrix", 20000);
  question.join();
  EXPECT_NE(text.find(L"\r\n" + folder.dir().path() + L"\\Translations\\German.txt\r\n"), std::wstring::npos)
      << ts::Narrow(text);
  EXPECT_EQ(title, L"Ambrix - Confirm folder operation");  // the English file was read instead
}

TEST(SystemLanguage, AQuestionFromTheMissingLanguageMessageIsAskedFromCompleteSettings) {
  ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(GetSystemDefaultLCID())), LANG_GERMAN) << "run with LC_ALL=de_DE.UTF-8";
  ts::CoreFolder folder("intercept=1\r\n");  // English.txt only: the message box comes up
  ts::DialogWatcher watcher;
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, folder.dir().path());
  HWND volatile window = nullptr;
  LONG volatile nestedDone = 0;
  UINT nested = 0, outer = 0;
  std::thread question([&] {
    ThreadWindow asking([&](UINT) {
      nested = ts::AskW(kMove, 576, L"C:\\nested", L"D:\\to");
      InterlockedExchange(&nestedDone, 1);
    });
    window = asking.get();
    outer = ts::AskW(kCopy, 96, L"C:\\outer", L"D:\\to");
    ambrix::ReleaseThreadState();
  });
  auto visibleBoxes = [] {
    int n = 0;
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", L"Ambrix"); w;
         w = FindWindowExW(nullptr, w, L"#32770", L"Ambrix")) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == GetCurrentProcessId() && IsWindowVisible(w)) ++n;
    }
    return n;
  };
  bool boxUp = false;
  for (DWORD start = GetTickCount(); !(boxUp = visibleBoxes() > 0) && GetTickCount() - start < 20000;) Sleep(20);
  EXPECT_TRUE(boxUp);
  // The box's own loop dispatches the message to the thread's window.
  PostMessageW(window, kAskMessage, 0, 0);
  for (DWORD start = GetTickCount(); !nestedDone && GetTickCount() - start < 20000;) Sleep(20);
  EXPECT_TRUE(nestedDone);
  EXPECT_EQ(visibleBoxes(), 1) << "the nested start-up showed a message of its own";
  EXPECT_NE(ts::WaitForMessageBoxAndClose(L"Ambrix", 20000), L"");
  question.join();
  EXPECT_EQ(nested, static_cast<UINT>(IDNO));
  EXPECT_EQ(outer, static_cast<UINT>(IDYES));
  const auto seen = watcher.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, kShippedTitle);
  EXPECT_EQ(seen[0].buttons, kShippedButtons);
}

// --- The shipped language files ----------------------------------------------

namespace {

// The language files of the source tree, by file name.
std::vector<std::wstring> ShippedLanguageFiles() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((std::wstring(SOURCE_DIR) + L"\\translations\\*.txt").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A folder with every shipped language file in its Translations folder.
struct ShippedFolder : ts::CoreFolder {
  ShippedFolder() : ts::CoreFolder("") {
    for (const std::wstring& name : ShippedLanguageFiles())
      ts::WriteFileBytes(dir() / (L"Translations\\" + name), ts::SourceFile(L"translations\\" + name));
  }
};

}  // namespace

TEST(ShippedLanguages, EveryFileSetsAllEighteenTexts) {
  const std::vector<std::wstring> names = ShippedLanguageFiles();
  for (const wchar_t* language : {L"English.txt", L"German.txt", L"French.txt", L"Spanish.txt"})
    EXPECT_NE(std::find(names.begin(), names.end(), language), names.end()) << ts::Narrow(language) << " not shipped";
  ShippedFolder folder;
  for (const std::wstring& name : names) {
    SCOPED_TRACE(ts::Narrow(name));
    InterceptorState s;  // read into directly: no start-up, whatever the system's language
    s.AppFolder = folder.dir().path() + L"\\";
    const ambrix::Settings before = s.settings;
    ambrix::ReadConfigFile(s, L"Translations\\" + name, ambrix::StartupMode::Quiet);
    for (std::size_t i = 0; i < ambrix::kTranslationCount; ++i)
      EXPECT_FALSE(s.translations.texts[i].empty()) << ts::Narrow(std::wstring(ambrix::kTranslationKeys[i]));
    // Nor does a shipped language file move the dialog or switch debug mode on.
    EXPECT_EQ(s.settings.debug, before.debug);
    EXPECT_EQ(s.settings.fpx, before.fpx);
    EXPECT_EQ(s.settings.fpy, before.fpy);
  }
}

// Run once per language, with the system's language set to it: start-up finds
// the file by the name the system gives its language, and its accented letters
// come out as written.
TEST(ShippedLanguages, TheSystemsLanguageFileIsFoundAndReadAsWritten) {
  struct Case {
    const wchar_t* language;
    const wchar_t* title;
    const wchar_t* cancel;
    const wchar_t* deleting;
    const wchar_t* act01;
  } cases[] = {
      {L"English", L"Ambrix - Confirm folder operation", L"&Cancel", L"Deleting...",
       L"Do you really want to MOVE this folder?"},
      {L"German", L"Ambrix - Ordnervorgang best\u00e4tigen", L"&Abbrechen", L"L\u00f6schen...",
       L"M\u00f6chten Sie diesen Ordner wirklich VERSCHIEBEN?"},
      {L"French", L"Ambrix - Confirmer l'op\u00e9ration sur le dossier", L"&Annuler", L"Suppression en cours...",
       L"Voulez-vous vraiment D\u00c9PLACER ce dossier ?"},
      {L"Spanish", L"Ambrix - Confirmar operaci\u00f3n con carpeta", L"&Cancelar", L"Eliminando...",
       L"\u00bfRealmente desea MOVER esta carpeta?"},
  };
  const std::wstring language = ambrix::GetLocaleText(GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE);
  const Case* c = nullptr;
  for (const Case& each : cases)
    if (language == each.language) c = &each;
  ASSERT_NE(c, nullptr) << "the system's language " << ts::Narrow(language) << " has no case here";
  // Without its file start-up would show the missing-file message and wait.
  ASSERT_TRUE(ts::PathExists(std::wstring(SOURCE_DIR) + L"\\translations\\" + language + L".txt"))
      << ts::Narrow(language) << ".txt is not shipped";
  ShippedFolder folder;
  folder.OnNewThread([&] {
    InterceptorState& s = *ambrix::AcquireState();
    EXPECT_EQ(s.LanguageName, c->language);
    EXPECT_EQ(s.translations[Tr::Title], c->title);
    EXPECT_EQ(s.translations[Tr::CmdCancel], c->cancel);
    EXPECT_EQ(s.translations[Tr::Deleting], c->deleting);
    EXPECT_EQ(s.translations[Tr::Act01], c->act01);
  });
}
