// The settings window through its real window under Xvfb: opened on a
// fixture ambrix.ini in a folder of its own, changed with real clicks and
// keys, saved, and the file read back byte for byte. Where Wine cannot show
// an effect (elevation, Explorer's restart, the shell opening a file) the
// window's calls go to recorders (settings::Seams); the instance that saves
// with administrator rights is the built AmbrixSettings.exe, run for real
// with what the window would have handed it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "com_identities.h"
#include "dialog_windows.h"
#include "dpi_child.h"
#include "gui_input.h"
#include "screen_capture.h"
#include "registry_snapshot.h"
#include "settings_form.h"
#include "settings_texts.h"
#include "settings_window.h"
#include "test_support.h"

using namespace ts;
using settings::St;

namespace {

const settings::Texts kEnglish;

// Comments, a blank line, an unknown key, a key written twice (the last one
// takes effect), spaces around "=", mixed case: all of it must stay.
const std::string kFixture =
    "; my own notes\r\n"
    "intercept=2\r\n"
    "\r\n"
    "MyOwnKey = keep me\r\n"
    "Intercept = 1\r\n"
    "donotshow=off\r\n"
    "logfile=C:\\Logs\\activity\r\n"
    "maxlogfilesize=102400\r\n"
    "cancelonly=off\r\n"
    "fpx=0\r\n"
    "website=https://www.example.org/ambrix/\r\n"
    "debug=off";  // no line end after the last line

// The window of this process, opened on a thread of its own (a
// single-threaded apartment, as the program's main thread is).
class OpenWindow {
public:
  explicit OpenWindow(settings::Options options) : options_(std::move(options)) {
    thread_.reset(CreateThread(nullptr, 0, &OpenWindow::Run, this, 0, nullptr));
    EXPECT_TRUE(WaitFor([&] { return (window_ = Find()) != nullptr; })) << "the settings window did not open";
  }
  ~OpenWindow() {
    if (IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
    WaitForSingleObject(thread_.get(), kWaitMs);
  }
  HWND window() const { return window_; }
  HWND item(int id) const { return GetDlgItem(window_, id); }
  std::wstring text(int id) const {
    wchar_t buffer[4096] = {};
    GetWindowTextW(item(id), buffer, 4096);
    return buffer;
  }
  std::wstring notice() const { return text(settings::kNotice); }
  void click(int id) const { ClickAt(CentreOf(item(id))); }
  // Selects what the field holds and types the text over it.
  void type(int id, const std::string& text) const;
  bool waitForNotice(const std::wstring& wanted) const {
    const bool seen = WaitFor([&] { return notice() == wanted; });
    EXPECT_TRUE(seen) << "notice: " << Narrow(notice()) << "\nwanted: " << Narrow(wanted);
    return seen;
  }

private:
  static DWORD WINAPI Run(LPVOID self) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    settings::RunSettingsWindow(static_cast<OpenWindow*>(self)->options_, SW_SHOWNORMAL);
    CoUninitialize();
    return 0;
  }
  static HWND Find() {
    for (HWND w = FindWindowExW(nullptr, nullptr, settings::kWindowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, settings::kWindowClass, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
  }
  settings::Options options_;
  raii::unique_handle thread_;
  HWND window_ = nullptr;
};

// xdotool's names of the keys that type these characters.
std::string KeyNames(const std::string& text) {
  std::string keys;
  for (char c : text) {
    std::string name(1, c);
    switch (c) {
      case ':':
        name = "colon";
        break;
      case '\\':
        name = "backslash";
        break;
      case '/':
        name = "slash";
        break;
      case '.':
        name = "period";
        break;
      case '-':
        name = "minus";
        break;
      case ' ':
        name = "space";
        break;
      case '"':
        name = "quotedbl";
        break;
      case ';':
        name = "semicolon";
        break;
      case '%':
        name = "percent";
        break;
      default:
        break;
    }
    keys += (keys.empty() ? "" : " ") + name;
  }
  return keys;
}

void OpenWindow::type(int id, const std::string& text) const {
  click(id);
  ASSERT_TRUE(WaitFor([&] { return FocusOf(window_) == item(id); }));
  Keys(window_, "End shift+Home BackSpace" + std::string(text.empty() ? "" : " ") + KeyNames(text));
  ASSERT_TRUE(WaitFor([&] { return Narrow(this->text(id)) == text; })) << Narrow(this->text(id));
}

// A settings folder of its own with the fixture, and the window's options
// for it: the file can be written, and no instance with rights is asked.
struct SettingsFolder {
  TempDir dir;
  std::wstring ini = dir / L"ambrix.ini";
  explicit SettingsFolder(const std::string& bytes = kFixture) { WriteFileBytes(ini, bytes); }
  settings::Options options() const {
    settings::Options o;
    o.settingsPath = ini;
    o.appFolder = dir.path() + L"\\";
    o.program = dir / L"AmbrixSettings.exe";
    return o;
  }
};

// The visible message box of this process with the window's caption.
HWND MessageBoxShown() {
  HWND found = nullptr;
  WaitFor([&] {
    found = FindWindowW(L"#32770", kEnglish[St::WindowTitle].c_str());
    DWORD pid = 0;
    if (found) GetWindowThreadProcessId(found, &pid);
    return found && pid == GetCurrentProcessId() && IsWindowVisible(found);
  });
  EXPECT_TRUE(found) << "no message box came up";
  return found;
}

std::wstring MessageTextOf(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[64] = {}, buffer[4096] = {};
    GetClassNameW(child, cls, 64);
    GetWindowTextW(child, buffer, 4096);
    if (lstrcmpiW(cls, L"Static") == 0 && wcslen(buffer) > text.size()) text = buffer;
  }
  return text;
}

// Answers the message box with a click on one of its buttons.
void Answer(HWND box, int button) {
  ASSERT_TRUE(GetDlgItem(box, button));
  ClickAt(CentreOf(GetDlgItem(box, button)));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }));
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings that policy enforces.

