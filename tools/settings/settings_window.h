// The settings window (AmbrixSettings.exe, "Ambrix Settings"): every setting
// of ambrix.ini with a line that explains it, saved as the owner's file
// (settings_edit.h), what is in effect on the machine, Explorer restarted,
// the dialog tried, the activity log opened.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "settings_file.h"

namespace settings {

// What the window asks of the system at the points where it acts on more
// than its own file; empty members mean the system's own. The tests record
// these calls where Wine cannot show their effect.
struct Seams {
  std::function<WriteAccess(const std::wstring& path, DWORD* error)> probe;
  // ShellExecuteExW, by which Save starts this program again with the
  // "runas" verb (Windows asks the user for administrator rights; declined,
  // the call fails with ERROR_CANCELLED).
  std::function<BOOL(SHELLEXECUTEINFOW& info)> shellExecute;
  std::function<DWORD()> restartExplorer;
  std::function<void(const std::wstring& path)> open;  // a file or a folder, as the shell opens it
};

struct Options {
  std::wstring settingsPath;  // the ambrix.ini edited
  std::wstring appFolder;     // ending in a backslash: Translations\, a relative log path
  // The settings file is the one beside this program, which an instance of
  // it with administrator rights saves on its behalf.
  bool elevatable = false;
  std::wstring program;  // this program, for that instance
  // The key under HKEY_LOCAL_MACHINE whose values enforce settings; empty:
  // the one Group Policy writes (Software\Policies\Ambrix).
  std::wstring policyKey;
  Seams seams;
};

// Makes the window, runs its loop on the calling thread (a single-threaded
// apartment) and returns when it has closed.
int RunSettingsWindow(const Options& options, int show);

// The instance with administrator rights: "--apply <digest> key=<hex>..."
// (EncodeChanges). It writes the settings file beside the program only, and
// only when that file is still the one the window read (the digest), with
// changes that are each of a known key and a value the window could save.
enum ApplyResult : int {
  kApplied = 0,
  kApplyBadArguments = 2,
  kApplyFileChanged = 3,
  kApplyFileRefused = 4,
  kApplyWriteFailed = 5,
};
int ApplyElevated(const std::wstring& settingsPath, const std::vector<std::wstring>& arguments);

// The window's class, by which tests and the system find it.
inline constexpr wchar_t kWindowClass[] = L"AmbrixSettingsWindow";

// The controls' identifiers, in tab order.
enum ControlId : int {
  kSave = IDOK,       // Enter
  kClose = IDCANCEL,  // Escape
  kAskGroup = 100,
  kAskNote,
  kMove,
  kCopy,
  kDelete,
  kRename,
  kDoNotShow,
  kDoNotShowNote,
  kCancelOnly,
  kCancelOnlyNote,
  kLogGroup,
  kLogOn,
  kLogOnNote,
  kLogRefused,
  kLogRefusedNote,
  kLogFolderLabel,
  kLogFolder,
  kLogSizeLabel,
  kLogSize,
  kOpenLog,
  kLogSizeNote,
  kLogUtf8,
  kEventLog,
  kPositionGroup,
  kCentred,
  kFixed,
  kXLabel,
  kX,
  kYLabel,
  kY,
  kPositionNote,
  kDebug,
  kDebugNote,
  kWebsiteLabel,
  kWebsite,
  kWebsiteNote,
  kProtectLabel,
  kProtect,
  kProtectNote,
  kEffectGroup,
  kEffect,
  kRestartNote,
  kRestart,
  kTryIt,
  kTryItNote,
  kNotice,
};

}  // namespace settings
