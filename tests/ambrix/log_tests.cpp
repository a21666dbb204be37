// The activity log through real files in temporary folders: the line and its
// time stamp, where the file goes, the network prefix, the open attempts, the
// rotation, and many threads and processes writing one log at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/log_facts.h"
#include "core/log_file.h"
#include "core/message_pump.h"
#include "core/seams.h"
#include "core/text/log_text.h"
#include "core_fixture.h"
#include "helper_client.h"
#include "text/ansi_convert.h"
#include "unix_commands.h"

using ambrix::InterceptorState;

namespace {

constexpr UINT kMove = 1, kCopy = 2, kDelete = 3;

// Every seam back to the system's own at the end of a test.
struct Seams {
  ~Seams() {
    ambrix::SetSeamForTests(&ambrix::Seams::remoteNameLookup, nullptr);
    ambrix::SetSeamForTests(&ambrix::Seams::networkLibrary, L"");
    ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, nullptr);
    ambrix::SetSeamForTests(&ambrix::Seams::localTime, nullptr);
  }
};

void FixedClock(SYSTEMTIME* now) {
  *now = SYSTEMTIME{};
  now->wYear = 2026;
  now->wMonth = 1;
  now->wDay = 2;
  now->wHour = 3;
  now->wMinute = 4;
  now->wSecond = 5;
}

BOOL WINAPI FixedUser(LPSTR name, LPDWORD size) {
  if (*size < 7) return FALSE;
  memcpy(name, "tester", 7);  // with its NUL; the rest of the buffer stays blank
  *size = 7;
  return TRUE;
}

BOOL WINAPI NoUser(LPSTR, LPDWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// A state as start-up leaves it, logging to "activity" in a temporary folder.
struct LogState {
  ts::TempDir dir;
  InterceptorState state;
  explicit LogState(int32_t maxlogfilesize = 102400) {
    state.AppFolder = dir.path() + L"\\";
    state.settings.logfile = L"activity";
    state.settings.maxlogfilesize = maxlogfilesize;
    state.ActionLabel = L"Copy";
    state.request.SourcePath = L"C:\\from";
    state.request.DestinationPath = L"D:\\to";
  }
  std::string Current() const { return ts::ReadFileBytes(dir / L"activity.txt"); }
  std::string Old() const { return ts::ReadFileBytes(dir / L"activity.old.txt"); }
  bool HasCurrent() const { return ts::PathExists(dir / L"activity.txt"); }
};

using ts::Entries;

std::string SystemUserName() {
  char name[256] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string Stamp(const SYSTEMTIME& t) {
  return ts::Narrow(ambrix::FormatTimestamp(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                            ambrix::GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_STIME)));
}

// Lines without their time stamps; fails the test for a line that is not
// time stamp, blank, text, CR LF.
std::vector<std::string> Texts(const std::string& bytes) {
  std::vector<std::string> texts;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without its end: " << bytes.substr(pos);
      break;
    }
    const std::string line = bytes.substr(pos, end - pos);
    EXPECT_GT(line.size(), 18u) << line;
    if (line.size() > 18) {
      EXPECT_EQ(line[8], ' ');
      EXPECT_EQ(line[17], ' ');
      texts.push_back(line.substr(18));
    }
    pos = end + 2;
  }
  return texts;
}

// Counts how often the writer lets the thread's pending messages be
// dispatched while it runs fn. onTick, when given, runs at each of those
// times with their number (from 1), on the writer's thread, in the middle of
// its wait. A thread timer of 10 ms shows that each of them really dispatched
// what was queued: it is due again after every one of the writer's waits.
// (The timer alone cannot count them: on a loaded machine it can fall due
// twice within one processing.)
int g_pumps = 0;
int g_timerTicks = 0;
std::function<void(int)> g_onTick;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_timerTicks; }
void CountPump() {
  ++g_pumps;
  if (g_onTick) g_onTick(g_pumps);
}

struct Dispatches {
  int count;
  DWORD elapsedMs;
};
template <typename Fn>
Dispatches CountDispatches(Fn fn, std::function<void(int)> onTick = nullptr) {
  g_pumps = 0;
  g_timerTicks = 0;
  g_onTick = std::move(onTick);
  const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, CountTick);
  Sleep(30);  // due before the first dispatch
  ambrix::SetSeamForTests(&ambrix::Seams::pumpObserver, &CountPump);
  const DWORD start = GetTickCount();
  fn();
  const DWORD elapsed = GetTickCount() - start;
  ambrix::SetSeamForTests(&ambrix::Seams::pumpObserver, nullptr);
  KillTimer(nullptr, timer);
  g_onTick = nullptr;
  EXPECT_GE(g_timerTicks, g_pumps) << "a processing of the messages dispatched nothing";
  return {g_pumps, elapsed};
}

// A handle on the log as another writer of it has one, holding the lock that
// every writer takes while it appends and rotates.
raii::unique_file LockedByAnotherWriter(const std::wstring& path) {
  raii::unique_file file(CreateFileW(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  OVERLAPPED at = {};
  at.OffsetHigh = ambrix::kLogLockOffsetHigh;
  if (file && !LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    file.reset();
  }
  return file;
}

}  // namespace

TEST(LogLine, TimeStampUserLabelAndBothPaths) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::localTime, FixedClock);
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  LogState log;
  ambrix::LogOperation(log.state);
  const std::string sep = ts::Narrow(ambrix::GetLocaleText(LOCALE_USER_DEFAULT, LOCALE_STIME));
  EXPECT_EQ(log.Current(), "20260102 03" + sep + "04" + sep + "05 User: tester | Copy | C:\\from ---> D:\\to\r\n");
  EXPECT_EQ(log.state.UserName, L"tester");
}

TEST(LogLine, TimeSeparatorIsTheUsersOwnAndAColonWhenItIsBlank) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::localTime, FixedClock);
  char saved[16] = {};
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, saved, sizeof saved), 0);
  raii::scope_exit restore([&] { SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, saved); });
  struct Case {
    const char* separator;
    const char* line;
  } cases[] = {
      {".", "20260102 03.04.05 stamped\r\n"},
      {"", "20260102 03:04:05 stamped\r\n"},
      {" ", "20260102 03:04:05 stamped\r\n"},  // read through blanks, a blank is no separator
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIME, c.separator)) << "'" << c.separator << "'";
    LogState log;
    ambrix::WriteLogLine(log.state, L"stamped");
    EXPECT_EQ(log.Current(), c.line) << "'" << c.separator << "'";
  }
}

TEST(LogLine, RealClockAndRealUserName) {
  LogState log;
  SYSTEMTIME before, after;
  GetLocalTime(&before);
  ambrix::LogOperation(log.state);
  GetLocalTime(&after);
  const std::string line = log.Current();
  ASSERT_GT(line.size(), 18u);
  const std::string stamp = line.substr(0, 17);
  // Fixed width, so the text order is the time order.
  EXPECT_LE(Stamp(before), stamp);
  EXPECT_GE(Stamp(after), stamp);
  EXPECT_EQ(line.substr(17), " User: " + SystemUserName() + " | Copy | C:\\from ---> D:\\to\r\n");
}

