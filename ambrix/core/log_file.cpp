#include "log_file.h"

#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "win32_raii.h"
#include "message_pump.h"
#include "text/log_text.h"

namespace ambrix {

namespace {

constexpr DWORD kEveryShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The thread's pending messages, then a pause: the caller's windows stay
// responsive while the log is unavailable.
void PauseBeforeNextAttempt(LogWaitBudget& budget) {
  PumpPendingMessages();
  Sleep(kLogAttemptPauseMs);
  budget.waitedMs += kLogAttemptPauseMs;
}

using QueryInformationFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

// Looked up when the module is loaded. A function-local static would be
// guarded by the run time's once-lock, whose first use on a thread leaves a
// thread handle and an event behind in the host when the module is freed.
const QueryInformationFile g_queryInformationFile =
    reinterpret_cast<QueryInformationFile>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile"));

// The file's number on its volume, as GetFileInformationByHandle reports it,
// but without the volume's serial number, which Wine looks up anew for every
// call (a fifth of a millisecond). Both files that are compared lie in the
// log's folder, on one volume.
bool FileIndexOf(HANDLE file, int64_t& index) {
  const QueryInformationFile query = g_queryInformationFile;
  FILE_INTERNAL_INFORMATION internal = {};
  IO_STATUS_BLOCK status = {};
  if (!query || query(file, &status, &internal, sizeof internal, FileInternalInformation) < 0) return false;
  index = internal.IndexNumber.QuadPart;
  return true;
}

bool FactsOf(HANDLE file, FileFacts& facts) {
  FILE_BASIC_INFO basic;
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
      !FileIndexOf(file, facts.index)) {
    return false;
  }
  facts.attributes = basic.FileAttributes | (standard.Directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  facts.links = standard.NumberOfLinks;
  facts.type = GetFileType(file);
  return true;
}

// Whatever is at a name, a folder or the link itself included, opened only to
// look at it: such an open takes no share of the file's contents.
raii::unique_file OpenToLookAt(const Text& path) {
  return raii::unique_file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kEveryShare, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// The path of the file or folder as the file system resolves it, every link
// followed; empty when the file system cannot tell.
Text FinalPathOf(HANDLE handle) {
  for (DWORD flags : {FILE_NAME_NORMALIZED, FILE_NAME_OPENED}) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int grow = 0; grow < 2; ++grow) {
      const DWORD n =
          GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()), flags | VOLUME_NAME_DOS);
      if (n == 0) break;
      if (n < buffer.size()) return Text(buffer.data(), n);
      buffer.assign(n + 1, L'\0');
    }
  }
  return Text();
}

