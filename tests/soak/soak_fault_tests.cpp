// Faults while a crowd of threads and processes asks through the dispatcher
// with the activity log on: the log held, its folder gone, the handler list
// gone, the handler unregistered.
#include <gtest/gtest.h>

#include "soak_fixture.h"

namespace {

using soak::Crowd;
using soak::Installation;

constexpr int kThreads = 4;
constexpr int kProcesses = 2;

// Lines in the log now (whole ones; a line being appended is not counted).
int LinesNow(const Installation& installed) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(installed.current().c_str(), GetFileExInfoStandard, &data)) return 0;
  return static_cast<int>(data.nFileSizeLow / soak::LineSize());
}

// Waits until the log holds at least `lines` lines.
bool WaitForLines(const Installation& installed, int lines) {
  return ts::WaitFor([&] { return LinesNow(installed) >= lines; }, 60000);
}

// Each writer's highest number in the log now.
std::map<std::string, int> Reached(const Installation& installed) {
  std::map<std::string, int> reached;
  for (const auto& [tag, numbers] : soak::ByWriter(soak::ReadLines(ts::ReadFileBytes(installed.current())))) {
    reached[tag] = numbers.back();
  }
  return reached;
}

// A move asked through a new dispatcher made now, on a thread of its own.
UINT MoveThroughANewDispatcher() {
  UINT answer = 0;
  ts::RunOnNewThread([&] {
    raii::com_ptr<ICopyHookW> dispatcher;
    ASSERT_EQ(
        CoCreateInstance(soak::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, dispatcher.put_void()),
        S_OK);
    answer = dispatcher->CopyCallback(nullptr, 1, soak::kFlags, L"C:\\soak\\moved", FILE_ATTRIBUTE_DIRECTORY,
                                      soak::kDestination, FILE_ATTRIBUTE_DIRECTORY);
  });
  return answer;
}

}  // namespace

// While the crowd asks, one after the other: another process holds the log
// sharing nothing for half a second; the log folder is removed and made
// again; the handler list is removed (the crowd's dispatchers were made
// before and keep asking Ambrix). Then Ambrix is unregistered: a dispatcher
// made afterwards finds no handler and lets a guarded move go ahead.
// No question may wait much longer than the eleven open attempts of one line
// (about 1.1 s); 3 s is the bound checked, with room for a loaded machine.
TEST(Faults, HeldLogRemovedFolderRemovedListAndUnregisteredHandler) {
  constexpr int kFaultQuestions = 1500;
  constexpr double kBoundMs = 3000;
  const int stage = 6 * kThreads;  // lines that show the crowd is writing again
  Installation installed(100 * 1024 * 1024);
  Crowd crowd(kThreads, kProcesses, kFaultQuestions);
  crowd.Start();

  // The log held by another process: the lines wait and go on afterwards.
  ASSERT_TRUE(WaitForLines(installed, stage));
  {
    ts::NamedEvent held;
    ts::HelperProcess holder(L"hold-for " + ts::Quoted(installed.current()) + L" 500 " + held.name());
    ASSERT_TRUE(holder.started());
    EXPECT_TRUE(held.WaitFor(30000));
    EXPECT_EQ(holder.Wait(30000), 0u);
  }
  const int afterHold = LinesNow(installed);
  EXPECT_TRUE(WaitForLines(installed, afterHold + stage)) << "no lines after the log was released";

  // The folder removed (the writers may hold the log open for a moment, or
  // create it again at once) for longer than a line's open attempts last, so
  // that lines are dropped, and made again: the lines go on in a new log.
  ASSERT_TRUE(ts::WaitFor([&] {
    ts::RemoveTree(installed.logFolder());
    return !ts::PathExists(installed.logFolder());
  }));
  Sleep(1500);
  ASSERT_TRUE(CreateDirectoryW(installed.logFolder().c_str(), nullptr));
  EXPECT_TRUE(WaitForLines(installed, stage)) << "no lines after the folder came back";

  // The handler list removed: the dispatchers that exist keep asking Ambrix,
  // so every later question still leaves its line.
  const std::map<std::string, int> beforeRemoval = Reached(installed);
  sy::DeleteTree(HKEY_CLASSES_ROOT, sy::kHandlerListKey);
  ASSERT_FALSE(sy::KeyExists(HKEY_CLASSES_ROOT, sy::kHandlerListKey));
  const std::vector<soak::Result> results = crowd.Finish();
  for (const auto& r : results) {
    EXPECT_EQ(r.exitCode, 0u) << r.tag;
    EXPECT_EQ(r.run.wrongAnswers, 0) << r.tag;
    EXPECT_LT(r.run.longestMs, kBoundMs) << r.tag;
  }
  // The new log: whole lines; from each writer's first line in it on, not
  // one of its questions is missing, up to its last, those asked after the
  // list was gone among them.
  const auto numbers = soak::ByWriter(soak::ReadLines(ts::ReadFileBytes(installed.current())));
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(crowd.writers()));
  for (const auto& [tag, list] : numbers) {
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i - 1] + 1, list[i]) << tag;
    EXPECT_EQ(list.back(), kFaultQuestions - 1) << tag;
    const auto before = beforeRemoval.find(tag);
    EXPECT_LT(before == beforeRemoval.end() ? -1 : before->second, kFaultQuestions - 1)
        << tag << " had finished before the list was removed: make the crowd ask more";
  }

  // With the list back, a new dispatcher asks Ambrix, which guards moves: the
  // dialog asks, and closing it refuses. Unregistered, the class cannot be
  // made: the next new dispatcher answers IDYES without asking anyone.
  sy::CreateKey(HKEY_CLASSES_ROOT, std::wstring(sy::kHandlerListKey) + L"\\" + sy::Widen(soak::kAmbrixHandler));
  const int linesBefore = LinesNow(installed);
  {
    ts::WindowCloser closer;
    EXPECT_EQ(MoveThroughANewDispatcher(), static_cast<UINT>(IDNO));
    EXPECT_GE(closer.closed(), 1);
  }
  ASSERT_EQ(ts::CallDllExport(installed.ambrixDll(), "DllUnregisterServer"), S_OK);
  {
    ts::WindowCloser closer;
    EXPECT_EQ(MoveThroughANewDispatcher(), static_cast<UINT>(IDYES));
    EXPECT_EQ(closer.closed(), 0) << "nobody was to be asked";
  }
  EXPECT_EQ(LinesNow(installed), linesBefore) << "no line without the interceptor";
}