TEST(LogLine, UnreadableUserNameIsUnknown) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, NoUser);
  LogState log;
  log.state.UserName = L"stale";
  ambrix::LogOperation(log.state);
  EXPECT_EQ(log.state.UserName, L"Unknown");
  EXPECT_EQ(Texts(log.Current()), std::vector<std::string>{"User: Unknown | Copy | C:\\from ---> D:\\to"});
}

TEST(LogLine, DoubleAmpersandsBecomeOneFromTheLeft) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  LogState log;
  log.state.request.SourcePath = L"C:\\a&&b&&&c&d";
  log.state.ActionLabel = L"Copy&&Paste";
  ambrix::LogOperation(log.state);
  EXPECT_EQ(Texts(log.Current()), std::vector<std::string>{"User: tester | Copy&Paste | C:\\a&b&&c&d ---> D:\\to"});
}

TEST(LogLine, APathWithLineBreaksIsStillOneLine) {
  // A path that the shell hands over may hold any character but NUL: a line
  // break there must not end the question's line and forge another.
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  ts::CoreFolder folder("logfile=activity\r\n");
  folder.OnNewThread([&] {
    EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\from\r\n20260101 00:00:00 User: mallory | Copy | x\ty", L"D:\\to\nz\r"),
              static_cast<UINT>(IDYES));
    EXPECT_EQ(ts::AskA(kCopy, 96, "C:\\a\rb", "D:\\c\td\ne"), static_cast<UINT>(IDYES));
  });
  const std::string bytes = ts::ReadFileBytes(folder.dir() / L"activity.txt");
  EXPECT_EQ(Texts(bytes), (std::vector<std::string>{
                              "User: tester | Move | C:\\from??20260101 00:00:00 User: mallory | Copy | x?y ---> "
                              "D:\\to?z?",
                              "User: tester | Copy | C:\\a?b ---> D:\\c?d?e"}));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 2);
  EXPECT_EQ(bytes.find('\t'), std::string::npos);
}

TEST(LogLine, Utf8KeepsEveryCharacterOfTheWideCallAndAnsiStaysTheDefault) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  const std::wstring source = L"C:\\\u041f\u0430\u043f\u043a\u0430";  // Cyrillic "Papka"
  const std::wstring destination = L"D:\\\u6587\u4ef6\u5939";         // CJK "folder"
  const std::wstring line = L"User: tester | Move | " + source + L" ---> " + destination;
  std::string utf8;
  ASSERT_TRUE(text::ToUtf8Exact(line, utf8));
  const std::string ansi = text::FromWide(line, text::CodePage::Ansi);
  ASSERT_NE(ansi, utf8);
  const struct {
    const char* ini;
    const std::string& expected;
  } cases[] = {
      {"logfile=activity\r\n", ansi},
      {"logfile=activity\r\nlogencoding=UTF-8\r\n", utf8},
      {"logfile=activity\r\nlogencoding = utf-8 \r\n", utf8},
      {"logfile=activity\r\nlogencoding=utf8\r\n", ansi},
      {"logfile=activity\r\nlogencoding=utf-8\r\nlogencoding=ansi\r\n", ansi},
  };
  for (const auto& c : cases) {
    ts::CoreFolder folder(c.ini);
    folder.OnNewThread(
        [&] { EXPECT_EQ(ts::AskW(kMove, 576, source.c_str(), destination.c_str()), static_cast<UINT>(IDYES)); });
    const std::string bytes = ts::ReadFileBytes(folder.dir() / L"activity.txt");
    EXPECT_EQ(Texts(bytes), std::vector<std::string>{c.expected}) << c.ini;
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte order mark";
  }
}

TEST(LogFile, AValueInOtherCaseAppendsToTheLogThatIsThere) {
  // Windows names are compared without regard to case: the log's folder and
  // name as the file system reports them match the value in any case.
  auto upper = [](std::wstring text) {
    CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
  };
  for (const bool folderToo : {false, true}) {
    LogState log;
    ts::WriteFileBytes(log.dir / L"activity.txt", "20260101 00:00:00 before\r\n");
    log.state.settings.logfile = (folderToo ? upper(log.dir.path()) : log.dir.path()) + L"\\ACTIVITY";
    ambrix::WriteLogLine(log.state, L"after");
    EXPECT_EQ(Texts(log.Current()), (std::vector<std::string>{"before", "after"})) << folderToo;
    EXPECT_EQ(Entries(log.dir.path()), std::set<std::wstring>{L"activity.txt"}) << folderToo;
  }
}

TEST(LogFile, RelativeNamesAreTakenFromTheAppFolderOnceAbsoluteOnesStay) {
  struct Case {
    std::wstring (*value)(const ts::TempDir& dir);
    bool relative;
    const wchar_t* file;  // where the lines must be, in the folder
  } cases[] = {
      {[](const ts::TempDir&) { return std::wstring(L"activity"); }, true, L"activity.txt"},
      {[](const ts::TempDir&) { return std::wstring(L"logs\\activity"); }, true, L"logs\\activity.txt"},
      {[](const ts::TempDir& dir) { return dir / L"drive"; }, false, L"drive.txt"},  // drive letter and ":"
      {[](const ts::TempDir& dir) { return L"\\\\?\\" + (dir / L"unc"); }, false, L"unc.txt"},  // two backslashes
  };
  for (const auto& c : cases) {
    LogState log;
    CreateDirectoryW((log.dir / L"logs").c_str(), nullptr);
    const std::wstring value = c.value(log.dir);
    log.state.settings.logfile = value;
    ambrix::WriteLogLine(log.state, L"one");
    ambrix::WriteLogLine(log.state, L"two");
    EXPECT_EQ(log.state.settings.logfile, c.relative ? log.state.AppFolder + value : value) << ts::Narrow(value);
    EXPECT_EQ(Texts(ts::ReadFileBytes(log.dir / c.file)), (std::vector<std::string>{"one", "two"}))
        << ts::Narrow(value);
  }
}

TEST(LogFile, EmptyLogfileTouchesNothingEvenWithDebugOn) {
  Seams seams;
  // The network library cannot be loaded: had the lookup run, its message
  // box would appear.
  ambrix::SetSeamForTests(&ambrix::Seams::networkLibrary, L"C:\\no\\such\\folder\\mpr.dll");
  ts::CoreFolder folder("debug=on\r\nintercept=1234\r\n");
  const auto before = Entries(folder.dir().path());
  {
    ts::WindowCloser closer;  // debug mode shows the dialog for every question
    folder.OnNewThread([&] {
      ts::AskW(kMove, 576, L"C:\\a", L"C:\\b");
      ts::AskW(kCopy, 96, L"C:\\a", L"C:\\b");
      InterceptorState& s = *ambrix::CurrentState();
      ambrix::WriteLogLine(s, L"debug line");
      ambrix::LogOperation(s);
      EXPECT_EQ(s.settings.logfile, L"");
    });
  }
  EXPECT_EQ(Entries(folder.dir().path()), before);
  EXPECT_EQ(ts::WaitForMessageBoxAndClose(L"Ambrix", 300), L"");
}