bool SamePath(const Text& a, const Text& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// The log file as this writer has it open.
struct OpenLog {
  raii::unique_file file;
  FileFacts facts = {};
  bool mayRotate = false;  // opened with the right to rename it
  bool notAFile = false;   // the name is taken by something that never takes a line
};

// Windows appends each write whole, at the end of the file, for a handle with
// FILE_APPEND_DATA and without FILE_WRITE_DATA, whoever else appends. Wine
// does not: it reads the size and writes there. The read right is what the
// byte-range lock asks for. The open is made on a link itself, never on what
// it points to (Wine's server follows a Unix symbolic link all the same,
// which the final-path check catches).
OpenLog OpenLogFile(const Text& path) {
  constexpr DWORD kAppend = FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  OpenLog log;
  // Every share mode: other writers append at the same time and rename the
  // file while it is open here. The right to rename it is asked for first; a
  // user without it, or a reader of the log that does not share deletion,
  // still gets the line appended, without a rotation.
  for (const DWORD access : {kAppend | DELETE, kAppend}) {
    log.file.reset(CreateFileW(path.c_str(), access, kEveryShare, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (log.file) {
      log.mayRotate = (access & DELETE) != 0;
      log.notAFile = !FactsOf(log.file.get(), log.facts) || !IsPlainFile(log.facts);
      return log;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
  }
  // A folder (or a link to one) at the name refuses the open as "access
  // denied", as a file without rights for this user does: only a look at the
  // name itself tells the lasting case from the passing one.
  raii::unique_file look = OpenToLookAt(path);
  FileFacts facts;
  log.notAFile = look && FactsOf(look.get(), facts) && !IsPlainFile(facts);
  return log;
}

// The exclusive lock of the one byte, waited for within the budget. A file
// system without byte-range locks counts as locked: there is nothing to wait
// for there.
class AppendLock {
public:
  enum class State { Held, Unsupported, TimedOut };

  AppendLock(HANDLE file, LogWaitBudget& budget) : file_(file) {
    const DWORD start = GetTickCount();
    const DWORD before = budget.waitedMs;
    DWORD nextPump = (before / kLogAttemptPauseMs + 1) * kLogAttemptPauseMs;
    for (;;) {
      OVERLAPPED at = Where();
      if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        state_ = State::Held;
        return;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        state_ = State::Unsupported;
        return;
      }
      budget.waitedMs = before + (GetTickCount() - start);
      if (budget.Spent()) {
        state_ = State::TimedOut;
        return;
      }
      // The lock is not held here, so a window procedure that logs a line of
      // its own meanwhile takes it and goes ahead.
      if (budget.waitedMs >= nextPump) {
        PumpPendingMessages();
        nextPump += kLogAttemptPauseMs;
      }
      Sleep(1);
    }
  }
  ~AppendLock() {
    if (state_ != State::Held) return;
    OVERLAPPED at = Where();
    UnlockFileEx(file_, 0, 1, 0, &at);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

  // Whether the writers agree on this line: only then may it rotate the file.
  bool excludesOthers() const { return state_ != State::TimedOut; }

private:
  static OVERLAPPED Where() {
    OVERLAPPED at = {};
    at.Offset = 0;
    at.OffsetHigh = kLogLockOffsetHigh;
    return at;
  }
  HANDLE file_;
  State state_ = State::TimedOut;
};

// Whether the name led to the file in the log's folder: the file's final
// path must be the folder's final path and the log's name, else the name led
// elsewhere, through a link that was followed (Wine's server follows a Unix
// symbolic link even when asked to open the link itself). finalFolder
// receives the folder's final path, where the rotation renames the file to;
// both are empty when the file system does not tell, and then the checks on
// the handle have to do.
bool IsInLogFolder(HANDLE file, const LogFileNames& names, Text& finalFolder) {
  raii::unique_file folder(CreateFileW(names.folder.c_str(), FILE_READ_ATTRIBUTES, kEveryShare, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  finalFolder = folder ? FinalPathOf(folder.get()) : Text();
  const Text finalFile = FinalPathOf(file);
  if (finalFolder.empty() || finalFile.empty()) return true;
  return SamePath(finalFile, PathInFolder(finalFolder, names.current));
}

// Whether the open file is still the log: another writer may have rotated it
// away (or replaced it) while this one waited for the lock. Wine keeps the
// name that a handle was opened with even after another handle renamed the
// file, so the file now at the log's name is looked at and compared by
// identity. A file rotated away never comes back under the log's name.
bool IsStillTheLog(const FileFacts& mine, const Text& path) {
  int64_t there = 0;
  raii::unique_file now = OpenToLookAt(path);
  return now && FileIndexOf(now.get(), there) && there == mine.index;
}

// Renames the open file itself, never whatever else holds its name by now. A
// rename replaces a link or a second name at <logfile>.old.txt, it never
// writes through one; a folder there, or an old log held open by a reader,
// refuses it, and the log goes on growing until a later line can rotate it.
void RenameToOld(HANDLE file, const LogFileNames& names, const Text& finalFolder) {
  Text target;
  if (!finalFolder.empty()) {
    target = PathInFolder(finalFolder, names.old);
  } else {
    const Text configured = names.folder + names.old;
    std::wstring full(MAX_PATH, L'\0');
    const DWORD n = GetFullPathNameW(configured.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    target = (n > 0 && n < full.size()) ? Text(full.data(), n) : configured;
  }
  // A name without its folder would do on Windows, but Wine takes it from the
  // process's current folder: the full NT path means the same on both.
  const Text nt = NtPathOf(target);
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + nt.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
  memcpy(rename->FileName, nt.data(), rename->FileNameLength);
  SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));  // refused: see above
}

}  // namespace

bool IsPlainFile(const FileFacts& facts) {
  return (facts.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 && facts.links == 1 &&
         facts.type == FILE_TYPE_DISK;
}

bool AppendToLog(const Text& logfile, const std::string& bytes, int32_t maxlogfilesize, LogWaitBudget& budget) {
  const LogFileNames names = LogFileNamesOf(logfile);
  const Text path = names.folder + names.current;
  int failedOpens = 0;
  int reopens = 0;
  for (;;) {
    // Once the budget is spent, one more open without waiting for anything:
    // the line is appended, nothing is rotated. A log rotated away under the
    // writer again and again (a small maxlogfilesize and many writers) is
    // still written under the lock, which alone keeps the line out of the
    // generation being renamed; only after kLogReopens rotations in a row is
    // the line dropped.
    const bool spent = budget.Spent();
    const bool lastChance = spent || reopens >= kLogReopens;
    OpenLog log = OpenLogFile(path);
    // A folder, a link or another file's second name stays where it is: no
    // retry would find a log there.
    if (log.notAFile) return false;
    if (!log.file) {
      // Missing folder, no access, held by a writer that shares nothing.
      if (lastChance) return false;
      PauseBeforeNextAttempt(budget);
      if (++failedOpens >= kLogOpenAttempts) return false;
      continue;
    }
    // The final paths before the wait for the lock, which is then held no
    // longer than it takes to check, append and rotate: if the file is still
    // the log once the lock is had, it has not been renamed since.
    Text finalFolder;
    const bool inLogFolder = IsInLogFolder(log.file.get(), names, finalFolder);
    std::optional<AppendLock> lock;
    if (!spent) lock.emplace(log.file.get(), budget);
    if (!IsStillTheLog(log.facts, path)) {
      // Rotated away meanwhile: the line goes into the file that holds the
      // name now, never into the old generation.
      if (lastChance) return false;
      ++reopens;
      continue;
    }
    if (!inLogFolder) return false;
    // A write that fails or falls short (a full disk, a quota) loses the line,
    // or the part of it that did not fit: it is not written again, which
    // would put a second copy of its beginning into the log.
    DWORD written = 0;
    const bool whole = WriteFile(log.file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                       written == bytes.size();
    // The size of this very file, after this line, under the lock that every
    // writer takes: so a generation is only ever replaced by a full one, and
    // a writer that saw the file full cannot rename its successor.
    LARGE_INTEGER size;
    if (lock && lock->excludesOthers() && log.mayRotate && GetFileSizeEx(log.file.get(), &size) &&
        size.QuadPart > maxlogfilesize) {
      RenameToOld(log.file.get(), names, finalFolder);
    }
    return whole;
  }
}

}  // namespace ambrix
