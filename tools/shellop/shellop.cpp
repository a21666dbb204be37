// shellop: does what the Windows shell does before a folder operation. It
// reads the copy hook handlers registered for folders (or printers), creates
// each through COM, asks each one with the operation code and the flags that
// Explorer passes, prints the answers, and when every handler said IDYES it
// performs the operation with SHFileOperationW.
//
// Wine's SHFileOperation never calls copy hooks, so under Wine this is the
// only way to put the installed hooks to work; on Windows it shows an
// administrator what the installed hooks answer without going through
// Explorer.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

#include "shell/copy_hooks.h"

namespace {

// Exit codes.
enum Exit : int {
  kWentAhead = 0,     // every folder went ahead (or, with --ask-only, would have)
  kSkipped = 1,       // a handler answered IDNO for at least one folder: it was skipped
  kCancelled = 2,     // a handler answered IDCANCEL: the whole operation stopped
  kFailed = 3,        // the shell's file operation itself failed
  kBadCommand = 4,    // bad command line
  kNoSource = 5,      // a source does not exist (or a destination folder is missing)
  kNoHandler = 6,     // no copy hook handler is registered
  kNotCreatable = 7,  // a registered handler could not be created (and was skipped); all else went ahead
};

// The shell's printer operation codes (shellapi.h keeps them behind NOUSER).
constexpr UINT kPoDelete = 0x0013;
constexpr UINT kPoRename = 0x0014;

// What follows the sources on the command line.
enum class Target { IntoFolder, NewName, None };

struct Operation {
  const wchar_t* name;
  UINT wFunc;
  UINT wFlags;  // what Explorer passes to the copy hooks for this operation
  Target target;
  bool printer;
  const wchar_t* done;  // printed when the operation went ahead
  const wchar_t* what;  // for the help text
};

// Explorer's flags per operation: FOF_ALLOWUNDO 0x40, FOF_NOCONFIRMMKDIR 0x200,
// FOF_RENAMEONCOLLISION 0x8, FOF_SILENT 0x4.
const Operation kOperations[] = {
    {L"move", FO_MOVE, 576, Target::IntoFolder, false, L"moved",
     L"drag a folder onto a folder of the same drive, or Cut and Paste (FO_MOVE, 576)"},
    {L"copy", FO_COPY, 576, Target::IntoFolder, false, L"copied", L"Ctrl+drag, or Copy and Paste (FO_COPY, 576)"},
    {L"copy-rename", FO_COPY, 584, Target::IntoFolder, false, L"copied",
     L"Paste where the name exists: the copy gets a new name (FO_COPY, 584)"},
    {L"recycle", FO_DELETE, 64, Target::None, false, L"deleted to the Recycle Bin",
     L"the Delete key: to the Recycle Bin (FO_DELETE, 64)"},
    {L"delete", FO_DELETE, 0, Target::None, false, L"deleted", L"Shift+Delete: deleted for good (FO_DELETE, 0)"},
    {L"rename", FO_RENAME, 68, Target::NewName, false, L"renamed",
     L"F2 or a new folder's name typed in (FO_RENAME, 68)"},
    {L"printer-delete", kPoDelete, 0, Target::None, true, nullptr,
     L"delete a printer in the Printers folder (PO_DELETE 19, 0); asks only"},
    {L"printer-rename", kPoRename, 0, Target::NewName, true, nullptr,
     L"rename a printer (PO_RENAME 20, 0); asks only"},
};

void PrintUsage(FILE* to) {
  fwprintf(to,
           L"usage: shellop [--ansi] [--flags N] [--ask-only] <operation> <source>... [<target>]\n"
           L"       shellop --help | -h | /?\n"
           L"\n"
           L"Asks every copy hook handler registered under\n"
           L"HKEY_CLASSES_ROOT\\Directory\\shellex\\CopyHookHandlers (Printers\\... for a\n"
           L"printer) about each source folder, with the flags Explorer passes, and performs\n"
           L"the operation for the folders that every handler allowed (IDYES). A folder\n"
           L"refused with IDNO is skipped; IDCANCEL stops the whole operation.\n"
           L"\n"
           L"operations:\n");
  for (const Operation& op : kOperations) fwprintf(to, L"  %-15ls %ls\n", op.name, op.what);
  fwprintf(to,
           L"\n"
           L"  Explorer's flags: 576 = FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR,\n"
           L"  584 = 576 | FOF_RENAMEONCOLLISION, 64 = FOF_ALLOWUNDO, 0 = none,\n"
           L"  68 = FOF_ALLOWUNDO | FOF_SILENT.\n"
           L"  Wine's SHFileOperation does not rename on collision: there copy-rename\n"
           L"  merges into an existing folder of that name, and a copy onto itself does nothing.\n"
           L"\n"
           L"  move, copy, copy-rename: <folder>... <destination folder>  (into that folder)\n"
           L"  recycle, delete:         <folder>...\n"
           L"  rename:                  <folder> <new name or full path>\n"
           L"  printer-delete:          <printer>;  printer-rename: <printer> <new name>\n"
           L"\n"
           L"options:\n"
           L"  --ansi      ask through ICopyHookA (default ICopyHookW)\n"
           L"  --flags N   pass N as the flags instead of Explorer's (decimal or 0x...)\n"
           L"  --ask-only  ask the handlers but perform nothing\n"
           L"  --help, -h, /?  this text\n"
           L"  The options may also follow the operation or the paths; after \"--\" every\n"
           L"  argument is a path, also one that begins with \"--\".\n"
           L"\n"
           L"exit code: 0 went ahead, 1 a folder was refused (IDNO) and skipped,\n"
           L"2 cancelled (IDCANCEL), 3 the file operation failed, 4 bad command line,\n"
           L"5 a source or the destination folder is missing, 6 no handler registered,\n"
           L"7 a registered handler could not be created (its value is not a CLSID, or COM\n"
           L"cannot create it): it was skipped, as the shell skips it, and everything else\n"
           L"went ahead (codes 1 to 3 take precedence).\n");
}

const wchar_t* AnswerName(UINT answer) {
  switch (answer) {
    case IDYES:
      return L"IDYES";
    case IDNO:
      return L"IDNO";
    case IDCANCEL:
      return L"IDCANCEL";
    default:
      return L"not an answer of the shell's";
  }
}

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (n >= buffer.size()) {
    buffer.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  std::wstring full = (n == 0 || n >= buffer.size()) ? path : std::wstring(buffer.data(), n);
  // "C:\dir\" and "C:\dir" are the same folder; the shell names it without.
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return full;
}

std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ParentOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// A registered handler that could not be created is named, as the shell
// passes over it silently.
void ReportSkipped(const shell::CopyHook& h, shell::NotCreated why, HRESULT hr) {
  if (why == shell::NotCreated::NotAClsid) {
    wprintf(L"  handler %ls: value \"%ls\" is not a CLSID; skipped\n", h.name.c_str(), h.clsidText.c_str());
  } else {
    wprintf(L"  handler %ls %ls: cannot be created (0x%08lx); skipped\n", h.name.c_str(), h.clsidText.c_str(),
            static_cast<unsigned long>(hr));
  }
}

void ReportAnswer(const shell::CopyHook& h, wchar_t width, UINT answer) {
  wprintf(L"  %ls %ls (ICopyHook%lc): %ls (%u)\n", h.name.c_str(), h.clsidText.c_str(), width, AnswerName(answer),
          answer);
  fflush(stdout);
}

// The operation itself, one folder at a time as the shell interleaves its
// questions with the work. The console has no one to answer the shell's own
// confirmations and error boxes, and no one to read name mappings.
bool Perform(UINT func, UINT flags, const std::wstring& source, const std::wstring* to) {
  std::wstring from = source + L'\0';  // both lists end in two NULs
  std::wstring toList = to ? *to + L'\0' : std::wstring();
  SHFILEOPSTRUCTW op = {};
  op.wFunc = func;
  op.pFrom = from.c_str();
  op.pTo = to ? toList.c_str() : nullptr;
  op.fFlags = static_cast<FILEOP_FLAGS>((flags & ~(FOF_MULTIDESTFILES | FOF_WANTMAPPINGHANDLE)) | FOF_NOCONFIRMATION |
                                        FOF_NOERRORUI);
  const int rc = SHFileOperationW(&op);
  if (rc != 0 || op.fAnyOperationsAborted) {
    wprintf(L"  the file operation failed (SHFileOperationW: 0x%x%ls)\n", static_cast<unsigned>(rc),
            op.fAnyOperationsAborted ? L", aborted" : L"");
    return false;
  }
  return true;
}

struct CommandLine {
  bool help = false;
  const Operation* op = nullptr;
  bool ansi = false;
  bool askOnly = false;
  bool flagsGiven = false;
  UINT flags = 0;
  std::vector<std::wstring> sources;
  std::wstring target;  // destination folder or new name
};

bool ParseNumber(const wchar_t* text, UINT& value) {
  wchar_t* end = nullptr;
  const unsigned long v = wcstoul(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFul) return false;
  value = static_cast<UINT>(v);
  return true;
}

bool IsHelp(const std::wstring& arg) { return arg == L"--help" || arg == L"-h" || arg == L"/?"; }

// Empty on success, else what is wrong. Options may stand anywhere before a
// "--"; the other arguments are the operation and its paths, in order. A
// help option asks for the help alone, wherever it stands.
std::wstring Parse(int argc, wchar_t** argv, CommandLine& cl) {
  std::vector<std::wstring> words;  // the operation and its paths
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (optionsEnded) {
      words.push_back(arg);
    } else if (IsHelp(arg)) {
      cl.help = true;
      return std::wstring();
    } else if (arg == L"--") {
      optionsEnded = true;
    } else if (arg == L"--ansi") {
      cl.ansi = true;
    } else if (arg == L"--ask-only") {
      cl.askOnly = true;
    } else if (arg == L"--flags") {
      if (++i >= argc || !ParseNumber(argv[i], cl.flags)) return L"--flags needs a number";
      cl.flagsGiven = true;
    } else if (arg.compare(0, 2, L"--") == 0) {
      return L"unknown option " + arg + L" (a path that begins with \"--\" goes after \"--\")";
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return L"no operation given";
  for (const Operation& op : kOperations)
    if (_wcsicmp(op.name, words[0].c_str()) == 0) cl.op = &op;
  if (!cl.op) return L"unknown operation " + words[0];
  std::vector<std::wstring> rest(words.begin() + 1, words.end());
  switch (cl.op->target) {
    case Target::IntoFolder:
      if (rest.size() < 2) return std::wstring(cl.op->name) + L" needs one or more folders and a destination folder";
      cl.target = rest.back();
      rest.pop_back();
      break;
    case Target::NewName:
      if (rest.size() != 2) return std::wstring(cl.op->name) + L" needs the folder and its new name";
      cl.target = rest.back();
      rest.pop_back();
      break;
    case Target::None:
      if (rest.empty()) return std::wstring(cl.op->name) + L" needs one or more folders";
      if (cl.op->printer && rest.size() != 1) return L"printer-delete takes one printer";
      break;
  }
  cl.sources = std::move(rest);
  if (!cl.flagsGiven) cl.flags = cl.op->wFlags;
  return std::wstring();
}

int Run(const CommandLine& cl) {
  const Operation& op = *cl.op;
  std::vector<std::wstring> sources;
  std::wstring into;  // destination folder of move and copy
  if (op.printer) {
    sources = cl.sources;
  } else {
    for (const std::wstring& s : cl.sources) {
      const std::wstring full = FullPath(s);
      if (GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fwprintf(stderr, L"shellop: the source %ls does not exist\n", full.c_str());
        return kNoSource;
      }
      sources.push_back(full);
    }
    if (op.target == Target::IntoFolder) {
      into = FullPath(cl.target);
      const DWORD a = GetFileAttributesW(into.c_str());
      if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
        fwprintf(stderr, L"shellop: the destination folder %ls does not exist\n", into.c_str());
        return kNoSource;
      }
    }
  }

  const wchar_t* keyPath = op.printer ? shell::kPrinterCopyHooks : shell::kFolderCopyHooks;
  std::vector<shell::CopyHook> handlers = shell::ReadCopyHooks(keyPath);
  if (handlers.empty()) {
    fwprintf(stderr, L"shellop: no copy hook handler is registered under HKEY_CLASSES_ROOT\\%ls\n", keyPath);
    return kNoHandler;
  }
  const bool allCreated = shell::CreateCopyHooks(handlers, cl.ansi, ReportSkipped);

  int result = kWentAhead;
  for (const std::wstring& source : sources) {
    std::wstring destination;
    bool hasDestination = true;
    switch (op.target) {
      case Target::IntoFolder:
        destination = into + L"\\" + NameOf(source);
        break;
      case Target::NewName:
        // A bare new name stays in the folder's parent, as Explorer renames in place.
        if (op.printer) destination = cl.target;
        else if (cl.target.find_first_of(L"\\/:") != std::wstring::npos) destination = FullPath(cl.target);
        else destination = ParentOf(source) + L"\\" + cl.target;
        break;
      case Target::None:
        hasDestination = false;  // the shell passes no destination for deletions
        break;
    }
    wprintf(L"%ls \"%ls\"%ls%ls%ls (wFunc %u, wFlags %u)\n", op.name, source.c_str(),
            hasDestination ? L" to \"" : L"", hasDestination ? destination.c_str() : L"",
            hasDestination ? L"\"" : L"", op.wFunc, cl.flags);
    const bool folder = op.printer || (GetFileAttributesW(source.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    UINT answer = IDYES;
    if (folder) {
      answer = shell::AskCopyHooks(handlers, GetConsoleWindow(), op.wFunc, cl.flags, source,
                                   hasDestination ? &destination : nullptr, ReportAnswer);
    } else {
      wprintf(L"  a file: the shell asks copy hooks about folders only\n");
    }
    if (answer == IDCANCEL) {
      wprintf(L"  cancelled: nothing further is done\n");
      return kCancelled;
    }
    if (answer != IDYES) {
      wprintf(L"  refused: skipped\n");
      result = result == kWentAhead ? kSkipped : result;
      continue;
    }
    if (op.printer || cl.askOnly) {
      wprintf(L"  allowed (not performed)\n");
      continue;
    }
    const std::wstring* to = op.target == Target::IntoFolder ? &into : hasDestination ? &destination : nullptr;
    if (!Perform(op.wFunc, cl.flags, source, to)) {
      result = kFailed;
      continue;
    }
    wprintf(L"  %ls\n", op.done);
  }
  if (result == kWentAhead && !allCreated) {
    wprintf(L"  a registered handler could not be created: it was not asked\n");
    return kNotCreatable;
  }
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // UTF-16 text reaches a console or a pipe whole as UTF-8.
  _setmode(_fileno(stdout), _O_U8TEXT);
  _setmode(_fileno(stderr), _O_U8TEXT);
  try {
    CommandLine cl;
    const std::wstring error = Parse(argc, argv, cl);
    if (!error.empty()) {
      fwprintf(stderr, L"shellop: %ls (shellop --help lists the operations)\n", error.c_str());
      return kBadCommand;
    }
    if (cl.help) {
      PrintUsage(stdout);
      return kWentAhead;
    }
    // Explorer asks its copy hooks on threads of a single-threaded apartment.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
      fwprintf(stderr, L"shellop: CoInitializeEx failed (0x%08lx)\n", static_cast<unsigned long>(hr));
      return kFailed;
    }
    const int result = Run(cl);  // releases every handler before COM ends
    fflush(stdout);
    CoUninitialize();
    return result;
  } catch (const std::exception& e) {
    fwprintf(stderr, L"shellop: %hs\n", e.what());
    return kFailed;
  }
}