TEST(Policy, WhatPolicyEnforcesIsShownLockedWithWhyAndNeverWritten) {
  SettingsFolder folder;
  settings::Options options = folder.options();
  options.policyKey = L"Software\\Policies\\AmbrixSettingsTests-" + std::to_wstring(GetCurrentProcessId());
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, options.policyKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS);
  struct Cleanup {
    std::wstring key;
    ~Cleanup() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str()); }
  } cleanup{options.policyKey};
  {
    raii::unique_hkey key(created);
    const std::wstring three = L"3";
    RegSetValueExW(key.get(), L"intercept", 0, REG_SZ, reinterpret_cast<const BYTE*>(three.c_str()), 4);
    const DWORD on = 1, left = 40, wrong = 7;
    RegSetValueExW(key.get(), L"cancelonly", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    RegSetValueExW(key.get(), L"fpx", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&left), 4);
    RegSetValueExW(key.get(), L"debug", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wrong), 4);  // ignored
    RegSetValueExW(key.get(), L"eventlog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    const std::wstring folders = L"D:\\Policy;%USERPROFILE%\\Documents";
    RegSetValueExW(key.get(), L"protect", 0, REG_SZ, reinterpret_cast<const BYTE*>(folders.c_str()),
                   static_cast<DWORD>((folders.size() + 1) * sizeof(wchar_t)));
  }
  OpenWindow w(options);
  // What is in effect: the policy's values over the file's.
  const auto checked = [&](int id) { return IsDlgButtonChecked(w.window(), id) == BST_CHECKED; };
  EXPECT_FALSE(checked(settings::kMove));
  EXPECT_TRUE(checked(settings::kDelete));
  EXPECT_TRUE(checked(settings::kCancelOnly));
  EXPECT_TRUE(checked(settings::kFixed));
  EXPECT_EQ(w.text(settings::kX), L"40");
  EXPECT_FALSE(checked(settings::kDebug));
  EXPECT_TRUE(checked(settings::kEventLog));
  EXPECT_EQ(w.text(settings::kProtect), L"D:\\Policy;%USERPROFILE%\\Documents");
  // Locked, and the notice says why; the rest stays editable.
  for (int id : {settings::kMove, settings::kCopy, settings::kDelete, settings::kRename, settings::kCancelOnly,
                 settings::kCentred, settings::kFixed, settings::kX, settings::kEventLog, settings::kProtect}) {
    EXPECT_FALSE(IsWindowEnabled(w.item(id))) << id;
  }
  for (int id : {settings::kDoNotShow, settings::kLogOn, settings::kDebug, settings::kWebsite, settings::kY}) {
    EXPECT_TRUE(IsWindowEnabled(w.item(id))) << id;
  }
  EXPECT_EQ(w.notice(),
            kEnglish.With(St::SetByPolicy,
                          L"Ask before these folder operations, Offer Cancel only, Where the dialog appears, "
                          L"Also report to the event log (Application), Guard only these folders"));
  // Another setting changed and saved: that one alone is written, and the
  // file keeps its own values of the locked ones.
  w.click(settings::kDoNotShow);
  Keys(w.window(), "Return");
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  std::string expected = kFixture;
  expected.replace(expected.find("donotshow=off"), 13, "donotshow=on");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
}