TEST(LogFile, DebugLinesGoToTheSameLog) {
  ts::CoreFolder folder("debug=on\r\nlogfile=activity\r\nfpx=100\r\nfpy=50\r\n");
  ts::WindowCloser closer;
  int32_t height = 0, width = 0;
  folder.OnNewThread([&] {
    ts::AskW(kCopy, 96, L"C:\\a", L"C:\\b");
    height = ambrix::CurrentState()->Placement.workAreaHeight;
    width = ambrix::CurrentState()->Placement.workAreaWidth;
  });
  const auto texts = Texts(ts::ReadFileBytes(folder.dir() / L"activity.txt"));
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "WorkArea Height: " + std::to_string(height));
  EXPECT_EQ(texts[1], "WorkArea Width:  " + std::to_string(width));
  EXPECT_EQ(texts[2], "AMB Window Top:  50");
  EXPECT_EQ(texts[3], "AMB Window Left: 100");
}

TEST(LogFile, AllowedOperationsLeaveTheirLineRefusedOnesNone) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  ts::CoreFolder folder("intercept=2\r\nlogfile=activity\r\n");
  ts::WindowCloser closer;  // the copy is asked, and nobody says OK
  folder.OnNewThread([&] {
    EXPECT_EQ(ts::AskW(kMove, 576, L"C:\\moved", L"D:\\here"), static_cast<UINT>(IDYES));
    EXPECT_EQ(ts::AskW(kCopy, 96, L"C:\\copied", L"D:\\there"), static_cast<UINT>(IDNO));
    EXPECT_EQ(ts::AskW(kDelete, 64, L"C:\\recycled", nullptr), static_cast<UINT>(IDYES));
    EXPECT_EQ(ts::AskW(kDelete, 0, L"C:\\gone", nullptr), static_cast<UINT>(IDYES));
  });
  EXPECT_EQ(Texts(ts::ReadFileBytes(folder.dir() / L"activity.txt")),
            (std::vector<std::string>{"User: tester | Move | C:\\moved ---> D:\\here",
                                      "User: tester | Delete to Recycle Bin | C:\\recycled ---> Recycle Bin",
                                      "User: tester | Delete to void | C:\\gone ---> Void"}));
}

TEST(LogFile, BothFilesLieInTheFolderOfTheLogfileValueAndAreRenamedByTheirNtPath) {
  struct Case {
    const wchar_t* logfile;
    const wchar_t* folder;
    const wchar_t* old;  // what a rotation renames the log to, had the folder this final path
  } cases[] = {
      {L"C:\\logs\\activity", L"C:\\logs\\", L"\\??\\C:\\logs\\activity.old.txt"},
      {L"C:\\activity", L"C:\\", L"\\??\\C:\\activity.old.txt"},
      {L"\\\\srv\\share\\logs\\a", L"\\\\srv\\share\\logs\\", L"\\??\\UNC\\srv\\share\\logs\\a.old.txt"},
      {L"\\\\?\\C:\\logs\\a", L"\\\\?\\C:\\logs\\", L"\\??\\C:\\logs\\a.old.txt"},
      {L"\\\\?\\UNC\\srv\\share\\a", L"\\\\?\\UNC\\srv\\share\\", L"\\??\\UNC\\srv\\share\\a.old.txt"},
  };
  for (const auto& c : cases) {
    const ambrix::LogFileNames names = ambrix::LogFileNamesOf(c.logfile);
    const std::wstring base = std::wstring(c.logfile).substr(names.folder.size());
    EXPECT_EQ(names.folder, c.folder) << ts::Narrow(c.logfile);
    EXPECT_EQ(names.current, base + L".txt") << ts::Narrow(c.logfile);
    EXPECT_EQ(names.old, base + L".old.txt") << ts::Narrow(c.logfile);
    EXPECT_EQ(ambrix::NtPathOf(ambrix::PathInFolder(names.folder, names.old)), c.old) << ts::Narrow(c.logfile);
  }
}

TEST(Rotation, StrictlyAboveTheLimitWithOneOldGeneration) {
  // A line is 17 + 1 + text + 2 bytes: a text of 80 makes 100.
  struct Case {
    int32_t max;
    std::vector<std::size_t> texts;  // lengths written in turn
    bool currentRemains;
    std::size_t currentSize, oldSize;
  } cases[] = {
      {100, {80}, true, 100, 0},         {100, {81}, false, 0, 101},    {100, {40, 20}, true, 100, 0},
      {100, {40, 20, 1}, false, 0, 121}, {100, {81, 5}, true, 25, 101}, {0, {3}, false, 0, 23},
      {0, {3, 9}, false, 0, 29},  // the old file holds just the newest line
      {-5, {1}, false, 0, 21},
  };
  for (const auto& c : cases) {
    LogState log(c.max);
    ts::WriteFileBytes(log.dir / L"activity.old.txt", "an older generation\r\n");
    for (std::size_t n : c.texts) ambrix::WriteLogLine(log.state, std::wstring(n, L'x'));
    EXPECT_EQ(log.HasCurrent(), c.currentRemains) << c.max << "/" << c.texts.size();
    EXPECT_EQ(log.Current().size(), c.currentSize) << c.max << "/" << c.texts.size();
    if (c.oldSize) {
      EXPECT_EQ(log.Old().size(), c.oldSize) << c.max << "/" << c.texts.size();
      EXPECT_EQ(log.Old().find("older"), std::string::npos);
    } else {
      EXPECT_EQ(log.Old(), "an older generation\r\n");
    }
    std::set<std::wstring> expected{L"activity.old.txt"};
    if (c.currentRemains) expected.insert(L"activity.txt");
    EXPECT_EQ(Entries(log.dir.path()), expected);
  }
}

