// Settings enforced by policy: values of the policy key in the prefix's real
// registry over the settings file and the language file, read by start-up.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/seams.h"
#include "core/state.h"
#include "core_fixture.h"
#include "win32_raii.h"

using ambrix::InterceptorState;
using ambrix::Settings;

namespace {

// A policy key of this program's own under HKEY_LOCAL_MACHINE, put in place
// of the real one while it lives and deleted afterwards.
class PolicyKey {
public:
  explicit PolicyKey(std::wstring path) : path_(std::move(path)) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
    HKEY created = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr),
        ERROR_SUCCESS);
    key_.reset(created);
  }
  ~PolicyKey() {
    key_.reset();
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path_.c_str());
  }
  // Raw bytes, so that a text without its terminating NUL can be stored.
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) const {
    ASSERT_EQ(RegSetValueExW(key_.get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }
  void SetText(const wchar_t* name, const std::wstring& text, bool withNul = true, DWORD type = REG_SZ) const {
    Set(name, type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t)));
  }
  void SetNumber(const wchar_t* name, DWORD number) const { Set(name, REG_DWORD, &number, sizeof number); }

private:
  std::wstring path_;
  raii::unique_hkey key_;
};

std::wstring TestPolicyPath() { return L"Software\\Policies\\AmbrixTests-" + std::to_wstring(GetCurrentProcessId()); }

// The settings a new thread's start-up gives, with the policy key planted.
Settings SettingsOnANewThread(const ts::CoreFolder& folder, const std::wstring& policyPath) {
  ambrix::SetSeamForTests(&ambrix::Seams::policyKey, policyPath);
  Settings seen;
  folder.OnNewThread([&] { seen = ambrix::AcquireState()->settings; });
  ambrix::SetSeamForTests(&ambrix::Seams::policyKey, ambrix::Text());
  return seen;
}

constexpr char kIni[] =
    "; the file's own values\r\nintercept=1\r\ndonotshow=off\r\nlogfile=Logs\\ambrix\r\nmaxlogfilesize=500\r\n"
    "cancelonly=on\r\ndebug=off\r\nlogrefused=off\r\nfpx=10\r\nfpy=20\r\nwebsite=https://file.example/\r\n"
    "protect=C:\\File\r\n";
// The language file may set fpx too, and is read after the settings file.
constexpr char kEnglish[] = "tr-title=Guard\r\nfpx=30\r\n";

}  // namespace