// ---------------------------------------------------------------------------
// Saving keeps the file theirs.

TEST(Save, OnlyTheChangedValuesDifferByteForByte) {
  SettingsFolder folder;
  OpenWindow w(folder.options());
  // What is in effect: the last intercept line (1) and the log path.
  EXPECT_EQ(IsDlgButtonChecked(w.window(), settings::kMove), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(w.window(), settings::kCopy), BST_UNCHECKED);
  EXPECT_EQ(w.text(settings::kLogFolder), L"C:\\Logs");
  w.click(settings::kDelete);
  w.click(settings::kCancelOnly);
  w.type(settings::kLogSize, "204800");
  Keys(w.window(), "Return");  // Enter saves
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  std::string expected = kFixture;
  auto change = [&](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  change("Intercept = 1\r\n", "Intercept = 13\r\n");
  change("maxlogfilesize=102400", "maxlogfilesize=204800");
  change("cancelonly=off", "cancelonly=on");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
  // Nothing left beside it: the new file took the old one's place.
  EXPECT_EQ(Entries(folder.dir.path()), std::set<std::wstring>{L"ambrix.ini"});

  // Saved again without a change: the file stays as it is.
  w.click(settings::kSave);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::NothingChanged]));
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
}

TEST(Save, AFileChangedOnDiskIsOverwrittenOnlyWhenTheUserSaysSo) {
  SettingsFolder folder;
  OpenWindow w(folder.options());
  w.click(settings::kCopy);
  const std::string theirs = kFixture + "\r\n; added by someone else\r\ndonotshow=on";
  WriteFileBytes(folder.ini, theirs);
  w.click(settings::kSave);
  HWND box = MessageBoxShown();
  EXPECT_EQ(MessageTextOf(box), kEnglish[St::ChangedOnDisk]);
  Answer(box, IDNO);
  EXPECT_EQ(ReadFileBytes(folder.ini), theirs);

  w.click(settings::kSave);
  box = MessageBoxShown();
  Answer(box, IDYES);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  // Their lines stay; the changed value is written where it takes effect.
  std::string expected = theirs;
  expected.replace(expected.find("Intercept = 1"), 13, "Intercept = 12");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
}

// The log's encoding and the events: each its own key, added where the file
// has none and changed where it has.
TEST(Save, TheLogsEncodingAndTheEventsAreTheirOwnKeys) {
  SettingsFolder folder;
  OpenWindow w(folder.options());
  EXPECT_EQ(IsDlgButtonChecked(w.window(), settings::kLogUtf8), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(w.window(), settings::kEventLog), BST_UNCHECKED);
  w.click(settings::kLogUtf8);
  w.click(settings::kEventLog);
  w.click(settings::kSave);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  std::string expected = std::string(kFixture) + "\r\nlogencoding=utf-8\r\neventlog=on\r\n";
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
  w.click(settings::kLogUtf8);
  w.click(settings::kSave);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  expected.replace(expected.find("logencoding=utf-8"), 17, "logencoding=ansi");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
}

// The keyboard alone: access keys, Tab and Space, Alt+S to save, Escape to
// close.
TEST(Save, TheKeyboardAloneChangesSavesAndCloses) {
  SettingsFolder folder;
  OpenWindow w(folder.options());
  Keys(w.window(), "alt+d");
  ASSERT_TRUE(WaitFor([&] { return IsDlgButtonChecked(w.window(), settings::kDelete) == BST_CHECKED; }));
  Keys(w.window(), "Tab");
  ASSERT_TRUE(WaitFor([&] { return FocusOf(w.window()) == w.item(settings::kRename); }));
  Keys(w.window(), "space alt+s");
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  std::string expected = kFixture;
  expected.replace(expected.find("Intercept = 1"), 13, "Intercept = 134");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
  const HWND window = w.window();
  Keys(window, "Escape");
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(window); })) << "Escape did not close the window";
}

