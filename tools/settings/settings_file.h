// The settings file on disk: read whole (refused when it is no settings file
// to edit), whether this process may write it, and written anew in one step.
#pragma once

#include <windows.h>

#include <string>

#include "settings_edit.h"

namespace settings {

struct FileRead {
  bool exists = false;
  DWORD error = ERROR_SUCCESS;  // why it could not be read
  std::string bytes;
  ambrix::SettingsFileProblem problem = ambrix::SettingsFileProblem::None;
  bool ok() const { return error == ERROR_SUCCESS && problem == ambrix::SettingsFileProblem::None; }
};
// A missing file reads as an empty one that does not exist yet.
FileRead ReadSettingsFile(const std::wstring& path);

enum class WriteAccess {
  Writable,
  ReadOnlyAttribute,  // marked read-only: no one saves it before that is undone
  NeedsRights,        // this account may not write the file or its folder
};
// Asks the file system without changing anything: the file opened for
// writing, and a file made (and at once dropped) in its folder.
WriteAccess ProbeWriteAccess(const std::wstring& path, DWORD* error);

// Writes the bytes into a new file beside the settings file, then puts it in
// the settings file's place in one step (ReplaceFileW, which keeps the old
// file's attributes and rights; MoveFileExW when there was none), so that a
// crash or a full disk leaves the old file or the new one, never half of one.
// ERROR_SUCCESS, or the error of the step that failed (the old file is then
// untouched and the new one removed).
DWORD WriteSettingsFile(const std::wstring& path, const std::string& bytes);

// The system's text of an error code.
std::wstring ErrorText(DWORD error);

}  // namespace settings
