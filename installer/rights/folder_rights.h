// The rights that the installers give the installation folder and the log
// folders, set on handles opened and checked here: each folder and file is
// opened without following a link, checked (its kind, no reparse point, its
// final path the one expected) and its owner and DACL are written on that
// very handle. Children are opened relative to the checked folder's handle.
// So a link planted before, or a folder swapped for a link between the check
// and the change, never redirects a change to another object.
#pragma once

#include <windows.h>

#include <string>

namespace folder_rights {

// What is done, as it is done: an installer's record, a test's seam. An
// observer only looks; nothing it returns changes what is done.
class Observer {
public:
  virtual ~Observer() = default;
  // An object opened and checked; its rights are set next, on this handle.
  virtual void checked(HANDLE, const std::wstring& /*path*/) {}
  // Owner and DACL written on the handle; protect: the DACL inherits nothing.
  virtual void applied(HANDLE, const std::wstring& /*path*/, bool /*protect*/, PSECURITY_DESCRIPTOR) {}
  // Something that is not a plain file stood at a log's name and was renamed.
  virtual void moved_aside(const std::wstring& /*path*/, const std::wstring& /*new_name*/) {}
};

// Each returns true when done; otherwise error says what stopped it.

// The installation folder alone (made when missing): owner Administrators,
// a protected DACL (SYSTEM and Administrators full control, Users read and
// execute, for it and everything it holds). Run before the files are copied,
// so that they are created under those rights.
bool prepare_install_folder(const std::wstring& folder, Observer& observer, std::wstring& error);

// The installation folder and what is Ambrix's in it: the folder as above;
// each file in it, Translations and everything in Translations with the
// entries it inherits from there and no other. Another subfolder (not
// Ambrix's) is left as it is. A link, a junction or a file with a second
// name in the folder or in Translations stops it.
bool secure_install_folder(const std::wstring& folder, Observer& observer, std::wstring& error);

// The log folders: data_folder (C:\ProgramData\Ambrix) and its Logs, made when
// missing, with the rights README "Rights of the log folder" lists; whatever
// stands at the log's names (log_name.txt, log_name.old.txt) and is not a plain
// file is moved aside; the logs already there (*.txt) get the entries they
// inherit from Logs and no other.
bool secure_log_folders(const std::wstring& data_folder, const std::wstring& log_name, Observer& observer,
                        std::wstring& error);

// A descriptor as one line: O:<owner SID>D:[P]AI(A;<flags>;<mask>;;;<SID>)...
// with SIDs and masks as numbers, so that it reads the same on every system.
std::wstring describe(PSECURITY_DESCRIPTOR descriptor);

// The final path of what a handle refers to, without the \\?\ prefix; empty
// when it cannot be read.
std::wstring final_path(HANDLE object);

}  // namespace folder_rights