// A value that cannot be saved is refused at its field, with a message that
// says what to give; nothing is written.
TEST(Save, AValueThatCannotBeSavedIsRefusedAtItsField) {
  const struct {
    int field;
    bool fixed;  // the fixed position chosen first
    const char* typed;
    St message;
    const wchar_t* named = L"";  // what the message names
  } cases[] = {
      {settings::kLogSize, false, "abc", St::BadSize},
      {settings::kLogSize, false, "100", St::BadSize},
      {settings::kLogSize, false, "3000000000", St::BadSize},
      {settings::kX, true, "12x", St::BadPosition},
      {settings::kY, true, "40000", St::BadPosition},
      {settings::kX, true, "0", St::NoPosition},  // and y stays 0
      {settings::kWebsite, false, "ftp://example.org/", St::BadWebsite},
      {settings::kWebsite, false, "C:\\Windows\\notepad.exe", St::BadWebsite},
      {settings::kLogFolder, false, "Logs\\here", St::BadFolder},
      {settings::kLogFolder, false, "C:\\Logs\\a\"b", St::BadFolder},
      // A folder to guard that the interceptor would ignore: no full path,
      // also once this window's environment has expanded its variables.
      {settings::kProtect, false, "D:\\Guarded;Projects", St::BadProtect, L"Projects"},
      {settings::kProtect, false, "\\\\server", St::BadProtect, L"\\\\server"},
      {settings::kProtect, false, "D:\\Guarded;%AMBRIXREL%\\x", St::BadProtect, L"%AMBRIXREL%\\x"},
      {settings::kProtect, false, "%AMBRIXUNSET%\\x", St::BadProtect, L"%AMBRIXUNSET%\\x"},
  };
  SetEnvironmentVariableW(L"AMBRIXREL", L"Relative");
  SetEnvironmentVariableW(L"AMBRIXUNSET", nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SettingsFolder folder;
    OpenWindow w(folder.options());
    if (c.fixed) w.click(settings::kFixed);
    w.type(c.field, c.typed);
    w.click(settings::kSave);
    HWND box = MessageBoxShown();
    EXPECT_EQ(MessageTextOf(box), kEnglish.With(c.message, c.named));
    Answer(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return FocusOf(w.window()) == w.item(c.field); })) << "the focus is not on the field";
    EXPECT_EQ(ReadFileBytes(folder.ini), kFixture);
  }
}

// The folders to guard, reached by their access key: written as typed, the
// variables left for the interceptor to expand for each user, the rest of
// the file as it was.
TEST(Save, TheFoldersToGuardAreWrittenAsTyped) {
  SettingsFolder folder;
  OpenWindow w(folder.options());
  EXPECT_EQ(w.text(settings::kProtect), L"");
  Keys(w.window(), "alt+o");
  ASSERT_TRUE(WaitFor([&] { return FocusOf(w.window()) == w.item(settings::kProtect); }));
  const std::string folders = "D:\\Projects;%USERPROFILE%\\Documents;\\\\server\\share\\Finance";
  w.type(settings::kProtect, folders);
  Keys(w.window(), "Return");
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  EXPECT_EQ(ReadFileBytes(folder.ini), kFixture + "\r\nprotect=" + folders + "\r\n");
}

// Folders in the file that the interceptor passes over: the window says
// which when it opens.
TEST(Refused, FoldersToGuardThatAreIgnoredAreNamed) {
  SetEnvironmentVariableW(L"AMBRIXUNSET", nullptr);
  SettingsFolder folder(kFixture + "\r\nprotect=Projects; D:\\Guarded ;%AMBRIXUNSET%\\y;%USERPROFILE%\r\n");
  OpenWindow w(folder.options());
  EXPECT_EQ(w.notice(), kEnglish.With(St::ProtectIgnored, L"Projects; %AMBRIXUNSET%\\y"));
}

// ---------------------------------------------------------------------------
// Files that are no settings file to edit, and files this process cannot
// write: the window says why, and the file stays as it was.

TEST(Refused, LargeBinaryAndUtf16FilesAreLeftAlone) {
  std::string large = kFixture + "\r\n";
  while (large.size() <= 10 * 1024 * 1024) large += "; a comment line that makes the file large\r\n";
  const std::string utf16("\xFF\xFEi\0n\0t\0e\0r\0c\0e\0p\0t\0=\0001\0", 22);
  const std::string binary = "intercept=1\r\n\x01\x02\x03\xFF" + std::string(1, '\0') + "debug=on\r\n";
  const struct {
    const char* name;
    const std::string& bytes;
    St notice;
  } cases[] = {{"10 MB", large, St::TooLarge}, {"UTF-16", utf16, St::Utf16}, {"binary", binary, St::Binary}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFolder folder(c.bytes);
    {
      OpenWindow w(folder.options());
      EXPECT_EQ(w.notice(), kEnglish.With(c.notice, folder.ini));
      EXPECT_FALSE(IsWindowEnabled(w.item(settings::kSave)));
      EXPECT_FALSE(IsWindowEnabled(w.item(settings::kMove)));
      Keys(w.window(), "Return");
    }
    EXPECT_TRUE(ReadFileBytes(folder.ini) == c.bytes);
  }
}

