#include "folder_rights.h"

#include <sddl.h>
#include <winternl.h>

#include <cwchar>
#include <functional>
#include <utility>
#include <vector>

#include "win32_raii.h"

namespace folder_rights {
namespace {

// One access-allowed entry of a DACL, its trustee by SID so that it means
// the same in every language.
struct Entry {
  const wchar_t* sid;
  DWORD mask;
  BYTE flags;
};

constexpr const wchar_t* kSystem = L"S-1-5-18";
constexpr const wchar_t* kAdministrators = L"S-1-5-32-544";
constexpr const wchar_t* kUsers = L"S-1-5-32-545";
// OWNER RIGHTS: what an object's owner may do, in place of the owner's
// implicit right to read and change the DACL.
constexpr const wchar_t* kOwnerRights = L"S-1-3-4";

constexpr BYTE kInherits = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr DWORD kFull = FILE_ALL_ACCESS;
constexpr DWORD kReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
// Logs itself, for users: list, traverse, add a file; read its attributes
// and permissions. No subfolder, no deletion.
constexpr DWORD kLogsFolderUsers = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_READ_ATTRIBUTES |
                                   FILE_READ_EA | SYNCHRONIZE | READ_CONTROL;
// The logs in it, for users and for a log's creator: read, append, delete
// (the rotation renames them); no overwriting, no attributes, no rights.
constexpr DWORD kLogUsers =
    FILE_READ_DATA | FILE_APPEND_DATA | DELETE | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE | READ_CONTROL;

// The installation folder and C:\ProgramData\Ambrix.
const std::vector<Entry> kProgramFolder = {
    {kSystem, kFull, kInherits}, {kAdministrators, kFull, kInherits}, {kUsers, kReadExecute, kInherits}};
// C:\ProgramData\Ambrix\Logs.
const std::vector<Entry> kLogsFolder = {{kSystem, kFull, kInherits},
                                        {kAdministrators, kFull, kInherits},
                                        {kUsers, kLogsFolderUsers, 0},
                                        {kUsers, kLogUsers, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
                                        {kOwnerRights, kLogUsers, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE}};

// What a child of a folder with these entries inherits, as Windows derives
// it: a file the object-inherit entries, a folder the container-inherit ones
// (and the object-inherit ones as inherit-only, to pass on to its files).
std::vector<Entry> inherited(const std::vector<Entry>& parent, bool folder) {
  std::vector<Entry> child;
  for (const Entry& entry : parent) {
    BYTE flags = 0;
    if (folder && (entry.flags & CONTAINER_INHERIT_ACE)) {
      flags = (entry.flags & NO_PROPAGATE_INHERIT_ACE) ? 0 : (entry.flags & kInherits);
    } else if (folder && (entry.flags & OBJECT_INHERIT_ACE)) {
      if (entry.flags & NO_PROPAGATE_INHERIT_ACE) continue;
      flags = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE;
    } else if (!folder && (entry.flags & OBJECT_INHERIT_ACE)) {
      flags = 0;
    } else {
      continue;
    }
    child.push_back({entry.sid, entry.mask, static_cast<BYTE>(flags | INHERITED_ACE)});
  }
  return child;
}

struct LocalFreeTraits {
  static PSID empty() noexcept { return nullptr; }
  static void close(PSID sid) noexcept { LocalFree(sid); }
};
using unique_sid = raii::unique_any<PSID, LocalFreeTraits>;

// An absolute descriptor: owner Administrators and the DACL of the entries.
class Descriptor {
public:
  bool build(const std::vector<Entry>& entries, bool protect, std::wstring& error) {
    if (!ConvertStringSidToSidW(kAdministrators, owner_.put())) return failed(L"ConvertStringSidToSidW", error);
    DWORD size = sizeof(ACL);
    for (const Entry& entry : entries) {
      unique_sid sid;
      if (!ConvertStringSidToSidW(entry.sid, sid.put())) return failed(L"ConvertStringSidToSidW", error);
      size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid.get());
      sids_.push_back(std::move(sid));
    }
    acl_.assign((size + 3) & ~3u, 0);
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION)) return failed(L"InitializeAcl", error);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!AddAccessAllowedAceEx(acl, ACL_REVISION, entries[i].flags, entries[i].mask, sids_[i].get()))
        return failed(L"AddAccessAllowedAceEx", error);
    }
    SECURITY_DESCRIPTOR_CONTROL control = SE_DACL_AUTO_INHERITED | (protect ? SE_DACL_PROTECTED : 0);
    if (!InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&sd_, owner_.get(), FALSE) ||
        !SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd_, SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED, control))
      return failed(L"the security descriptor", error);
    return true;
  }
  PSECURITY_DESCRIPTOR get() { return &sd_; }

