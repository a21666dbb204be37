// A protect= list through the interceptor's start-up and decision: which
// questions are asked, what goes ahead unasked and is logged, the expansion,
// the network forms, and the system's folding of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/guarded_paths.h"
#include "core/seams.h"
#include "core/state.h"
#include "core_fixture.h"

using ambrix::CurrentState;

namespace {

constexpr UINT kMove = 1, kCopy = 2, kDelete = 3, kRename = 4;

std::vector<std::string> g_looked_up;

// Z: is connected to \\srv\share, Y: is remembered but not connected now.
DWORD WINAPI MappedDrives(LPCSTR device, LPSTR remote, LPDWORD size) {
  g_looked_up.push_back(device);
  if (strcmp(device, "Z:") == 0 && *size > 11) {
    strcpy(remote, "\\\\srv\\share");
    return NO_ERROR;
  }
  return strcmp(device, "Y:") == 0 ? ERROR_CONNECTION_UNAVAIL : ERROR_NOT_CONNECTED;
}

struct MappedDrivesInPlace {
  MappedDrivesInPlace() {
    g_looked_up.clear();
    ambrix::SetSeamForTests(&ambrix::Seams::remoteNameLookup, MappedDrives);
  }
  ~MappedDrivesInPlace() { ambrix::SetSeamForTests(&ambrix::Seams::remoteNameLookup, nullptr); }
};

struct EnvironmentVariable {
  EnvironmentVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~EnvironmentVariable() { SetEnvironmentVariableW(name_, nullptr); }
  const wchar_t* name_;
};

}  // namespace

TEST(ProtectedFolders, OnlyOperationsTouchingAListedTreeAreAsked) {
  EnvironmentVariable home(L"AMBRIX_TEST_HOME", L"C:\\Users\\ann");
  MappedDrivesInPlace drives;
  ts::CoreFolder folder(
      "intercept=1234\r\nlogfile=act\r\n"
      "protect=C:\\Guarded; %AMBRIX_TEST_HOME%\\Documents ;\\\\srv\\share\\Finance;relative;C:\\Caf\xE9\r\n");
  struct Case {
    UINT func;
    const wchar_t* source;
    const wchar_t* destination;
    bool asked;
  } cases[] = {
      {kMove, L"C:\\Other\\x", L"C:\\Archive\\x", false},
      {kMove, L"C:\\Guarded\\x", L"C:\\Archive\\x", true},
      {kMove, L"C:\\Elsewhere\\y", L"C:\\Guarded\\y", true},  // into the tree
      {kCopy, L"C:\\Elsewhere\\y", L"c:\\GUARDED\\sub\\y", true},
      {kCopy, L"C:\\Guarded2\\y", L"C:\\Archive\\y", false},  // whole names only
      {kDelete, L"C:\\Guarded", L"Recycle Bin", true},        // the folder itself
      {kDelete, L"C:\\Other\\x", L"Void", false},
      {kRename, L"C:\\Guarded\\a", L"C:\\Guarded\\b", true},
      {kRename, L"C:\\Other\\a", L"C:\\Other\\b", false},
      {kMove, L"C:\\Users\\ann\\Documents\\Letters", L"D:\\x", true},  // expanded at start-up
      {kMove, L"\\\\?\\C:\\Guarded\\x", L"C:\\Archive\\x", true},
      {kMove, L"\\\\SRV\\share\\finance\\q1", L"C:\\Archive\\q1", true},
      {kMove, L"\\\\?\\UNC\\srv\\share\\Finance", L"C:\\Archive\\Finance", true},
      {kMove, L"\\\\srv\\share\\Other", L"C:\\Archive\\Other", false},
      {kMove, L"Z:\\Finance\\q1", L"C:\\Archive\\q1", true},  // the share behind the drive
      {kMove, L"C:\\Archive\\q1", L"Z:\\FINANCE\\q1", true},
      {kMove, L"\\\\?\\Z:\\Finance\\q2", L"C:\\Archive\\q2", true},  // the drive's long form too
      {kMove, L"Z:\\Other", L"C:\\Archive\\Other", false},
      {kMove, L"Y:\\Finance", L"C:\\Archive\\Finance", false},  // not connected now
      {kMove, L"relative\\x", L"C:\\Archive\\x", false},        // an entry that is ignored
      {kMove, L"C:\\CAF\u00c9\\x", L"C:\\Archive\\x", true},    // folded by the system's table
  };
  std::vector<std::string> wentAhead;
  for (const auto& c : cases) {
    ts::WindowCloser closer;  // an asked question is refused
    folder.OnNewThread([&] {
      const UINT answer = ts::AskW(c.func, 0, c.source, c.destination);
      EXPECT_EQ(answer, static_cast<UINT>(c.asked ? IDNO : IDYES)) << ts::Narrow(c.source);
      EXPECT_EQ(CurrentState()->DialogShown, c.asked) << ts::Narrow(c.source);
    });
    if (!c.asked) wentAhead.push_back(ts::Narrow(c.source) + " ---> " + ts::Narrow(c.destination) + "\r");
  }
  // What went ahead unasked is logged as an operation that is not
  // intercepted; what was refused is not.
  const std::string log = ts::ReadFileBytes(folder.dir() / L"act.txt");
  std::size_t at = 0;
  for (const std::string& line : wentAhead) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << "not logged in order: " << line << "\n" << log;
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')), wentAhead.size()) << log;
  // The share is looked up for drive paths the trees alone do not hold.
  EXPECT_NE(std::find(g_looked_up.begin(), g_looked_up.end(), "Z:"), g_looked_up.end());
}

TEST(ProtectedFolders, WithoutAListOrWithNoAbsoluteEntryEveryFolderIsAsked) {
  for (const char* ini : {"intercept=1\r\n", "intercept=1\r\nprotect=\r\n", "intercept=1\r\nprotect= relative ; ;\\x\r\n"}) {
    MappedDrivesInPlace drives;
    ts::CoreFolder folder(ini);
    ts::WindowCloser closer;
    folder.OnNewThread([&] {
      EXPECT_EQ(ts::AskW(kMove, 0, L"Z:\\Anything", L"C:\\b"), static_cast<UINT>(IDNO)) << ini;
      EXPECT_TRUE(CurrentState()->protectedFolders.empty()) << ini;
    });
    // Nothing is looked up for the guard without trees.
    EXPECT_TRUE(g_looked_up.empty()) << ini;
  }
}

TEST(ProtectedFolders, NamesFoldAsCompareStringOrdinalComparesThem) {
  // Every unit of the basic plane that is no surrogate: its folded form is the
  // same name for the system's comparison, and a unit the comparison holds
  // equal to its folded form's lower-case partner folds to the same.
  int differing = 0;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const wchar_t c = static_cast<wchar_t>(u);
    ambrix::Text folded(1, c);
    ambrix::UpcaseAsFileNames(folded);
    if (CompareStringOrdinal(&c, 1, folded.c_str(), 1, TRUE) != CSTR_EQUAL && ++differing < 5) {
      ADD_FAILURE() << "U+" << std::hex << u << " folds to U+" << static_cast<unsigned>(folded[0]);
    }
  }
  EXPECT_EQ(differing, 0);
  // Whole names: the system's folding, not ASCII's.
  ambrix::Text name = L"c:\\caf\u00e9\\\u044f\u03c9";
  ambrix::UpcaseAsFileNames(name);
  EXPECT_EQ(name, L"C:\\CAF\u00c9\\\u042f\u03a9");
}