TEST(Rotation, ALineAppendedDuringTheRotationIsKept) {
  // Another writer has the current log open when this one rotates it, and
  // appends afterwards: its line must end up in a file, not in one that the
  // rotation deleted.
  LogState log(50);
  ambrix::WriteLogLine(log.state, L"first");
  raii::unique_file other(CreateFileW((log.dir / L"activity.txt").c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(other);
  ambrix::WriteLogLine(log.state, L"pushes it over the limit");
  const std::string late = "20260102 03:04:05 appended meanwhile\r\n";
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(other.get(), late.data(), static_cast<DWORD>(late.size()), &written, nullptr));
  other.reset();
  EXPECT_FALSE(log.HasCurrent());
  EXPECT_EQ(Texts(log.Old()), (std::vector<std::string>{"first", "pushes it over the limit", "appended meanwhile"}));
}

TEST(Rotation, OldFileHeldOpenKeepsTheCurrentLogWhole) {
  // A reader of the old file that does not share deletion blocks the
  // rename: nothing may be lost, and the next line tries again.
  LogState log(0);
  ts::WriteFileBytes(log.dir / L"activity.old.txt", "older\r\n");
  {
    raii::unique_file reader(CreateFileW((log.dir / L"activity.old.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    ambrix::WriteLogLine(log.state, L"kept");
    EXPECT_EQ(Texts(log.Current()), std::vector<std::string>{"kept"});
  }
  ambrix::WriteLogLine(log.state, L"next");
  EXPECT_FALSE(log.HasCurrent());
  EXPECT_EQ(Texts(log.Old()), (std::vector<std::string>{"kept", "next"}));
}

TEST(OpenAttempts, MissingFolderCostsElevenAttemptsAndDropsTheLine) {
  LogState log;
  log.state.settings.logfile = log.dir / L"missing\\activity";
  const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(log.state, L"lost"); });
  EXPECT_EQ(d.count, ambrix::kLogOpenAttempts);
  EXPECT_GE(d.elapsedMs, 1000u);  // eleven sleeps of 100 ms
  EXPECT_LT(d.elapsedMs, 10000u);
  EXPECT_TRUE(Entries(log.dir.path()).empty());
}

TEST(OpenAttempts, LogHeldByAnotherProcessDropsLinesUntilReleased) {
  LogState log;
  ts::WriteFileBytes(log.dir / L"activity.txt", "20260101 00:00:00 before\r\n");
  ts::NamedEvent ready, release;
  ts::HelperProcess holder(L"hold " + ts::Quoted(log.dir / L"activity.txt") + L" " + ready.name() + L" " +
                           release.name());
  ASSERT_TRUE(holder.started()) << "CreateProcess: " << holder.startError();
  ASSERT_TRUE(ready.WaitFor(30000));
  const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(log.state, L"dropped"); });
  EXPECT_EQ(d.count, ambrix::kLogOpenAttempts);
  release.Set();
  EXPECT_EQ(holder.Wait(30000), 0u);
  ambrix::WriteLogLine(log.state, L"written");
  EXPECT_EQ(Texts(log.Current()), (std::vector<std::string>{"before", "written"}));
}

TEST(OpenAttempts, ALockThatIsNeverFreedCostsOneBudgetThenTheLineIsAppendedUnrotated) {
  // Another user's program holds the lock of the log and never lets it go.
  // The line waits for it no longer than for eleven failed opens, keeps the
  // caller's windows responsive meanwhile, and is then appended; with the
  // lock not had, nothing may be rotated, not even at maxlogfilesize 0.
  LogState log(0);
  ts::WriteFileBytes(log.dir / L"activity.txt", "20260101 00:00:00 before\r\n");
  raii::unique_file holder = LockedByAnotherWriter(log.dir / L"activity.txt");
  ASSERT_TRUE(holder);
  const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(log.state, L"appended"); });
  EXPECT_GE(d.count, 5) << "messages dispatched while waiting for the lock";
  EXPECT_LE(d.count, ambrix::kLogOpenAttempts);
  EXPECT_LT(d.elapsedMs, 10000u);
  EXPECT_EQ(Texts(log.Current()), (std::vector<std::string>{"before", "appended"}));
  EXPECT_EQ(Entries(log.dir.path()), std::set<std::wstring>{L"activity.txt"});
}

