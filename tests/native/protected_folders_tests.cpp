// The protected folder trees, natively under ASan/UBSan: the canonical form of
// a path, the list's entries and expansion, and which paths lie in a tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protected_folders.h"

using namespace ambrix;

namespace {

// %NAME% of a small environment, the rest as it is: the shape of the
// system's expansion, enough to see where it is applied.
Text ExpandForTests(TextView entry, void*) {
  Text out(entry);
  const std::pair<const wchar_t*, const wchar_t*> variables[] = {
      {L"%USERPROFILE%", L"C:\\Users\\ann"}, {L"%SHARE%", L"\\\\srv\\team"}, {L"%SEMI%", L"C:\\a;b"}};
  for (const auto& [name, value] : variables) {
    for (std::size_t at = out.find(name); at != Text::npos; at = out.find(name, at + 1)) {
      out.replace(at, std::wcslen(name), value);
    }
  }
  return out;
}

ProtectedFolders Parse(TextView list) { return ParseProtectedFolders(list, ExpandForTests, nullptr, FoldAsciiCase); }

}  // namespace

TEST(ProtectedFolders, CanonicalForm) {
  struct Case {
    const wchar_t* path;
    const wchar_t* canonical;  // empty: not absolute
  } cases[] = {
      {L"D:\\Projects", L"D:\\Projects"},
      {L"D:\\Projects\\", L"D:\\Projects"},
      {L"D:\\Projects\\\\\\", L"D:\\Projects"},
      {L"D:/Projects//x/", L"D:\\Projects\\x"},
      {L"D:\\", L"D:\\"},
      {L"D:\\\\", L"D:\\"},
      {L"d:\\a\\.\\b\\..\\c", L"d:\\a\\c"},
      {L"D:\\..\\..\\a", L"D:\\a"},  // never above the root
      {L"D:\\a\\..", L"D:\\"},
      {L"\\\\?\\D:\\Projects\\x", L"D:\\Projects\\x"},
      {L"\\\\.\\D:\\Projects", L"D:\\Projects"},
      {L"\\\\?\\UNC\\server\\share\\Finance\\", L"\\\\server\\share\\Finance"},
      {L"\\\\?\\unc\\server\\share", L"\\\\server\\share"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\server\\\\share\\x", L"\\\\server\\share\\x"},
      {L"\\\\server\\share\\..\\..\\x", L"\\\\server\\share\\x"},  // the share stays
      // Not absolute, or not a folder of a drive or a share.
      {L"Projects", L""},
      {L"\\Projects", L""},
      {L"D:Projects", L""},
      {L"D:", L""},
      {L"1:\\x", L""},
      {L"\\\\server", L""},
      {L"\\\\server\\", L""},
      {L"\\\\\\server\\share", L""},
      {L"\\\\.\\pipe\\x", L""},
      {L"\\\\?\\\\\\server\\share", L""},
      {L"\\\\..\\share", L""},
      {L"\\\\?\\UNC\\?\\share", L""},
      {L"\\\\server\\..", L""},
      {L"Recycle Bin", L""},
      {L"Void", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalFolderPath(c.path), c.canonical) << c.path;
}

TEST(ProtectedFolders, EntriesOfTheList) {
  EXPECT_EQ(SplitFolderList(L" D:\\P ;; ;\\\\s\\t\\F;x ; "), (std::vector<Text>{L"D:\\P", L"\\\\s\\t\\F", L"x"}));
  EXPECT_TRUE(SplitFolderList(L"").empty());

  // Expanded after the split: a variable's ";" belongs to its entry.
  const ProtectedFolders f = Parse(L"%USERPROFILE%\\Documents;\"D:\\My Work\\\";%SEMI%;Projects;\\x;%NOPE%\\y");
  EXPECT_EQ(f.trees, (std::vector<Text>{L"C:\\USERS\\ANN\\DOCUMENTS", L"D:\\MY WORK", L"C:\\A;B"}));
  EXPECT_FALSE(f.hasNetworkTrees);
  EXPECT_EQ(IgnoredFolderEntries(L"%USERPROFILE%\\D; Projects ;\\x;%NOPE%\\y;%SHARE%", ExpandForTests, nullptr),
            (std::vector<Text>{L"Projects", L"\\x", L"%NOPE%\\y"}));
  EXPECT_TRUE(Parse(L"%SHARE%\\Finance").hasNetworkTrees);
  EXPECT_TRUE(Parse(L" ; ;").empty());
  EXPECT_TRUE(Parse(L"relative;C:").empty());
}

TEST(ProtectedFolders, WhichPathsLieInATree) {
  struct Case {
    const wchar_t* list;
    const wchar_t* path;
    bool inTree;
  } cases[] = {
      // The folder itself and anything below it, in any case.
      {L"D:\\Projects", L"D:\\Projects", true},
      {L"D:\\Projects", L"d:\\projects\\app\\src", true},
      {L"d:\\projects\\", L"D:\\PROJECTS\\x", true},
      {L"D:\\Projects", L"D:\\Projects\\", true},
      // Whole components only; neighbours and parents are not in it.
      {L"D:\\Projects", L"D:\\Projects2", false},
      {L"D:\\Projects", L"D:\\Project", false},
      {L"D:\\Projects\\app", L"D:\\Projects", false},
      {L"D:\\Projects", L"E:\\Projects", false},
      {L"D:\\", L"D:\\anything\\at\\all", true},
      {L"D:\\", L"C:\\x", false},
      // The local device forms, on either side.
      {L"\\\\?\\D:\\Projects", L"D:\\Projects\\x", true},
      {L"D:\\Projects", L"\\\\?\\D:\\Projects\\x", true},
      {L"\\\\server\\share\\Finance", L"\\\\?\\UNC\\SERVER\\share\\finance\\2026", true},
      {L"\\\\?\\UNC\\server\\share", L"\\\\server\\share\\x", true},
      {L"\\\\server\\share\\Finance", L"\\\\server\\share\\Fin", false},
      {L"\\\\server\\share", L"\\\\server\\shares\\x", false},
      {L"\\\\server\\share", L"\\\\other\\share\\x", false},
      // "." and "..", separators of either kind.
      {L"D:\\Projects", L"D:\\Other\\..\\Projects\\x", true},
      {L"D:\\Projects", L"D:\\Projects\\..\\Other", false},
      {L"D:\\Projects", L"D:/Projects/x", true},
      // Wildcards within one component, never across a separator.
      {L"D:\\Proj*", L"D:\\Projects\\x", true},
      {L"D:\\Proj*", L"D:\\Proj", true},
      {L"D:\\Proj*", L"D:\\Pro", false},
      {L"D:\\*\\Docs", L"D:\\ann\\Docs\\x", true},
      {L"D:\\*\\Docs", L"D:\\ann\\bob\\Docs", false},
      {L"D:\\*", L"D:\\x", true},
      {L"D:\\P?oj", L"D:\\Proj", true},
      {L"D:\\P?oj", L"D:\\Pj", false},
      {L"D:\\*s*s*s", L"D:\\Process", false},
      {L"D:\\*s*s*s", L"D:\\Processes", true},
      {L"?:\\Projects", L"Z:\\Projects", true},
      {L"\\\\*\\Finance", L"\\\\srv\\finance\\q1", true},
      {L"\\\\*\\Finance", L"D:\\Finance", false},
      // "[" and "#" are characters of names here.
      {L"D:\\[a]#1", L"D:\\[A]#1\\x", true},
      {L"D:\\[a]#1", L"D:\\a#1", false},
      // Any of several entries; what is no path lies in none.
      {L"C:\\A;D:\\Projects", L"D:\\Projects\\x", true},
      {L"C:\\A;D:\\Projects", L"Recycle Bin", false},
      {L"C:\\A;relative", L"relative\\x", false},
      {L"", L"D:\\x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiesInProtectedTree(Parse(c.list), c.path, FoldAsciiCase), c.inTree) << c.list << " / " << c.path;
  }
}

TEST(ProtectedFolders, TheFoldDecidesWhatIsTheSameName) {
  // Beyond ASCII only the given table folds: with a table that knows é,
  // "É" and "é" are one name.
  const CaseFold latin = [](Text& text) {
    FoldAsciiCase(text);
    for (auto& c : text) c = c == L'\u00e9' ? L'\u00c9' : c;
  };
  const ProtectedFolders f = ParseProtectedFolders(L"D:\\CAF\u00c9", nullptr, nullptr, latin);
  EXPECT_TRUE(LiesInProtectedTree(f, L"d:\\caf\u00e9\\x", latin));
  EXPECT_FALSE(LiesInProtectedTree(f, L"d:\\caf\u00e9\\x", FoldAsciiCase));
}

TEST(ProtectedFolders, ComponentPatternsStayLinear) {
  // A component of 255 units against many stars: the match neither recurses
  // nor backtracks more than once per unit and star.
  const Text name(255, L'a');
  Text pattern;
  for (int i = 0; i < 100; ++i) pattern += L"*a";
  EXPECT_TRUE(MatchesFolderComponent(name, pattern));
  EXPECT_FALSE(MatchesFolderComponent(name, pattern + L"b"));
  EXPECT_TRUE(MatchesFolderComponent(L"", L"***"));
  EXPECT_TRUE(MatchesFolderComponent(L"*x", L"*"));  // a star of the name is no star of the pattern
  EXPECT_FALSE(MatchesFolderComponent(L"", L"?"));
}