TEST(Refused, AReadOnlyFileIsShownAndNotWritten) {
  SettingsFolder folder;
  ASSERT_TRUE(SetFileAttributesW(folder.ini.c_str(), FILE_ATTRIBUTE_READONLY));
  {
    OpenWindow w(folder.options());
    EXPECT_EQ(w.notice(), kEnglish.With(St::ReadOnlyFile, folder.ini));
    EXPECT_FALSE(IsWindowEnabled(w.item(settings::kSave)));
    EXPECT_FALSE(IsWindowEnabled(w.item(settings::kDelete)));
    // What the file says is shown all the same.
    EXPECT_EQ(IsDlgButtonChecked(w.window(), settings::kMove), BST_CHECKED);
  }
  EXPECT_EQ(ReadFileBytes(folder.ini), kFixture);
  SetFileAttributesW(folder.ini.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A file another account owns (under Program Files): Save starts the program
// again with the runas verb and hands it what to change, never where. Wine
// has no elevation (runas starts the program as it is), so the window's
// write probe says "needs rights" and the ShellExecuteExW call is recorded;
// "accepted", the recorder starts the built program beside the fixture.
TEST(Rights, SaveAsksForRightsAndWritesNothingWhenDeclined) {
  SettingsFolder folder;
  ASSERT_TRUE(CopyFileW(SETTINGS_EXE_PATH, folder.options().program.c_str(), FALSE));
  settings::Options options = folder.options();
  options.elevatable = true;
  options.seams.probe = [](const std::wstring&, DWORD* error) {
    *error = ERROR_ACCESS_DENIED;
    return settings::WriteAccess::NeedsRights;
  };
  struct Call {
    std::wstring verb, file, parameters;
  };
  std::vector<Call> calls;
  bool accept = false;
  options.seams.shellExecute = [&](SHELLEXECUTEINFOW& info) -> BOOL {
    calls.push_back({info.lpVerb, info.lpFile, info.lpParameters});
    if (!accept) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
    std::wstring command = L"\"" + std::wstring(info.lpFile) + L"\" " + info.lpParameters;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return FALSE;
    CloseHandle(pi.hThread);
    info.hProcess = pi.hProcess;
    return TRUE;
  };
  OpenWindow w(options);
  EXPECT_EQ(w.notice(), kEnglish[St::NeedsRights]);
  w.click(settings::kRename);
  w.click(settings::kSave);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::RightsDeclined]));
  EXPECT_EQ(ReadFileBytes(folder.ini), kFixture);

  accept = true;
  w.click(settings::kSave);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::Saved]));
  std::string expected = kFixture;
  expected.replace(expected.find("Intercept = 1"), 13, "Intercept = 14");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);

  ASSERT_EQ(calls.size(), 2u);
  for (const Call& call : calls) {
    EXPECT_EQ(call.verb, L"runas");
    EXPECT_EQ(call.file, options.program);
    // What to change, after the digest of the file the window read; no path.
    EXPECT_EQ(call.parameters, L"--apply " + settings::Digest(kFixture) + L" intercept=3134");
  }
}