TEST(OpenAttempts, FailedOpensAndTheLockWaitShareOneBudget) {
  // The log is held by a program that shares nothing for the first five
  // attempts; then the program shares it but takes the lock. The wait for
  // the lock gets what is left of the eleven attempts, no more.
  LogState log(0);
  ts::WriteFileBytes(log.dir / L"activity.txt", "20260101 00:00:00 before\r\n");
  raii::unique_file holder(CreateFileW((log.dir / L"activity.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(log.state, L"late"); },
                                       [&](int tick) {
                                         if (tick != 5) return;
                                         holder.reset();
                                         holder = LockedByAnotherWriter(log.dir / L"activity.txt");
                                         EXPECT_TRUE(holder);
                                       });
  EXPECT_GT(d.count, 5) << "messages dispatched while waiting for the lock";
  EXPECT_LE(d.count, ambrix::kLogOpenAttempts);
  EXPECT_EQ(Texts(log.Current()), (std::vector<std::string>{"before", "late"}));
  EXPECT_EQ(Entries(log.dir.path()), std::set<std::wstring>{L"activity.txt"});
}

TEST(OpenAttempts, ADebugQuestionWithTheLockHeldSpendsOneBudgetForAllItsLines) {
  // Four placement lines and the operation's line: with another user's
  // program holding the lock, the first line waits out the question's budget,
  // dispatching the thread's messages every 100 ms of it, and the others are
  // appended without waiting. (Before, each line had a budget of its own.)
  ts::CoreFolder folder("debug=on\r\nlogfile=activity\r\nlogrefused=on\r\n");
  ts::WriteFileBytes(folder.dir() / L"activity.txt", "20260101 00:00:00 before\r\n");
  raii::unique_file holder = LockedByAnotherWriter(folder.dir() / L"activity.txt");
  ASSERT_TRUE(holder);
  ts::WindowCloser closer;  // debug mode shows the dialog; closing it refuses here
  Dispatches d = {};
  folder.OnNewThread([&] {
    ASSERT_NE(ambrix::AcquireState(), nullptr);  // start-up's reading is not counted
    d = CountDispatches([&] { ts::AskW(kCopy, 96, L"C:\\a", L"C:\\b"); });
  });
  EXPECT_GE(d.count, 5) << "messages dispatched while waiting for the lock";
  EXPECT_LE(d.count, ambrix::kLogOpenAttempts) << "more than one budget for one question";
  holder.reset();
  const auto texts = Texts(ts::ReadFileBytes(folder.dir() / L"activity.txt"));
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[1].rfind("WorkArea Height: ", 0), 0u) << texts[1];
  EXPECT_EQ(texts[4].rfind("AMB Window Left: ", 0), 0u) << texts[4];
  EXPECT_EQ(texts[5].rfind("User: ", 0), 0u) << texts[5];
  EXPECT_NE(texts[5].find(" | Copy"), std::string::npos) << texts[5];
}

TEST(Rotation, AWriterThatWaitedWhileAnotherRotatedWritesToTheNewLog) {
  // This writer has the log open and waits for the lock, which another
  // writer holds while it rotates the file away. The line belongs in the new
  // log: appended to the renamed file it would land in the old generation.
  LogState log;
  ambrix::WriteLogLine(log.state, L"before");
  raii::unique_file other = LockedByAnotherWriter(log.dir / L"activity.txt");
  ASSERT_TRUE(other);
  ts::NamedEvent waiting, rotated;
  std::thread rotation([&] {
    // Rotates at the writer's first dispatch, which shows that it is
    // waiting, or a little later without one.
    waiting.WaitFor(300);
    EXPECT_TRUE(MoveFileExW((log.dir / L"activity.txt").c_str(), (log.dir / L"activity.old.txt").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    other.reset();  // the lock goes with the handle
    rotated.Set();
  });
  CountDispatches([&] { ambrix::WriteLogLine(log.state, L"after"); },
                  [&](int tick) {
                    if (tick != 1) return;
                    waiting.Set();
                    EXPECT_TRUE(rotated.WaitFor(30000));
                  });
  rotation.join();
  EXPECT_EQ(Texts(log.Old()), std::vector<std::string>{"before"});
  EXPECT_EQ(Texts(log.Current()), std::vector<std::string>{"after"});
}

TEST(Rotation, AReaderThatDoesNotShareDeletionDefersTheRotation) {
  // A viewer that shares reading and writing but not deletion keeps the log
  // from being renamed: its lines are appended meanwhile, and the next line
  // after it closed rotates them all.
  LogState log(0);
  ts::WriteFileBytes(log.dir / L"activity.txt", "20260101 00:00:00 kept\r\n");
  {
    raii::unique_file viewer(CreateFileW((log.dir / L"activity.txt").c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(viewer);
    const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(log.state, L"appended"); });
    EXPECT_EQ(d.count, 0);
    EXPECT_EQ(Texts(log.Current()), (std::vector<std::string>{"kept", "appended"}));
  }
  ambrix::WriteLogLine(log.state, L"next");
  EXPECT_FALSE(log.HasCurrent());
  EXPECT_EQ(Texts(log.Old()), (std::vector<std::string>{"kept", "appended", "next"}));
}

namespace {

bool NameExists(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  raii::unique_find find(FindFirstFileW(path.c_str(), &fd));
  return static_cast<bool>(find);
}

bool WaitUntilNameExists(const std::wstring& path, bool exists) {
  return ts::WaitFor([&] { return NameExists(path) == exists; }, 10000);
}

// A symbolic link planted as a user of the machine could. Under Wine it is a
// Unix link made by the Unix shell: Wine's CreateSymbolicLinkW reports
// success and makes nothing. Under Windows it is an unprivileged link where
// the system allows one. It goes again before the folders are cleaned up,
// which would otherwise follow a link to a folder and empty the folder.
class PlantedLink {
public:
  PlantedLink(const std::wstring& link, const std::wstring& target, bool toFolder)
      : link_(link), toFolder_(toFolder), unixLink_(ts::UnixPathOf(link)) {
    if (!unixLink_.empty()) {
      ts::RunUnixCommand("ln -s '" + ts::UnixPathOf(target) + "' '" + unixLink_ + "'");
      made_ = WaitUntilNameExists(link, true);
    } else {
      made_ = CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                  (toFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2 /* unprivileged */) &&
              NameExists(link);
    }
  }
  ~PlantedLink() {
    if (!unixLink_.empty()) {
      ts::RunUnixCommand("rm -f '" + unixLink_ + "'");
      EXPECT_TRUE(WaitUntilNameExists(link_, false)) << "a planted link stayed: " << ts::Narrow(link_);
    } else if (toFolder_) {
      RemoveDirectoryW(link_.c_str());
    } else {
      DeleteFileW(link_.c_str());
    }
  }
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;
  bool made() const { return made_; }

private:
  std::wstring link_;
  bool toFolder_;
  std::string unixLink_;
  bool made_ = false;
};

// A log folder in which a user planted something under the log's name, and
// the files of another user that it might lead to.
struct PlantedScene {
  ts::TempDir elsewhere;
  LogState log{0};  // maxlogfilesize 0: a line that got through would also rotate
  std::wstring foreign = elsewhere / L"foreign.txt";
  std::wstring beside = log.dir / L"beside.txt";
  std::vector<std::unique_ptr<PlantedLink>> links;  // last: they go first

  PlantedScene() {
    ts::WriteFileBytes(foreign, "someone else's\r\n");
    ts::WriteFileBytes(beside, "not the log\r\n");
  }
  bool Link(const std::wstring& name, const std::wstring& target, bool toFolder = false) {
    links.push_back(std::make_unique<PlantedLink>(log.dir / name, target, toFolder));
    return links.back()->made();
  }
  void Untouched() const {
    EXPECT_EQ(ts::ReadFileBytes(foreign), "someone else's\r\n");
    EXPECT_EQ(ts::ReadFileBytes(beside), "not the log\r\n");
    EXPECT_EQ(Entries(elsewhere.path()), std::set<std::wstring>{L"foreign.txt"});
  }
};

struct Planting {
  const char* what;
  bool (*plant)(PlantedScene& scene);  // false: this system cannot make it
};

// Runs the check in a fresh scene for each planting that this system can make.
template <std::size_t N, typename Check>
void ForEachPlanting(const Planting (&plantings)[N], Check check) {
  for (const Planting& p : plantings) {
    SCOPED_TRACE(p.what);
    PlantedScene scene;
    if (!p.plant(scene)) {
      ADD_FAILURE() << "cannot plant " << p.what;
      continue;
    }
    check(scene);
    scene.Untouched();
  }
}

}  // namespace

TEST(PlantedNames, ALogNameTakenByANonFileDropsTheLineAtOnceAndTouchesNothing) {
  const Planting plantings[] = {
      {"a link to another user's file", [](PlantedScene& s) { return s.Link(L"activity.txt", s.foreign); }},
      {"a link to a file beside the log", [](PlantedScene& s) { return s.Link(L"activity.txt", s.beside); }},
      {"a link to a folder", [](PlantedScene& s) { return s.Link(L"activity.txt", s.elsewhere.path(), true); }},
      {"a folder",
       [](PlantedScene& s) { return CreateDirectoryW((s.log.dir / L"activity.txt").c_str(), nullptr) != FALSE; }},
      {"a second name of another user's file",
       [](PlantedScene& s) {
         return CreateHardLinkW((s.log.dir / L"activity.txt").c_str(), s.foreign.c_str(), nullptr) != FALSE;
       }},
  };
  ForEachPlanting(plantings, [](PlantedScene& scene) {
    const auto before = Entries(scene.log.dir.path());
    const Dispatches d = CountDispatches([&] { ambrix::WriteLogLine(scene.log.state, L"line"); });
    EXPECT_EQ(d.count, 0) << "retried a name that no retry can free";
    EXPECT_EQ(Entries(scene.log.dir.path()), before);
  });
}

TEST(PlantedNames, AnOldGenerationNameTakenByANonFileIsReplacedOrLeftNeverWrittenThrough) {
  const Planting plantings[] = {
      {"a link to another user's file", [](PlantedScene& s) { return s.Link(L"activity.old.txt", s.foreign); }},
      {"a link to a folder", [](PlantedScene& s) { return s.Link(L"activity.old.txt", s.elsewhere.path(), true); }},
      {"a folder",
       [](PlantedScene& s) { return CreateDirectoryW((s.log.dir / L"activity.old.txt").c_str(), nullptr) != FALSE; }},
      {"a second name of another user's file",
       [](PlantedScene& s) {
         return CreateHardLinkW((s.log.dir / L"activity.old.txt").c_str(), s.foreign.c_str(), nullptr) != FALSE;
       }},
  };
  ForEachPlanting(plantings, [](PlantedScene& scene) {
    ambrix::WriteLogLine(scene.log.state, L"line");
    // Either the rotation replaced the name with the log, or it was refused
    // and the log keeps the line.
    const bool rotated = !scene.log.HasCurrent();
    if (rotated) {
      EXPECT_EQ(Texts(scene.log.Old()), std::vector<std::string>{"line"});
    } else {
      EXPECT_EQ(Texts(scene.log.Current()), std::vector<std::string>{"line"});
    }
  });
}

TEST(PlantedNames, OnlyAPlainFileOfADiskTakesALine) {
  // The facts that an open at the log's name reports, as Windows gives them
  // for what Wine cannot put there: Wine follows a Unix link and reports no
  // reparse point, and no device answers to a file's name. The real links
  // and second names are planted in the tests above.
  constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
  struct Case {
    const char* what;
    DWORD attributes, links, type;
    bool plain;
  } cases[] = {
      {"a file", kFile, 1, FILE_TYPE_DISK, true},
      {"a file without attributes", FILE_ATTRIBUTE_NORMAL, 1, FILE_TYPE_DISK, true},
      {"a read-only hidden system file",
       kFile | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 1, FILE_TYPE_DISK, true},
      {"a symbolic link, junction or other reparse point", kFile | FILE_ATTRIBUTE_REPARSE_POINT, 1, FILE_TYPE_DISK,
       false},
      {"a reparse point without other attributes", FILE_ATTRIBUTE_REPARSE_POINT, 1, FILE_TYPE_DISK, false},
      {"a character device (a console, NUL, a serial port)", kFile, 1, FILE_TYPE_CHAR, false},
      {"a pipe", FILE_ATTRIBUTE_NORMAL, 1, FILE_TYPE_PIPE, false},
      {"a file of unknown type", kFile, 1, FILE_TYPE_UNKNOWN, false},
      {"a folder", FILE_ATTRIBUTE_DIRECTORY, 1, FILE_TYPE_DISK, false},
      {"a file with a second name", kFile, 2, FILE_TYPE_DISK, false},
  };
  for (const auto& c : cases) {
    ambrix::FileFacts facts;
    facts.attributes = c.attributes;
    facts.links = c.links;
    facts.type = c.type;
    EXPECT_EQ(ambrix::IsPlainFile(facts), c.plain) << c.what;
  }
}

namespace {

std::vector<std::string> g_asked;

DWORD WINAPI FakeConnections(LPCSTR device, LPSTR remote, LPDWORD size) {
  g_asked.push_back(device);
  if (*size != 255 || remote[0] != ' ' || remote[254] != ' ') return ERROR_INVALID_PARAMETER;
  if (strcmp(device, "Z:") == 0) {
    strcpy(remote, "\\\\srv\\share");
    return NO_ERROR;
  }
  if (strcmp(device, "Y:") == 0) return ERROR_CONNECTION_UNAVAIL;  // remembered, not connected now
  if (strcmp(device, "X:") == 0) {
    *size = 300;
    return ERROR_MORE_DATA;
  }
  return ERROR_NOT_CONNECTED;
}

}  // namespace

TEST(NetworkPrefix, OnlyMappedDrivesShowTheirShare) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::remoteNameLookup, FakeConnections);
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  struct Case {
    const wchar_t* source;
    const wchar_t* destination;
    const char* logged;
  } cases[] = {
      {L"Z:\\dir", L"C:\\to", "[Z:=\\\\srv\\share] Z:\\dir ---> C:\\to"},
      {L"C:\\from", L"Z:\\dir", "C:\\from ---> [Z:=\\\\srv\\share] Z:\\dir"},
      {L"Y:\\remembered", L"Recycle Bin", "Y:\\remembered ---> Recycle Bin"},
      {L"\\\\host\\s\\x", L"Void", "\\\\host\\s\\x ---> Void"},
      {L"X:\\long", L"Z", "X:\\long ---> Z"},
  };
  LogState log;
  std::vector<std::string> expected, asked;
  for (const auto& c : cases) {
    log.state.request.SourcePath = c.source;
    log.state.request.DestinationPath = c.destination;
    ambrix::LogOperation(log.state);
    expected.push_back(std::string("User: tester | Copy | ") + c.logged);
    asked.push_back(ts::Narrow(std::wstring(c.source).substr(0, 2)));
    asked.push_back(ts::Narrow(std::wstring(c.destination).substr(0, 2)));
  }
  EXPECT_EQ(Texts(log.Current()), expected);
  EXPECT_EQ(g_asked, asked);
  g_asked.clear();
}

TEST(NetworkPrefix, RealLookupOfALocalDriveGivesNoPrefix) {
  EXPECT_EQ(ambrix::GetRemoteName(L"C:"), L"C:");
  LogState log;
  ambrix::LogOperation(log.state);
  const auto texts = Texts(log.Current());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("| Copy | C:\\from ---> D:\\to"), std::string::npos) << texts[0];
}