TEST(Policy, EachValueOfAFittingTypeAndRangeReplacesItsSetting) {
  struct Case {
    const char* what;
    std::function<void(const PolicyKey&)> set;
    std::function<bool(const Settings&)> holds;
  } cases[] = {
      {"nothing set: the files' values", [](const PolicyKey&) {},
       [](const Settings& s) {
         return s.intercept == L"1" && s.maxlogfilesize == 500 && s.fpx == 30 && s.cancelonly &&
                s.website == L"https://file.example/" && s.protect == L"C:\\File";
       }},
      {"text as in the file", [](const PolicyKey& k) { k.SetText(L"intercept", L" 13 "); },
       [](const Settings& s) { return s.intercept == L"13"; }},
      {"a number for a text setting is ignored", [](const PolicyKey& k) { k.SetNumber(L"intercept", 13); },
       [](const Settings& s) { return s.intercept == L"1"; }},
      {"on/off as a number", [](const PolicyKey& k) { k.SetNumber(L"donotshow", 1); },
       [](const Settings& s) { return s.donotshow; }},
      {"on/off as 0", [](const PolicyKey& k) { k.SetNumber(L"cancelonly", 0); },
       [](const Settings& s) { return !s.cancelonly; }},
      {"on/off out of range is ignored", [](const PolicyKey& k) { k.SetNumber(L"cancelonly", 2); },
       [](const Settings& s) { return s.cancelonly; }},
      {"on/off as text, as in the file", [](const PolicyKey& k) { k.SetText(L"cancelonly", L"yes"); },
       [](const Settings& s) { return !s.cancelonly; }},
      {"a number", [](const PolicyKey& k) { k.SetNumber(L"maxlogfilesize", 4096); },
       [](const Settings& s) { return s.maxlogfilesize == 4096; }},
      {"a number beyond the signed range is ignored",
       [](const PolicyKey& k) { k.SetNumber(L"maxlogfilesize", 0x80000000u); },
       [](const Settings& s) { return s.maxlogfilesize == 500; }},
      {"a number as text, rounded as in the file", [](const PolicyKey& k) { k.SetText(L"maxlogfilesize", L"2.5"); },
       [](const Settings& s) { return s.maxlogfilesize == 2; }},
      {"a number as text out of range is ignored",
       [](const PolicyKey& k) { k.SetText(L"maxlogfilesize", L"99999999999"); },
       [](const Settings& s) { return s.maxlogfilesize == 500; }},
      {"over the language file too", [](const PolicyKey& k) { k.SetNumber(L"fpx", 5); },
       [](const Settings& s) { return s.fpx == 5; }},
      {"names in any case", [](const PolicyKey& k) { k.SetNumber(L"LogRefused", 1); },
       [](const Settings& s) { return s.logrefused; }},
      {"text stored without its NUL",
       [](const PolicyKey& k) { k.SetText(L"website", L"https://policy.example/", false); },
       [](const Settings& s) { return s.website == L"https://policy.example/"; }},
      {"an expandable text is another type: ignored",
       [](const PolicyKey& k) { k.SetText(L"logfile", L"%ProgramData%\\x", true, REG_EXPAND_SZ); },
       [](const Settings& s) { return s.logfile == L"Logs\\ambrix"; }},
      // The folder list's variables are left for the interceptor's own
      // expansion, which each user's start-up makes.
      {"a folder list as text, its variables as they are",
       [](const PolicyKey& k) { k.SetText(L"protect", L" D:\\P;%USERPROFILE%\\Docs;\\\\server\\share "); },
       [](const Settings& s) { return s.protect == L"D:\\P;%USERPROFILE%\\Docs;\\\\server\\share"; }},
      {"a folder list as a number is ignored", [](const PolicyKey& k) { k.SetNumber(L"protect", 1); },
       [](const Settings& s) { return s.protect == L"C:\\File"; }},
      {"an expandable folder list is another type: ignored",
       [](const PolicyKey& k) { k.SetText(L"protect", L"%USERPROFILE%\\Docs", true, REG_EXPAND_SZ); },
       [](const Settings& s) { return s.protect == L"C:\\File"; }},
      {"binary is ignored",
       [](const PolicyKey& k) {
         const BYTE bytes[] = {1, 0, 0, 0};
         k.Set(L"debug", REG_BINARY, bytes, sizeof bytes);
       },
       [](const Settings& s) { return !s.debug; }},
      {"a position as text", [](const PolicyKey& k) { k.SetText(L"fpy", L"7", true); },
       [](const Settings& s) { return s.fpy == 7; }},
      {"an unknown name changes nothing", [](const PolicyKey& k) { k.SetText(L"tr-title", L"Policy"); },
       [](const Settings& s) { return s.intercept == L"1" && s.fpx == 30; }},
  };
  ts::CoreFolder folder(kIni, kEnglish);
  for (const auto& c : cases) {
    const PolicyKey key(TestPolicyPath());
    c.set(key);
    EXPECT_TRUE(c.holds(SettingsOnANewThread(folder, TestPolicyPath()))) << c.what;
  }
}

TEST(Policy, AnAbsentKeyLeavesTheFilesAlone) {
  ts::CoreFolder folder(kIni, kEnglish);
  const Settings seen = SettingsOnANewThread(folder, TestPolicyPath() + L"-absent");
  EXPECT_EQ(seen.intercept, L"1");
  EXPECT_EQ(seen.logfile, L"Logs\\ambrix");
  EXPECT_EQ(seen.fpx, 30);
  EXPECT_EQ(seen.fpy, 20);
  EXPECT_TRUE(seen.cancelonly);
}

// The folders to guard are the policy's when it names them: the list is
// expanded and read after the policy has replaced the file's.
TEST(Policy, TheFoldersToGuardAreTheOnesThePolicyNames) {
  ts::CoreFolder folder("intercept=1\r\nprotect=C:\\FromFile\r\n", kEnglish);
  const PolicyKey key(TestPolicyPath());
  key.SetText(L"protect", L"C:\\FromPolicy;%AMBRIX_POLICY_TEST%\\x");
  SetEnvironmentVariableW(L"AMBRIX_POLICY_TEST", L"D:\\Home");
  ambrix::SetSeamForTests(&ambrix::Seams::policyKey, TestPolicyPath());
  std::vector<ambrix::Text> trees;
  folder.OnNewThread([&] { trees = ambrix::AcquireState()->protectedFolders.trees; });
  ambrix::SetSeamForTests(&ambrix::Seams::policyKey, ambrix::Text());
  SetEnvironmentVariableW(L"AMBRIX_POLICY_TEST", nullptr);
  EXPECT_EQ(trees, (std::vector<ambrix::Text>{L"C:\\FROMPOLICY", L"D:\\HOME\\X"}));
}

// The shipped component reads Software\Policies\Ambrix. Every other program
// of this prefix that starts the interceptor is a desktop test, which ctest
// never runs beside this one, so the real key is safe to use for a moment.
TEST(Policy, TheShippedComponentReadsTheRealPolicyKey) {
  ts::CoreFolder folder(kIni, kEnglish);
  const PolicyKey key(L"Software\\Policies\\Ambrix");
  key.SetText(L"intercept", L"3");
  Settings seen;
  folder.OnNewThread([&] { seen = ambrix::AcquireState()->settings; });
  EXPECT_EQ(seen.intercept, L"3");
}