// The instance with rights trusts nothing it is given: a change of another
// key, a value the window would refuse, a digest of another file or an
// argument that is no change leaves the file as it is.
TEST(Rights, TheInstanceWithRightsRefusesWhatTheWindowWouldNotSave) {
  SettingsFolder folder;
  const std::wstring program = folder.options().program;
  ASSERT_TRUE(CopyFileW(SETTINGS_EXE_PATH, program.c_str(), FALSE));
  const std::wstring digest = settings::Digest(kFixture);
  const auto hex = [](const std::string& s) {
    return settings::EncodeChanges({{"website", ambrix::Text(s.begin(), s.end())}})[0].substr(8);
  };
  const struct {
    std::wstring arguments;
    DWORD exitCode;
  } cases[] = {
      {L"--apply " + digest + L" excldrv=31", settings::kApplyBadArguments},
      {L"--apply " + digest + L" logfile=" + hex("..\\..\\Windows\\x"), settings::kApplyBadArguments},
      {L"--apply " + digest + L" maxlogfilesize=" + hex("abc"), settings::kApplyBadArguments},
      {L"--apply " + digest + L" website=" + hex("file:///C:/Windows/"), settings::kApplyBadArguments},
      {L"--apply " + digest + L" protect=" + hex("D:\\Guarded;Projects"), settings::kApplyBadArguments},
      {L"--apply " + digest + L" intercept=31 intercept=32", settings::kApplyBadArguments},
      {L"--apply " + digest + L" intercept=3", settings::kApplyBadArguments},
      {L"--apply " + digest, settings::kApplyBadArguments},
      {L"--apply 0000000000000000 intercept=3132", settings::kApplyFileChanged},
      {L"--apply " + digest + L" intercept=3132", settings::kApplied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.arguments));
    std::wstring command = L"\"" + program + L"\" " + c.arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    raii::unique_handle process(pi.hProcess), thread(pi.hThread);
    ASSERT_EQ(WaitForSingleObject(process.get(), kWaitMs), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, c.exitCode);
    if (c.exitCode != settings::kApplied) {
      EXPECT_EQ(ReadFileBytes(folder.ini), kFixture);
    }
  }
  std::string expected = kFixture;
  expected.replace(expected.find("Intercept = 1"), 13, "Intercept = 12");
  EXPECT_EQ(ReadFileBytes(folder.ini), expected);
}

// ---------------------------------------------------------------------------
// Explorer's restart and the activity log, through recorders: Wine has no
// Explorer to restart, and its shell would start an editor.

TEST(Buttons, RestartExplorerAsksFirst) {
  SettingsFolder folder;
  settings::Options options = folder.options();
  int restarts = 0;
  options.seams.restartExplorer = [&] {
    ++restarts;
    return static_cast<DWORD>(ERROR_SUCCESS);
  };
  OpenWindow w(options);
  w.click(settings::kRestart);
  HWND box = MessageBoxShown();
  EXPECT_EQ(MessageTextOf(box), kEnglish[St::RestartAsk]);
  Answer(box, IDNO);
  EXPECT_EQ(restarts, 0);
  w.click(settings::kRestart);
  Answer(MessageBoxShown(), IDYES);
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::RestartDone]));
  EXPECT_EQ(restarts, 1);
}

TEST(Buttons, OpenActivityLogOpensTheLogOrItsFolder) {
  TempDir logs;
  std::string ini = kFixture;
  ini.replace(ini.find("C:\\Logs\\activity"), 16, Narrow(logs / L"activity"));
  SettingsFolder folder(ini);
  settings::Options options = folder.options();
  // The window's thread records, this one reads.
  std::mutex lock;
  std::vector<std::wstring> opened;
  options.seams.open = [&](const std::wstring& path) {
    std::lock_guard<std::mutex> hold(lock);
    opened.push_back(path);
  };
  const auto openedNow = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return opened;
  };
  OpenWindow w(options);
  w.click(settings::kOpenLog);
  ASSERT_TRUE(WaitFor([&] { return openedNow().size() == 1; }));
  EXPECT_EQ(openedNow()[0], logs.path());
  WriteFileBytes(logs / L"activity.txt", "a line\r\n");
  w.click(settings::kOpenLog);
  ASSERT_TRUE(WaitFor([&] { return openedNow().size() == 2; }));
  EXPECT_EQ(openedNow()[1], logs / L"activity.txt");
}

// ---------------------------------------------------------------------------
// The look at 96 and 120 DPI: the layout's figures scaled, every control
// inside the window, and the pictures of the README (saved under build/).
// A process reads LogPixels when it starts: each window is opened by a child
// of this program started while the setting is the one it is drawn at.