private:
  static bool failed(const wchar_t* what, std::wstring& error) {
    error = std::wstring(what) + L" failed (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  unique_sid owner_;
  std::vector<unique_sid> sids_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR sd_{};
};

std::wstring error_text(DWORD code) { return L"error " + std::to_wstring(code); }

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The absolute, long form of a folder named by the installer, without a
// closing backslash (Windows Installer writes folders with one).
std::wstring normalised(const std::wstring& folder) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (n >= full.size()) {
    full.assign(n, L'\0');
    n = GetFullPathNameW(folder.c_str(), n, &full[0], nullptr);
  }
  full.resize(n < full.size() ? n : 0);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  std::wstring longer(MAX_PATH, L'\0');
  n = GetLongPathNameW(full.c_str(), &longer[0], static_cast<DWORD>(longer.size()));
  if (n > 0 && n < longer.size()) {
    longer.resize(n);
    return longer;
  }
  return full;
}

// Makes the folder and its missing parents, by name: whatever the names
// lead to is checked on the handle afterwards.
void make_folders(const std::wstring& folder) {
  for (size_t at = folder.find(L'\\', 3); at != std::wstring::npos; at = folder.find(L'\\', at + 1))
    CreateDirectoryW(folder.substr(0, at).c_str(), nullptr);
  CreateDirectoryW(folder.c_str(), nullptr);
}

// Access enough to check an object and write its owner and DACL.
constexpr DWORD kChange = READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

raii::unique_handle open_top(const std::wstring& path, std::wstring& error) {
  HANDLE h = CreateFileW(path.c_str(), kChange | FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = L"Cannot open " + path + L" (" + error_text(GetLastError()) + L")";
    return raii::unique_handle();
  }
  return raii::unique_handle(h);
}

// Opens name inside the folder that parent is, never following a link.
NTSTATUS open_child(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                    raii::unique_handle& out) {
  UNICODE_STRING uname;
  uname.Buffer = const_cast<PWSTR>(name.c_str());
  uname.Length = uname.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &uname, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  NTSTATUS status = NtCreateFile(
      &h, access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
      options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  // Wine answers a link it will not open with a success code and no handle.
  if (status >= 0 && !h) status = static_cast<NTSTATUS>(0x8000002DL);  // STATUS_STOPPED_ON_SYMLINK
  out.reset(status >= 0 ? h : nullptr);
  return status;
}

enum class Kind { Folder, File };

// The object is what it is expected to be: of its kind, no link or junction
// (a reparse point), no second name of another file, at the path expected.
bool check(HANDLE object, const std::wstring& expected, Kind kind, std::wstring& error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(object, &info)) {
    error = L"Cannot read " + expected + L" (" + error_text(GetLastError()) + L")";
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = expected + L" is a link or junction";
    return false;
  }
  bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder != (kind == Kind::Folder)) {
    error = expected + (folder ? L" is a folder, not a file" : L" is not a folder");
    return false;
  }
  if (!folder && info.nNumberOfLinks > 1) {
    error = expected + L" has a second name (a hard link): its rights are another file's";
    return false;
  }
  std::wstring actual = final_path(object);
  if (!same_path(actual, expected)) {
    error = expected + L" leads to " + (actual.empty() ? L"an unknown place" : actual);
    return false;
  }
  return true;
}

