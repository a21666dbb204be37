#include "core_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/config.h"
#include "core/seams.h"
#include "dialog_windows.h"
#include "handler.h"

namespace ts {

namespace {
struct ModuleSetUp : testing::Environment {
  void SetUp() override { ambrix::InitializeModule(GetModuleHandleW(nullptr)); }
};
testing::Environment* const g_module = testing::AddGlobalTestEnvironment(new ModuleSetUp);
}  // namespace

CoreFolder::CoreFolder(const char* ini, const char* english, bool writeEnglish) {
  if (ini) WriteFileBytes(dir_ / L"ambrix.ini", ini);
  if (writeEnglish) {
    CreateDirectoryW((dir_ / L"Translations").c_str(), nullptr);
    WriteFileBytes(dir_ / L"Translations\\English.txt", english ? english : SourceFile(L"translations\\English.txt"));
  }
}

CoreFolder::~CoreFolder() { ambrix::SetSeamForTests(&ambrix::Seams::appFolder, L""); }

void CoreFolder::OnNewThread(const std::function<void()>& fn) const {
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, dir_.path());
  RunOnNewThread([&] {
    fn();
    ambrix::ReleaseThreadState();
  });
}

DialogWatcher::DialogWatcher() { thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr)); }

DialogWatcher::~DialogWatcher() {
  InterlockedExchange(&stop_, 1);
  WaitForSingleObject(thread_.get(), INFINITE);
}

std::vector<DialogWatcher::Seen> DialogWatcher::seen() const {
  std::lock_guard<std::mutex> hold(lock_);
  return seen_;
}

DWORD WINAPI DialogWatcher::Run(LPVOID p) {
  auto* self = static_cast<DialogWatcher*>(p);
  while (!self->stop_) {
    const HWND dialog = FindDialog();
    if (!dialog) {
      Sleep(20);
      continue;
    }
    // The activation step ends by giving Cancel the focus: by then the
    // dialog stands where it stays.
    WaitFor(
        [&] {
          const HWND focus = FocusOf(dialog);
          return focus && GetParent(focus) == dialog;
        },
        5000);
    Seen seen;
    wchar_t text[512] = {};
    GetWindowTextW(dialog, text, 512);
    seen.title = text;
    std::vector<HWND> buttons;
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      wchar_t cls[64] = {};
      GetClassNameW(w, cls, 64);
      if (lstrcmpiW(cls, L"Button") == 0) buttons.push_back(w);
    }
    std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    for (HWND b : buttons) {
      wchar_t caption[256] = {};
      GetWindowTextW(b, caption, 256);
      seen.buttons.push_back(caption);
    }
    GetWindowRect(dialog, &seen.rect);
    {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->seen_.push_back(std::move(seen));
    }
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    // A handle may come back for the next dialog: wait for this one to go.
    WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 5000);
  }
  return 0;
}

UINT AskW(UINT func, UINT flags, const wchar_t* src, const wchar_t* dest) {
  ambrix::Handler* h = ambrix::Handler::Create();
  ICopyHookW* hook = h;
  const UINT answer = hook->CopyCallback(nullptr, func, flags, src, 0x10, dest, 0x10);
  h->Release();
  return answer;
}

UINT AskA(UINT func, UINT flags, const char* src, const char* dest) {
  ambrix::Handler* h = ambrix::Handler::Create();
  ICopyHookA* hook = h;
  const UINT answer = hook->CopyCallback(nullptr, func, flags, src, 0x10, dest, 0x10);
  h->Release();
  return answer;
}

}  // namespace ts