namespace {

void ExpectLaidOutAt(const OpenWindow& w, double scale, const wchar_t* picture) {
  RECT client;
  GetClientRect(w.window(), &client);
  EXPECT_EQ(client.right, static_cast<LONG>(760 * scale));
  EXPECT_EQ(client.bottom, static_cast<LONG>(582 * scale));
  for (HWND child = GetWindow(w.window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const RECT r = RectIn(w.window(), child);
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
        << "control " << GetDlgCtrlID(child) << " at " << Describe(r);
  }
  // The whole window on the screen (1024 x 768 under Xvfb).
  RECT frame;
  GetWindowRect(w.window(), &frame);
  EXPECT_TRUE(frame.left >= 0 && frame.top >= 0 && frame.right <= GetSystemMetrics(SM_CXSCREEN) &&
              frame.bottom <= GetSystemMetrics(SM_CYSCREEN))
      << Describe(frame);
  Capture(w.window()).Save(picture);
}

// The window as a new user sees it: the shipped settings file, nothing
// registered,
// the log where the installers put it.
std::string ShippedIni() {
  std::string ini = SourceFile(L"ambrix\\ambrix.ini");
  const std::string relative = "logfile=ambrix-activity";
  ini.replace(ini.find(relative), relative.size(), "logfile=C:\\ProgramData\\Ambrix\\Logs\\ambrix-activity");
  return ini;
}

}  // namespace

// The 96-DPI look in a child too: a setting left at 120 by a run that was
// stopped would otherwise give this program the wrong resolution for it.
TEST(Look, At96Dpi) {
  EXPECT_EQ(RunChildAtDpi(96, L"DpiChild.TheWindowAt96Dpi"), 0u) << "the child's report is above";
}

TEST(Look, At120Dpi) {
  EXPECT_EQ(RunChildAtDpi(120, L"DpiChild.TheWindowAt120Dpi"), 0u) << "the child's report is above";
}

// Run only as children of the tests above (ctest leaves them out of the run).
namespace {

void ExpectTheWindowAt(int dpi, const wchar_t* picture) {
  ASSERT_EQ(ChildScreenDpi(), dpi);
  SettingsFolder folder(ShippedIni());
  OpenWindow w(folder.options());
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == w.window(); }));
  ExpectLaidOutAt(w, dpi / 96.0, picture);
}

}  // namespace

TEST(DpiChild, TheWindowAt96Dpi) { ExpectTheWindowAt(96, L"settings-96dpi.bmp"); }

TEST(DpiChild, TheWindowAt120Dpi) { ExpectTheWindowAt(120, L"settings-120dpi.bmp"); }

// Every text inside its control in each shipped language: a text that needs
// more lines (or, on one line, more width) than its control has is cut off.
// The system's language is English here, so each language's file stands in
// for English.txt.
namespace {

void ExpectEveryTextFits(HWND window) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[32] = {}, text[2048] = {};
    GetClassNameW(child, kind, 32);
    GetWindowTextW(child, text, 2048);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    const bool isStatic = lstrcmpiW(kind, L"Static") == 0, isButton = lstrcmpiW(kind, L"Button") == 0;
    if (!text[0] || !IsWindowVisible(child) || !(isStatic || isButton)) continue;
    RECT client;
    GetClientRect(child, &client);
    const LONG type = style & BS_TYPEMASK;
    const bool box = isButton && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                                  type == BS_AUTORADIOBUTTON);
    // A check box's or radio button's text begins after its box.
    LONG width = client.right - (box ? GetSystemMetrics(SM_CXMENUCHECK) + 3 : 0);
    if (isButton && type == BS_PUSHBUTTON) width -= 4;
    const bool wraps = isStatic || (style & BS_MULTILINE);
    raii::unique_window_dc dc(child);
    const HGDIOBJ old = SelectObject(dc.get(), reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    RECT need{0, 0, width, 0};
    DrawTextW(dc.get(), text, -1, &need, DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc.get(), old);
    const bool groupBox = isButton && type == BS_GROUPBOX;
    EXPECT_LE(need.right, width) << "control " << GetDlgCtrlID(child) << ": " << Narrow(text);
    if (!groupBox) {
      EXPECT_LE(need.bottom, client.bottom)
          << "control " << GetDlgCtrlID(child) << " (" << client.bottom << " high): " << Narrow(text);
    }
  }
}

}  // namespace

TEST(Look, EveryTextFitsItsControlInEveryLanguage) {
  for (const wchar_t* language : {L"English", L"French", L"German", L"Spanish"}) {
    SCOPED_TRACE(Narrow(language));
    SettingsFolder folder(ShippedIni());
    CreateDirectoryW((folder.dir / L"Translations").c_str(), nullptr);
    WriteFileBytes(folder.dir / L"Translations\\English.txt",
                   SourceFile(std::wstring(L"translations\\") + language + L".txt"));
    OpenWindow w(folder.options());
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == w.window(); }));
    ExpectEveryTextFits(w.window());
  }
}

// ---------------------------------------------------------------------------
// What is in effect, and "Try it", through the prefix's registry: the keys
// the tests change are saved first and put back (ts::KeyTreeForTests).

