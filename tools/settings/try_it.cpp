/*
 * Asks the registered folder copy hooks about moving a real but empty sample folder and turns
 * their answer into a TryResult; no move is ever performed. The hooks are created first, so with
 * none available nothing is written to disk. The sample's lifetime is that of a local object,
 * whose destructor cleans up on every return after it.
 */
#include "try_it.h"

#include <shellapi.h>

#include <algorithm>

#include "shell/copy_hooks.h"
#include "win32_raii.h"

namespace settings {

namespace {

// Explorer's flags for a move by drag and drop: FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR.
constexpr UINT kMoveFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR;

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  std::wstring folder(temp, n);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// The sample's own folder under the temporary folder, with the folder that
// is moved and the folder it is moved into.
class SampleFolders {
public:
  SampleFolders() {
    // Only a folder created here becomes root_, so cleanup never touches an existing one. For
    // process 1234 the names run 1234-0, 1234-1 and so on; an error other than a name already
    // taken ends the search.
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
      const std::wstring root = TempFolder() + L"\\Ambrix sample " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(attempt);
      if (CreateDirectoryW(root.c_str(), nullptr)) root_ = root;
      else if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (root_.empty()) {
      error_ = GetLastError();
      return;
    }
    moved_ = root_ + L"\\Sample folder";
    into_ = root_ + L"\\Moved here";
    // On failure root_ stays set, so the destructor still removes whatever was made.
    if (!CreateDirectoryW(moved_.c_str(), nullptr) || !CreateDirectoryW(into_.c_str(), nullptr))
      error_ = GetLastError();
  }
  ~SampleFolders() {
    if (root_.empty()) return;
    // RemoveDirectoryW deletes empty folders only, hence the inner two before the root.
    RemoveDirectoryW(moved_.c_str());
    RemoveDirectoryW(into_.c_str());
    RemoveDirectoryW(root_.c_str());
  }
  SampleFolders(const SampleFolders&) = delete;
  SampleFolders& operator=(const SampleFolders&) = delete;

  DWORD error() const { return error_; }
  const std::wstring& moved() const { return moved_; }
  // The full path after the move, not the receiving folder; it is never created.
  std::wstring destination() const { return into_ + L"\\Sample folder"; }

private:
  std::wstring root_, moved_, into_;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace

TryResult TryMovingASample(HWND owner) {
  TryResult result;
  std::vector<shell::CopyHook> hooks = shell::ReadCopyHooks(shell::kFolderCopyHooks);
  shell::CreateCopyHooks(hooks, false, nullptr);
  const bool any = std::any_of(hooks.begin(), hooks.end(), [](const shell::CopyHook& h) { return h.wide || h.ansi; });
  if (!any) return result;
  SampleFolders sample;
  if (sample.error() != ERROR_SUCCESS) {
    result.kind = TryResult::NoSample;
    result.error = sample.error();
    return result;
  }
  result.sample = sample.moved();
  const std::wstring destination = sample.destination();
  const UINT answer = shell::AskCopyHooks(hooks, owner, FO_MOVE, kMoveFlags, sample.moved(), &destination, nullptr);
  // IDNO and IDCANCEL both count as Refused.
  result.kind = answer == IDYES ? TryResult::Allowed : TryResult::Refused;
  return result;
}

}  // namespace settings
