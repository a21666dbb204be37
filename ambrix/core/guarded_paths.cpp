#include "guarded_paths.h"

#include "log_facts.h"
#include "seams.h"
#include "text/environment.h"
#include "text/log_text.h"
#include "text/protected_folders.h"

namespace ambrix {

namespace {

constexpr uint32_t kMove = 1, kCopy = 2;  // FO_MOVE, FO_COPY

Text ExpandWithEnvironment(TextView entry, void*) { return text::ExpandEnvironment(entry); }

bool PathLiesInTrees(const ProtectedFolders& folders, TextView path) {
  if (LiesInProtectedTree(folders, path, UpcaseAsFileNames)) return true;
  if (!folders.hasNetworkTrees) return false;
  // "Z:\..." (in any of its forms) on a drive connected to a share listed as
  // "\\server\share...".
  const Text canonical = CanonicalFolderPath(path);
  if (canonical.size() < 3 || canonical[1] != L':') return false;
  // Only a network drive has a share: the drive's type costs less to learn
  // than the network library's answer. (A test's planted lookup stands for
  // both.)
  const wchar_t root[] = {canonical[0], L':', L'\\', L'\0'};
  if (!CurrentSeams().remoteNameLookup && GetDriveTypeW(root) != DRIVE_REMOTE) return false;
  const TextView device = DeviceOf(canonical);
  const Text remote = GetRemoteName(device);
  if (remote == device || remote.rfind(L"\\\\", 0) != 0) return false;
  return LiesInProtectedTree(folders, remote + canonical.substr(2), UpcaseAsFileNames);
}

}  // namespace

void UpcaseAsFileNames(Text& text) {
  if (text.empty()) return;
  const int n = static_cast<int>(text.size());
  Text upper(text.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), n, &upper[0], n, nullptr, nullptr, 0) == n) {
    text.swap(upper);
  } else {
    FoldAsciiCase(text);
  }
}

void ReadProtectedFolders(InterceptorState& state) {
  state.protectedFolders =
      ParseProtectedFolders(state.settings.protect, ExpandWithEnvironment, nullptr, UpcaseAsFileNames);
}

bool TouchesProtectedFolders(const InterceptorState& state, const CopyRequest& request) {
  const ProtectedFolders& folders = state.protectedFolders;
  if (folders.empty()) return true;
  // Copies: the network library's message (when it cannot be loaded) lets the
  // thread's messages be dispatched, and a question asked from there replaces
  // the thread's request.
  const Text source = request.SourcePath, destination = request.DestinationPath;
  const bool withDestination = request.wFunc == kMove || request.wFunc == kCopy;
  if (PathLiesInTrees(folders, source)) return true;
  return withDestination && PathLiesInTrees(folders, destination);
}

}  // namespace ambrix