namespace {

const GUID kSwitchyardClsid = SWITCHYARD_CLSID_FACTORY_INIT;
const GUID kHandlerClsid = AMBRIX_CLSID_HANDLER_INIT;

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

void SetDefault(const std::wstring& path, const std::wstring& value) {
  raii::unique_hkey key;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
      ERROR_SUCCESS)
      << Narrow(path);
  ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The copy hook list and both classes, saved and emptied for the test.
struct RegistryForTests {
  KeyTreeForTests hooks{L"SettingsHooks", HKEY_CLASSES_ROOT, L"Directory\\shellex\\CopyHookHandlers"};
  KeyTreeForTests handlers{L"SettingsHandlers", HKEY_CLASSES_ROOT, L"Switchyard.Factory\\SwitchyardHandlers"};
  KeyTreeForTests switchyard{L"SettingsSwitchyard", HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(kSwitchyardClsid)};
  KeyTreeForTests handler{L"SettingsHandler", HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(kHandlerClsid)};
};

// The sample folders "Try it" made under the temporary folder.
int SamplesLeft() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::set<std::wstring> names = Entries(temp);
  return static_cast<int>(std::count_if(
      names.begin(), names.end(), [](const std::wstring& name) { return name.rfind(L"Ambrix sample ", 0) == 0; }));
}

}  // namespace

TEST(InEffect, TheRegisteredDllsAreShownWithPathAndVersion) {
  RegistryForTests registry;
  const std::wstring width = sizeof(void*) == 8 ? L"64-bit" : L"32-bit";
  SettingsFolder folder;
  {
    OpenWindow w(folder.options());
    EXPECT_NE(w.text(settings::kEffect).find(width + L" programs: not registered"), std::wstring::npos)
        << Narrow(w.text(settings::kEffect));
  }
  SetDefault(L"CLSID\\" + GuidText(kSwitchyardClsid) + L"\\InprocServer32", SWITCHYARD_DLL_PATH);
  SetDefault(L"CLSID\\" + GuidText(kHandlerClsid) + L"\\InprocServer32", AMBRIX_DLL_PATH);
  SetDefault(L"Directory\\shellex\\CopyHookHandlers\\SwitchyardFactory", GuidText(kSwitchyardClsid));
  SetDefault(L"Switchyard.Factory\\SwitchyardHandlers\\" + GuidText(kHandlerClsid), L"");
  OpenWindow w(folder.options());
  const std::wstring shown = w.text(settings::kEffect);
  SCOPED_TRACE(Narrow(shown));
  EXPECT_NE(shown.find(width + L" programs:\r\n"), std::wstring::npos);
  // Each DLL with the four numbers of its file version and its path.
  for (const std::wstring line :
       {L"  Switchyard \\d+\\.\\d+\\.\\d+\\.\\d+: ", L"  Ambrix \\d+\\.\\d+\\.\\d+\\.\\d+: "}) {
    const std::wstring path = line.find(L"Switchyard") != std::wstring::npos ? SWITCHYARD_DLL_PATH : AMBRIX_DLL_PATH;
    std::wstring escaped;
    for (wchar_t ch : path) escaped += (ch == L'\\' || ch == L'.') ? std::wstring(L"\\") + ch : std::wstring(1, ch);
    EXPECT_TRUE(std::regex_search(shown, std::wregex(line + escaped))) << Narrow(line);
  }
}

// The registered interceptor asked about the sample as Explorer asks: its
// dialog comes up in this program, and its answer is said.
TEST(InEffect, TryItShowsTheDialogAndRemovesTheSample) {
  RegistryForTests registry;
  InterceptorCopy copy("intercept=1\r\n");
  ASSERT_EQ(copy.Register(), S_OK);
  SetDefault(L"Directory\\shellex\\CopyHookHandlers\\AmbrixTry", GuidText(kHandlerClsid));
  SettingsFolder folder;
  OpenWindow w(folder.options());
  const int samplesBefore = SamplesLeft();

  w.click(settings::kTryIt);
  Controls c = WaitForDialog();
  EXPECT_NE(GetWindowTextLengthW(c.txtSource), 0);
  Keys(c.dialog, "alt+F4");  // refused, as the close command refuses
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::TryRefused]));
  EXPECT_EQ(SamplesLeft(), samplesBefore);

  w.click(settings::kTryIt);
  c = WaitForDialog();
  ClickAt(CentreOf(c.cmdOk));
  ASSERT_TRUE(w.waitForNotice(kEnglish[St::TryAllowed]));
  EXPECT_EQ(SamplesLeft(), samplesBefore);
}
