// The rights program's core, as both installers run it: each change must go
// to the object that was opened and checked, even when that object is
// swapped for a link at its name between the check and the change (the
// observer's checked() is that moment). Wine keeps no rights on folders, so
// where a change went is told by the file identity of the handle it went
// through, and the link's target must see none of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "folder_rights.h"
#include "test_support.h"
#include "unix_commands.h"

namespace {

using FileId = std::tuple<DWORD, DWORD, DWORD>;

FileId IdOf(HANDLE object) {
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(object, &info));
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

FileId IdOfPath(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << ts::Narrow(path);
  FileId id = IdOf(h);
  CloseHandle(h);
  return id;
}

// Swaps the object at target for a link to elsewhere once it has been
// checked, as a user racing the installer would; records the identity of
// every object changed.
class SwapAfterCheck : public folder_rights::Observer {
public:
  SwapAfterCheck(std::wstring target, std::wstring elsewhere)
      : target_(std::move(target)), elsewhere_(std::move(elsewhere)) {}
  void checked(HANDLE, const std::wstring& path) override {
    if (swapped_ || lstrcmpiW(path.c_str(), target_.c_str()) != 0) return;
    swapped_ = true;
    std::string from = ts::UnixPathOf(target_);
    ts::RunUnixCommand("mv '" + from + "' '" + from + ".moved' && ln -s '" + ts::UnixPathOf(elsewhere_) + "' '" +
                       from + "'");
  }
  void applied(HANDLE object, const std::wstring&, bool, PSECURITY_DESCRIPTOR) override {
    changed.insert(IdOf(object));
  }
  bool swapped() const { return swapped_; }
  std::set<FileId> changed;

private:
  std::wstring target_, elsewhere_;
  bool swapped_ = false;
};

struct SwapCase {
  const char* what;
  // The object swapped, relative to the test's folder.
  const wchar_t* target;
  bool logs;  // secure_log_folders, else secure_install_folder
};

class FolderRightsSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(FolderRightsSwap, EveryChangeGoesToTheCheckedObjectNoneThroughTheLink) {
  const SwapCase& c = GetParam();
  ts::TempDir temp;
  const std::wstring top = temp / L"Ambrix";
  const std::wstring elsewhere = temp / L"Elsewhere";
  // The objects meant: an installation folder with a file and Translations,
  // or the data folder with Logs and a log in it.
  std::vector<std::wstring> meant;
  if (c.logs) {
    meant = {top, top + L"\\Logs", top + L"\\Logs\\activity.txt", top + L"\\Logs\\activity.old.txt"};
  } else {
    meant = {top, top + L"\\Switchyard.dll", top + L"\\Translations", top + L"\\Translations\\English.txt"};
  }
  for (const std::wstring& path : meant) {
    if (path.find(L'.') == std::wstring::npos) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << ts::Narrow(path);
    } else {
      ts::WriteFileBytes(path, "ours\r\n");
    }
  }
  ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
  ts::WriteFileBytes(elsewhere + L"\\activity.txt", "foreign\r\n");
  ts::WriteFileBytes(elsewhere + L"\\English.txt", "foreign\r\n");
  std::set<FileId> meant_ids, foreign_ids = {IdOfPath(elsewhere), IdOfPath(elsewhere + L"\\activity.txt"),
                                             IdOfPath(elsewhere + L"\\English.txt")};
  for (const std::wstring& path : meant) meant_ids.insert(IdOfPath(path));

  const std::wstring target = temp / c.target;
  SwapAfterCheck observer(target, elsewhere);
  std::wstring error;
  bool done = c.logs ? folder_rights::secure_log_folders(top, L"activity", observer, error)
                     : folder_rights::secure_install_folder(top, observer, error);
  ASSERT_TRUE(observer.swapped()) << "the race was not run";
  // Windows opens a child relative to the handle of the folder checked, so
  // the run completes on the objects checked. Wine resolves such a name by
  // the folder's path, which now is the link: what is opened through it is
  // then found to lead elsewhere and the run stops, changing nothing there.
  if (done) {
    EXPECT_EQ(observer.changed, meant_ids) << "a change missed the objects checked";
  } else {
    EXPECT_NE(error.find(target), std::wstring::npos) << ts::Narrow(error);
    for (const FileId& id : observer.changed) EXPECT_EQ(meant_ids.count(id), 1u) << "a change went elsewhere";
    EXPECT_FALSE(observer.changed.empty()) << "the object swapped was not changed first";
  }
  for (const FileId& id : foreign_ids) EXPECT_EQ(observer.changed.count(id), 0u) << "a change went through the link";
  EXPECT_EQ(ts::Entries(elsewhere), (std::set<std::wstring>{L"activity.txt", L"English.txt"}))
      << "something was written where the link led";
  ts::RunUnixCommand("rm -f '" + ts::UnixPathOf(target) + "'");
}