bool apply(HANDLE object, const std::wstring& path, const std::vector<Entry>& entries, bool protect,
           Observer& observer, std::wstring& error) {
  observer.checked(object, path);
  Descriptor descriptor;
  if (!descriptor.build(entries, protect, error)) return false;
  SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                              (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (!SetKernelObjectSecurity(object, what, descriptor.get())) {
    error = L"Setting the rights of " + path + L" failed (" + error_text(GetLastError()) + L")";
    return false;
  }
  observer.applied(object, path, protect, descriptor.get());
  return true;
}

struct Child {
  std::wstring name;
  DWORD attributes;
};

// What a folder holds, read through its handle.
bool list(HANDLE folder, const std::wstring& path, std::vector<Child>& children, std::wstring& error) {
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    if (!GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return true;
      error = L"Cannot list " + path + L" (" + error_text(GetLastError()) + L")";
      return false;
    }
    for (size_t at = 0;;) {
      auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") children.push_back({name, entry->FileAttributes});
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

bool nt_failed(NTSTATUS status, const std::wstring& what, std::wstring& error) {
  error = what + L" (" + error_text(RtlNtStatusToDosError(status)) + L")";
  return false;
}

// Every file inside folder (whose entries are folder_entries) gets what it
// inherits from there; so do the subfolders that descend (a folder of ours,
// every subfolder of it) and what is in them. Other subfolders, which are
// not ours, are left as they are. A link or junction stops it.
bool secure_children(HANDLE folder, const std::wstring& path, const std::vector<Entry>& folder_entries,
                     const std::function<bool(const std::wstring&)>& descend, Observer& observer,
                     std::wstring& error) {
  std::vector<Child> children;
  if (!list(folder, path, children, error)) return false;
  for (const Child& child : children) {
    std::wstring child_path = path + L"\\" + child.name;
    if (child.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      error = child_path + L" is a link or junction";
      return false;
    }
    Kind kind = (child.attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
    if (kind == Kind::Folder && !descend(child.name)) continue;
    raii::unique_handle object;
    NTSTATUS status =
        open_child(folder, child.name, kChange | (kind == Kind::Folder ? FILE_LIST_DIRECTORY : 0), FILE_OPEN,
                   kind == Kind::Folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, object);
    if (status < 0) return nt_failed(status, L"Cannot open " + child_path, error);
    if (!check(object.get(), child_path, kind, error)) return false;
    std::vector<Entry> entries = inherited(folder_entries, kind == Kind::Folder);
    if (!apply(object.get(), child_path, entries, false, observer, error)) return false;
    if (kind == Kind::Folder &&
        !secure_children(
            object.get(), child_path, entries, [](const std::wstring&) { return true; }, observer, error))
      return false;
  }
  return true;
}

// The top folder, made when missing, opened, checked and protected.
raii::unique_handle secure_top(const std::wstring& folder, const std::vector<Entry>& entries, Observer& observer,
                               std::wstring& path, std::wstring& error) {
  path = normalised(folder);
  // A drive's root is no folder of Ambrix's own.
  if (path.size() <= 3 || path[1] != L':' || path[2] != L'\\') {
    error = L"Not a folder of its own on a drive: " + folder;
    return raii::unique_handle();
  }
  make_folders(path);
  path = normalised(path);  // the long form, now that the folder is there
  raii::unique_handle top = open_top(path, error);
  if (!top || !check(top.get(), path, Kind::Folder, error) || !apply(top.get(), path, entries, true, observer, error))
    return raii::unique_handle();
  return top;
}

bool ends_with_txt(const std::wstring& name) {
  return name.size() > 4 && same_path(name.substr(name.size() - 4), L".txt");
}

// Renames what stands at a log's name and is not a plain file (a folder, a
// link, a second name of another file), on its own handle and inside Logs:
// the log can then start there. Nothing there, or a plain file, stays.
bool move_aside(HANDLE logs, const std::wstring& logs_path, const std::wstring& name, Observer& observer,
                std::wstring& error) {
  std::wstring path = logs_path + L"\\" + name;
  raii::unique_handle object;
  NTSTATUS status = open_child(logs, name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN, 0, object);
  if (status < 0) {
    ULONG code = RtlNtStatusToDosError(status);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    return nt_failed(status, L"Cannot open " + path, error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(object.get(), &info)) {
    error = L"Cannot read " + path + L" (" + error_text(GetLastError()) + L")";
    return false;
  }
  bool plain = !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
               info.nNumberOfLinks == 1;
  if (plain) return true;
  // The link itself, not what it leads to, is what is renamed.
  if (!same_path(final_path(object.get()), path)) {
    error = path + L" is a link that cannot be moved aside: remove it and install again";
    return false;
  }
  for (int n = 1; n <= 100; ++n) {
    std::wstring new_name = name + L".moved-aside" + (n > 1 ? L"." + std::to_wstring(n) : L"");
    // Relative to Logs' handle (SetFileInformationByHandle would make the
    // name absolute by the current folder).
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + new_name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = logs;
    rename->FileNameLength = static_cast<ULONG>(new_name.size() * sizeof(wchar_t));
    wmemcpy(rename->FileName, new_name.c_str(), new_name.size());
    IO_STATUS_BLOCK io{};
    NTSTATUS renamed =
        NtSetInformationFile(object.get(), &io, rename, static_cast<ULONG>(buffer.size()), FileRenameInformation);
    if (renamed >= 0) {
      observer.moved_aside(path, new_name);
      return true;
    }
    ULONG code = RtlNtStatusToDosError(renamed);
    if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS)
      return nt_failed(renamed, L"Moving " + path + L" aside failed", error);
  }
  error = L"Moving " + path + L" aside failed: too many earlier ones";
  return false;
}

// The logs already in Logs (of an earlier installation, whose folder gave
// users modify rights): owner Administrators and what Logs passes on. A
// link or a second name of another file is left alone: its rights are
// another object's.
bool secure_old_logs(HANDLE logs, const std::wstring& logs_path, Observer& observer, std::wstring& error) {
  std::vector<Child> children;
  if (!list(logs, logs_path, children, error)) return false;
  std::vector<Entry> entries = inherited(kLogsFolder, false);
  for (const Child& child : children) {
    if (!ends_with_txt(child.name) || (child.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      continue;
    std::wstring path = logs_path + L"\\" + child.name;
    raii::unique_handle object;
    if (open_child(logs, child.name, kChange, FILE_OPEN, FILE_NON_DIRECTORY_FILE, object) < 0) continue;
    std::wstring why;
    if (!check(object.get(), path, Kind::File, why)) continue;
    if (!apply(object.get(), path, entries, false, observer, error)) return false;
  }
  return true;
}

}  // namespace

std::wstring final_path(HANDLE object) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(object, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n >= path.size()) {
    path.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(object, &path[0], static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= path.size()) return std::wstring();
  path.resize(n);
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
  return path;
}

std::wstring describe(PSECURITY_DESCRIPTOR descriptor) {
  std::wstring text;
  auto sid_text = [](PSID sid) {
    wchar_t* s = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &s)) return std::wstring(L"?");
    std::wstring result(s);
    LocalFree(s);
    return result;
  };
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  text += L"O:" + sid_text(owner) + L"D:";
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  if (control & SE_DACL_PROTECTED) text += L"P";
  if (control & SE_DACL_AUTO_INHERITED) text += L"AI";
  BOOL present = FALSE;
  PACL acl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  for (DWORD i = 0; present && acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) break;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    BYTE flags = allowed->Header.AceFlags;
    text += allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE ? L"(A;" : L"(?;";
    if (flags & OBJECT_INHERIT_ACE) text += L"OI";
    if (flags & CONTAINER_INHERIT_ACE) text += L"CI";
    if (flags & NO_PROPAGATE_INHERIT_ACE) text += L"NP";
    if (flags & INHERIT_ONLY_ACE) text += L"IO";
    if (flags & INHERITED_ACE) text += L"ID";
    wchar_t mask[16];
    swprintf(mask, 16, L";0x%lx;;;", static_cast<unsigned long>(allowed->Mask));
    text += mask + sid_text(&allowed->SidStart) + L")";
  }
  return text;
}

bool prepare_install_folder(const std::wstring& folder, Observer& observer, std::wstring& error) {
  std::wstring path;
  return static_cast<bool>(secure_top(folder, kProgramFolder, observer, path, error));
}

bool secure_install_folder(const std::wstring& folder, Observer& observer, std::wstring& error) {
  std::wstring path;
  raii::unique_handle top = secure_top(folder, kProgramFolder, observer, path, error);
  // Of the subfolders only Translations is Ambrix's.
  auto ours = [](const std::wstring& name) { return same_path(name, L"Translations"); };
  return top && secure_children(top.get(), path, kProgramFolder, ours, observer, error);
}

bool secure_log_folders(const std::wstring& data_folder, const std::wstring& log_name, Observer& observer,
                        std::wstring& error) {
  std::wstring data_path;
  raii::unique_handle data = secure_top(data_folder, kProgramFolder, observer, data_path, error);
  if (!data) return false;
  std::wstring logs_path = data_path + L"\\Logs";
  raii::unique_handle logs;
  NTSTATUS status =
      open_child(data.get(), L"Logs", kChange | FILE_LIST_DIRECTORY, FILE_OPEN_IF, FILE_DIRECTORY_FILE, logs);
  if (status < 0) return nt_failed(status, L"Cannot open or make " + logs_path, error);
  if (!check(logs.get(), logs_path, Kind::Folder, error) ||
      !apply(logs.get(), logs_path, kLogsFolder, true, observer, error))
    return false;
  for (const std::wstring& name : {log_name + L".txt", log_name + L".old.txt"})
    if (!move_aside(logs.get(), logs_path, name, observer, error)) return false;
  return secure_old_logs(logs.get(), logs_path, observer, error);
}

}  // namespace folder_rights