TEST(NetworkPrefix, UnloadableLibraryIsReportedAndTheLineWrittenAllTheSame) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::networkLibrary, L"C:\\no\\such\\folder\\mpr.dll");
  ambrix::SetSeamForTests(&ambrix::Seams::userNameLookup, FixedUser);
  wchar_t expected[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_MOD_NOT_FOUND, 0,
                 expected, 512, nullptr);
  std::wstring description = expected;
  while (!description.empty() && (description.back() == L'\n' || description.back() == L'\r')) description.pop_back();
  ASSERT_FALSE(description.empty());

  LogState log;
  std::wstring answer;
  std::thread lookup([&] {
    answer = ambrix::GetRemoteName(L"Z:");
    ambrix::LogOperation(log.state);  // asks twice: source and destination
  });
  std::vector<std::wstring> boxes;
  for (int i = 0; i < 3; ++i) {
    HWND box = nullptr;
    for (int wait = 0; wait < 1000 && !box; ++wait) {
      box = FindWindowW(L"#32770", L"Ambrix");
      if (!box) Sleep(20);
    }
    boxes.push_back(ts::WaitForMessageBoxAndClose(L"Ambrix", 20000));
    // The next box must not be taken for this one while it goes.
    for (int wait = 0; wait < 1000 && IsWindow(box); ++wait) Sleep(20);
  }
  lookup.join();
  EXPECT_EQ(boxes, (std::vector<std::wstring>{description, description, description}));
  EXPECT_EQ(answer, L"Z:");
  EXPECT_EQ(Texts(log.Current()), std::vector<std::string>{"User: tester | Copy | C:\\from ---> D:\\to"});
}

