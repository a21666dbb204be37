// ambrix-rights.exe: the rights of the installation folder and of the log
// folders, set by both installers as an administrator or the system account
// (folder_rights.h says how). Setup runs it from its plug-ins folder, the
// Windows Installer packages from their Binary table.
//
//   ambrix-rights prepare <installation folder>   the folder alone (before the copy)
//   ambrix-rights install <installation folder>   the folder and everything in it
//   ambrix-rights logs <data folder> <log name>   <data folder> and its Logs
//
// Each change goes to standard output as one line (the installer's details):
//   protected|inherited <TAB> <final path> <TAB> <descriptor>
//   moved aside <TAB> <path> <TAB> <new name>
// and, when AMBRIX_RIGHTS_RECORD names a file, is appended to it as well
// (the tests' record; Wine cannot show the rights themselves). The record
// only repeats what was done. Exit code 0 done, 1 bad command line, 2 refused
// or failed (the reason on standard error).
#include <windows.h>

#include <cstdio>
#include <string>

#include "folder_rights.h"
#include "text/ansi_convert.h"

namespace {

class Record : public folder_rights::Observer {
public:
  Record() {
    wchar_t name[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"AMBRIX_RIGHTS_RECORD", name, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      HANDLE h = CreateFileW(name, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) file_ = h;
    }
  }
  ~Record() override {
    if (file_) CloseHandle(file_);
  }
  void applied(HANDLE object, const std::wstring&, bool protect, PSECURITY_DESCRIPTOR sd) override {
    // Where the change went, read from the handle it went through.
    line((protect ? L"protected\t" : L"inherited\t") + folder_rights::final_path(object) + L"\t" +
         folder_rights::describe(sd));
  }
  void moved_aside(const std::wstring& path, const std::wstring& new_name) override {
    line(L"moved aside\t" + path + L"\t" + new_name);
  }

private:
  void line(const std::wstring& text) {
    std::string out = text::FromWide(text, text::CodePage::Utf8) + "\r\n";
    fwrite(out.data(), 1, out.size(), stdout);
    fflush(stdout);
    if (file_) {
      DWORD written = 0;
      WriteFile(file_, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    }
  }
  HANDLE file_ = nullptr;
};

// As icacls does: an administrator may take over and set the rights of
// what a user made and denied them.
void enable_privileges() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  for (const wchar_t* name : {SE_RESTORE_NAME, SE_BACKUP_NAME, SE_TAKE_OWNERSHIP_NAME}) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  }
  CloseHandle(token);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring command = argc > 1 ? argv[1] : L"";
  bool known = (argc == 3 && (command == L"prepare" || command == L"install")) || (argc == 4 && command == L"logs");
  if (!known) {
    fputs(
        "usage: ambrix-rights prepare|install <installation folder>\n"
        "       ambrix-rights logs <data folder> <log name>\n",
        stderr);
    return 1;
  }
  enable_privileges();
  Record record;
  std::wstring error;
  bool done = command == L"prepare"   ? folder_rights::prepare_install_folder(argv[2], record, error)
              : command == L"install" ? folder_rights::secure_install_folder(argv[2], record, error)
                                      : folder_rights::secure_log_folders(argv[2], argv[3], record, error);
  if (!done) {
    std::string out = text::FromWide(error, text::CodePage::Utf8) + "\r\n";
    // Setup shows standard output in its details; the reason goes there too.
    fwrite(out.data(), 1, out.size(), stdout);
    fwrite(out.data(), 1, out.size(), stderr);
    return 2;
  }
  return 0;
}