INSTANTIATE_TEST_SUITE_P(Races, FolderRightsSwap,
                         ::testing::Values(SwapCase{"installation folder", L"Ambrix", false},
                                           SwapCase{"Translations", L"Ambrix\\Translations", false},
                                           SwapCase{"data folder", L"Ambrix", true},
                                           SwapCase{"Logs", L"Ambrix\\Logs", true}),
                         [](const ::testing::TestParamInfo<SwapCase>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A link planted before the run, at the folder or inside it, is refused and
// nothing is changed through it.
TEST(FolderRightsLinks, PlantedLinksAreRefused) {
  struct Case {
    const wchar_t* link;  // relative to the test's folder
    bool logs;
  } cases[] = {{L"Ambrix", false}, {L"Ambrix\\Translations", false}, {L"Ambrix", true}, {L"Ambrix\\Logs", true}};
  for (const Case& c : cases) {
    ts::TempDir temp;
    const std::wstring top = temp / L"Ambrix";
    const std::wstring elsewhere = temp / L"Elsewhere";
    ASSERT_TRUE(CreateDirectoryW(elsewhere.c_str(), nullptr));
    ts::WriteFileBytes(elsewhere + L"\\English.txt", "foreign\r\n");
    if (lstrcmpW(c.link, L"Ambrix") != 0) {
      ASSERT_TRUE(CreateDirectoryW(top.c_str(), nullptr));
    }
    const std::wstring link = temp / c.link;
    ts::RunUnixCommand("ln -s '" + ts::UnixPathOf(elsewhere) + "' '" + ts::UnixPathOf(link) + "'");
    std::set<FileId> foreign = {IdOfPath(elsewhere), IdOfPath(elsewhere + L"\\English.txt")};
    SwapAfterCheck observer(L"", L"");
    std::wstring error;
    bool done = c.logs ? folder_rights::secure_log_folders(top, L"activity", observer, error)
                       : folder_rights::secure_install_folder(top, observer, error);
    EXPECT_FALSE(done) << ts::Narrow(link);
    EXPECT_NE(error.find(link), std::wstring::npos) << ts::Narrow(error);
    for (const FileId& id : foreign) EXPECT_EQ(observer.changed.count(id), 0u) << ts::Narrow(link);
    EXPECT_EQ(ts::Entries(elsewhere), std::set<std::wstring>{L"English.txt"});
    ts::RunUnixCommand("rm -f '" + ts::UnixPathOf(link) + "'");
  }
}

// Only what is Ambrix's is changed: the files of the installation folder and
// Translations with its files, not a subfolder of some other program; and a
// drive's root is never taken for an installation folder.
TEST(FolderRightsScope, OnlyAmbrixsObjectsAndNeverARoot) {
  ts::TempDir temp;
  const std::wstring top = temp / L"Ambrix";
  for (const wchar_t* folder : {L"", L"\\Translations", L"\\Other"})
    ASSERT_TRUE(CreateDirectoryW((top + folder).c_str(), nullptr));
  const std::vector<std::wstring> ours = {top, top + L"\\Ambrix.dll", top + L"\\Translations",
                                          top + L"\\Translations\\German.txt"};
  ts::WriteFileBytes(top + L"\\Ambrix.dll", "ours");
  ts::WriteFileBytes(top + L"\\Translations\\German.txt", "ours");
  ts::WriteFileBytes(top + L"\\Other\\tool.dll", "not ours");
  std::set<FileId> meant;
  for (const std::wstring& path : ours) meant.insert(IdOfPath(path));
  SwapAfterCheck observer(L"", L"");
  std::wstring error;
  EXPECT_TRUE(folder_rights::secure_install_folder(top, observer, error)) << ts::Narrow(error);
  EXPECT_EQ(observer.changed, meant);
  SwapAfterCheck root_observer(L"", L"");
  EXPECT_FALSE(folder_rights::secure_install_folder(L"C:\\", root_observer, error));
  EXPECT_FALSE(folder_rights::secure_install_folder(L"C:\\.\\", root_observer, error));
  EXPECT_TRUE(root_observer.changed.empty());
}

}  // namespace