TEST(NetworkPrefix, TheComponentDoesNotImportTheNetworkLibrary) {
  ts::InterceptorCopy copy("");
  const auto* base = reinterpret_cast<const BYTE*>(copy.module());
  ASSERT_NE(base, nullptr);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  std::set<std::string> imported;
  auto add = [&](DWORD nameRva) {
    std::string name = reinterpret_cast<const char*>(base + nameRva);
    CharLowerBuffA(&name[0], static_cast<DWORD>(name.size()));
    imported.insert(name);
  };
  const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       imports.VirtualAddress && d->Name; ++d) {
    add(d->Name);
  }
  const auto& delayed = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
  for (auto* d = reinterpret_cast<const IMAGE_DELAYLOAD_DESCRIPTOR*>(base + delayed.VirtualAddress);
       delayed.VirtualAddress && d->DllNameRVA; ++d) {
    add(d->DllNameRVA);
  }
  EXPECT_EQ(imported.count("kernel32.dll"), 1u);  // the walk works
  EXPECT_EQ(imported.count("mpr.dll"), 0u);
}

namespace {

// Writers of the concurrency tests: threads of this program, each with a
// state of its own as every thread of Explorer has, and processes that ask
// whole questions through the built DLL.
struct Crowd {
  int threads;
  int processes;
  int linesEach;
  int writers() const { return threads + processes; }
};

struct Writers {
  // Per writer ("T00".., "P01"..): the numbers of its lines in file order.
  std::map<std::string, std::vector<int>> numbers;
};

const std::string kConcurrentHead = "User: " + SystemUserName() + " | Move | C:\\src\\";
const std::string kConcurrentTail = " ---> D:\\dst";

// The bytes of each line that the concurrency tests write.
std::size_t ConcurrentLineSize() { return 18 + kConcurrentHead.size() + 8 + kConcurrentTail.size() + 2; }

// Reads one file of the concurrency test: every line must be one whole line
// of one writer.
void ReadWhole(const std::string& bytes, const Crowd& crowd, Writers& writers) {
  const std::string& head = kConcurrentHead;
  const std::string& tail = kConcurrentTail;
  for (const std::string& text : Texts(bytes)) {
    const bool framed = text.size() == head.size() + 8 + tail.size() && text.compare(0, head.size(), head) == 0 &&
                        text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    const std::string who = framed ? text.substr(head.size(), 3) : std::string();
    const std::string number = framed ? text.substr(head.size() + 4, 4) : std::string();
    const int index =
        framed && isdigit(static_cast<unsigned char>(who[1])) && isdigit(static_cast<unsigned char>(who[2]))
            ? std::stoi(who.substr(1))
            : -1;
    const bool known = (who[0] == 'T' && index >= 0 && index < crowd.threads) ||
                       (who[0] == 'P' && index >= 1 && index <= crowd.processes);
    if (!known || text[head.size() + 3] != '-' || number.find_first_not_of("0123456789") != std::string::npos) {
      ADD_FAILURE() << "torn line: " << text;
      continue;
    }
    writers.numbers[who].push_back(std::stoi(number));
  }
}

std::wstring Tag(wchar_t kind, int index) {
  wchar_t tag[8];
  swprintf(tag, 8, L"%lc%02d", kind, index);
  return tag;
}

// While alive, looks at the old generation as often as it can, without ever
// holding it open (a handle on it would refuse the rotation's rename): the
// smallest size it had whenever it was there.
class OldGenerationWatch {
public:
  explicit OldGenerationWatch(std::wstring path)
      : path_(std::move(path)), thread_([this] {
          while (!stop_) {
            WIN32_FILE_ATTRIBUTE_DATA data;
            if (GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
              const int64_t size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
              ++seen_;
              if (size < smallest_) smallest_ = size;
            }
            Sleep(1);
          }
        }) {}
  ~OldGenerationWatch() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int64_t smallest() const { return smallest_; }
  int seen() const { return seen_; }

private:
  std::wstring path_;
  std::atomic<bool> stop_{false};
  int64_t smallest_ = INT64_MAX;
  int seen_ = 0;
  std::thread thread_;
};

struct Outcome {
  Writers writers;
  std::set<std::wstring> entries;
  std::size_t oldSize = 0;
  int64_t smallestOldSeen = INT64_MAX;
  int oldSeen = 0;
};

// The crowd logs its moves at the same moment, all to one file. The
// processes ask whole questions through the DLL; the threads log through
// LogOperation alone: questions would fill the dialog's edit controls on
// several threads at once, and Wine's text shaping cache is not safe for that
// (it crashes in ScriptStringAnalyse).
Outcome WriteConcurrently(const Crowd& crowd, int32_t maxlogfilesize) {
  ts::TempDir logDir;
  const std::wstring logfile = logDir / L"activity";
  const std::string ini =
      "logfile=" + ts::Narrow(logfile) + "\r\nmaxlogfilesize=" + std::to_string(maxlogfilesize) + "\r\n";
  ts::InterceptorCopy copy(ini);
  ts::NamedEvent start;
  std::vector<std::unique_ptr<ts::HelperProcess>> processes;
  for (int p = 1; p <= crowd.processes; ++p) {
    processes.push_back(std::make_unique<ts::HelperProcess>(L"ask " + ts::Quoted(copy.dllPath()) + L" " +
                                                            std::to_wstring(crowd.linesEach) + L" " + Tag(L'P', p) +
                                                            L" " + start.name()));
    EXPECT_TRUE(processes.back()->started()) << "CreateProcess: " << processes.back()->startError();
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < crowd.threads; ++t) {
    threads.emplace_back([&, t] {
      InterceptorState state;
      state.AppFolder = copy.folder() + L"\\";
      state.settings.logfile = logfile;
      state.settings.maxlogfilesize = maxlogfilesize;
      state.ActionLabel = L"Move";
      state.request.DestinationPath = L"D:\\dst";
      start.WaitFor(60000);
      for (int i = 0; i < crowd.linesEach; ++i) {
        wchar_t source[32];
        swprintf(source, 32, L"C:\\src\\%ls-%04d", Tag(L'T', t).c_str(), i);
        state.request.SourcePath = source;
        ambrix::LogOperation(state);
      }
    });
  }
  Outcome outcome;
  {
    OldGenerationWatch watch(logDir / L"activity.old.txt");
    start.Set();
    for (auto& th : threads) th.join();
    for (auto& p : processes) EXPECT_EQ(p->Wait(300000), 0u);
    watch.Stop();
    outcome.smallestOldSeen = watch.smallest();
    outcome.oldSeen = watch.seen();
  }
  // The old generation first: it holds the earlier lines.
  const std::string old = ts::ReadFileBytes(logDir / L"activity.old.txt");
  outcome.oldSize = old.size();
  ReadWhole(old, crowd, outcome.writers);
  ReadWhole(ts::ReadFileBytes(logDir / L"activity.txt"), crowd, outcome.writers);
  outcome.entries = Entries(logDir.path());
  return outcome;
}

}  // namespace

TEST(Concurrency, FrequentRotationsReplaceAGenerationOnlyByAFullOne) {
  // Three lines make a generation, so nearly every line of the crowd finds
  // a rotation under way. A writer that checked the size and renamed by name
  // outside the lock could move a successor of one or two lines over the
  // generation just rotated, destroying it: the old file would then be
  // small until the next rotation, which the watch sees.
  const Crowd crowd{4, 16, 250};
  const std::size_t line = ConcurrentLineSize();
  const int32_t max = static_cast<int32_t>(3 * line - 1);
  const Outcome o = WriteConcurrently(crowd, max);
  EXPECT_GT(o.oldSeen, 0);
  EXPECT_GT(o.smallestOldSeen, max) << "a generation was replaced by a file of "
                                    << o.smallestOldSeen / static_cast<int64_t>(line) << " line(s)";
  EXPECT_GT(o.oldSize, static_cast<std::size_t>(max));
  // Every writer's lines in the two files: no line twice, none out of order,
  // and since every line written after the old generation began is in one of
  // them, a run of numbers up to its last line.
  std::size_t total = 0;
  for (const auto& [who, numbers] : o.writers.numbers) {
    total += numbers.size();
    for (std::size_t i = 1; i < numbers.size(); ++i) {
      EXPECT_EQ(numbers[i - 1] + 1, numbers[i]) << who << ": a line twice, out of order or lost";
    }
    if (!numbers.empty()) {
      EXPECT_EQ(numbers.back(), crowd.linesEach - 1) << who;
    }
  }
  EXPECT_GT(total, 0u);
  for (const auto& name : o.entries) {
    EXPECT_TRUE(name == L"activity.txt" || name == L"activity.old.txt") << ts::Narrow(name);
  }
}

TEST(Concurrency, WithoutRotationEveryLineArrivesExactlyOnce) {
  const Crowd crowd{4, 12, 250};
  const Outcome o = WriteConcurrently(crowd, 100 * 1024 * 1024);
  std::size_t total = 0;
  for (const auto& [who, numbers] : o.writers.numbers) {
    total += numbers.size();
    std::vector<int> all(crowd.linesEach);
    for (int i = 0; i < crowd.linesEach; ++i) all[i] = i;
    EXPECT_EQ(numbers, all) << who;
  }
  EXPECT_EQ(o.writers.numbers.size(), static_cast<std::size_t>(crowd.writers()));
  EXPECT_EQ(total, static_cast<std::size_t>(crowd.writers() * crowd.linesEach));
  EXPECT_EQ(o.entries, std::set<std::wstring>{L"activity.txt"});
}

// ---------------------------------------------------------------------------
// Events for the Application event log, recorded where the component would
// report them (Wine keeps no event log).

namespace {

struct ReportedEvent {
  WORD type;
  DWORD id;
  bool withSid;
  std::vector<std::wstring> strings;
};
std::vector<ReportedEvent> g_events;

BOOL WINAPI RecordEvent(HANDLE, WORD type, WORD, DWORD id, PSID sid, WORD count, DWORD, LPCWSTR* strings, LPVOID) {
  ReportedEvent e{type, id, sid != nullptr && IsValidSid(sid) != FALSE, {}};
  for (WORD i = 0; i < count; ++i) e.strings.emplace_back(strings[i]);
  g_events.push_back(std::move(e));
  return TRUE;
}

}  // namespace

TEST(Events, EachLoggedOperationIsReportedWithEveryCharacterOfItsPaths) {
  Seams seams;
  ambrix::SetSeamForTests(&ambrix::Seams::remoteNameLookup, FakeConnections);
  ambrix::SetSeamForTests(&ambrix::Seams::reportEvent, RecordEvent);
  const std::wstring source = L"Z:\\\u041f\u0430\u043f\u043a\u0430", destination = L"D:\\\u6587\u4ef6";
  const std::wstring loggedSource = L"[Z:=\\\\srv\\share] " + source;
  wchar_t user[256] = {};
  DWORD userSize = 256;
  ASSERT_TRUE(GetUserNameW(user, &userSize));
  constexpr DWORD kGoesAhead = 0x40000064, kRefused = 0x80000065;
  const struct {
    const char* ini;
    UINT answer;
    std::vector<std::pair<DWORD, std::wstring>> events;  // id and label
  } cases[] = {
      {"eventlog=on\r\n", IDYES, {{kGoesAhead, L"Move"}}},  // without a text log too
      {"eventlog=on\r\nlogfile=activity\r\n", IDYES, {{kGoesAhead, L"Move"}}},
      {"logfile=activity\r\n", IDYES, {}},
      {"eventlog=on\r\nintercept=1\r\nlogrefused=on\r\n", IDNO, {{kRefused, L"Move (refused: cancelled)"}}},
      {"eventlog=on\r\nintercept=1\r\n", IDNO, {}},
  };
  for (const auto& c : cases) {
    g_events.clear();
    ts::CoreFolder folder(c.ini);
    {
      ts::DialogWatcher watcher;  // refuses each dialog
      folder.OnNewThread([&] { EXPECT_EQ(ts::AskW(kMove, 576, source.c_str(), destination.c_str()), c.answer); });
    }
    ASSERT_EQ(g_events.size(), c.events.size()) << c.ini;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      const ReportedEvent& e = g_events[i];
      EXPECT_EQ(e.id, c.events[i].first) << c.ini;
      EXPECT_EQ(e.type, c.events[i].first == kRefused ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE);
      EXPECT_TRUE(e.withSid);
      ASSERT_EQ(e.strings.size(), 5u);
      EXPECT_EQ(e.strings[0], c.events[i].second);
      EXPECT_EQ(e.strings[1], loggedSource);
      EXPECT_EQ(e.strings[2], destination);
      const std::wstring& domainUser = e.strings[3];
      const std::wstring ownName = std::wstring(L"\\") + user;
      EXPECT_TRUE(domainUser.size() > ownName.size() &&
                  domainUser.compare(domainUser.size() - ownName.size(), ownName.size(), ownName) == 0)
          << ts::Narrow(domainUser);
      EXPECT_EQ(e.strings[4], L"ambrix_log_tests.exe");
    }
  }
  ambrix::SetSeamForTests(&ambrix::Seams::reportEvent, nullptr);
}
