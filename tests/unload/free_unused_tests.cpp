// Both components as installed (registered in the test prefix, Ambrix in the
// handler list), loaded by COM for a host's questions and unloaded by
// COM's CoFreeUnusedLibrariesEx once nothing of them is in use: a later
// question loads them again, with a thread state made afresh. A hidden
// dialog that a question prepared on a thread still alive keeps Ambrix.
#include <gtest/gtest.h>

#include <thread>

#include "switchyard_fixture.h"
#include "test_support.h"

namespace {

constexpr char kAmbrixHandler[] = "{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";
constexpr UINT kCopy = 2;
constexpr UINT kFlags = 0x240;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR

// Both DLLs side by side in a folder of their own, registered, and not
// loaded by the test: only COM holds them.
class Installed {
public:
  Installed() {
    EXPECT_TRUE(CopyFileW(AMBRIX_DLL_PATH, ambrix().c_str(), FALSE)) << "Ambrix.dll not built?";
    EXPECT_TRUE(CopyFileW(SWITCHYARD_DLL_PATH, switchyard().c_str(), FALSE)) << "Switchyard.dll not built?";
    CreateDirectoryW((dir_ / L"Translations").c_str(), nullptr);
    ts::WriteFileBytes(dir_ / L"Translations\\English.txt", ts::SourceFile(L"translations\\English.txt"));
    EXPECT_EQ(ts::CallDllExport(ambrix(), "DllRegisterServer"), S_OK);
    EXPECT_EQ(ts::CallDllExport(switchyard(), "DllRegisterServer"), S_OK);
  }
  ~Installed() {
    ts::CallDllExport(switchyard(), "DllUnregisterServer");
    ts::CallDllExport(ambrix(), "DllUnregisterServer");
  }
  std::wstring ambrix() const { return dir_ / L"Ambrix.dll"; }
  std::wstring switchyard() const { return dir_ / L"Switchyard.dll"; }
  std::wstring log(const wchar_t* name) const { return dir_ / (std::wstring(name) + L".txt"); }
  void Settings(const std::string& ini) const { ts::WriteFileBytes(dir_ / L"ambrix.ini", ini); }
  std::string LogfileSetting(const wchar_t* name) const { return "logfile=" + ts::Narrow(dir_ / name) + "\r\n"; }
  bool AmbrixLoaded() const { return GetModuleHandleW(ambrix().c_str()) != nullptr; }
  bool SwitchyardLoaded() const { return GetModuleHandleW(switchyard().c_str()) != nullptr; }

private:
  sy::SharedKeys shared_;
  sy::HandlerList list_{{kAmbrixHandler}};
  ts::TempDir dir_;
};

// A copy through a dispatcher made for it and released again, as the shell
// asks, on the calling thread (in its apartment).
UINT CopyThroughANewDispatcher() {
  raii::com_ptr<ICopyHookW> dispatcher;
  const HRESULT hr =
      CoCreateInstance(sy::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, dispatcher.put_void());
  EXPECT_EQ(hr, S_OK);
  if (!dispatcher) return 0;
  return dispatcher->CopyCallback(nullptr, kCopy, kFlags, L"C:\\Unload\\From", FILE_ATTRIBUTE_DIRECTORY,
                                  L"C:\\Unload\\To", FILE_ATTRIBUTE_DIRECTORY);
}

// COM's unloading, as a host calls it from time to time. Windows unloads a
// DLL in two steps: a call finds that DllCanUnloadNow says yes and notes the
// time, a later call after the delay frees it (the delay of the plain
// CoFreeUnusedLibraries is ten minutes for DLLs of the "Both" model, which
// Ambrix is). Wine frees an STA's DLLs at the first call. With no delay and
// two calls, both free whatever may go.
void FreeUnusedLibraries() {
  CoFreeUnusedLibrariesEx(0, 0);
  CoFreeUnusedLibrariesEx(0, 0);
}

// The dialog windows of this thread: hidden ones too.
int DialogsOfThisThread(bool* anyVisible) {
  int count = 0;
  *anyVisible = false;
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"AmbrixFrmCH", nullptr)) != nullptr;) {
    if (GetWindowThreadProcessId(w, nullptr) != GetCurrentThreadId()) continue;
    ++count;
    *anyVisible = *anyVisible || IsWindowVisible(w);
  }
  return count;
}

std::size_t Lines(const std::string& bytes) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

// One host thread, in its single-threaded apartment, for the whole test.
// 1. With debug on, a question shows the dialog (closed here: refused) and
//    lets it go afterwards: nothing of either DLL is in use any more, and
//    CoFreeUnusedLibrariesEx unloads both while the thread goes on.
// 2. ambrix.ini is changed (debug off, another log). The next question loads
//    both again and is answered from the new settings: the thread's state was
//    made afresh, as at its very first question (the old one would have shown
//    the dialog and logged to the first log).
// 3. That question prepared the hidden dialog, which stays with the thread:
//    Switchyard is unloaded, Ambrix stays.
TEST(FreeUnused, BothUnloadWhenUnusedAndComeBackFreshTheHiddenDialogKeepsAmbrix) {
  Installed installed;
  installed.Settings("intercept=\r\ndebug=on\r\n" + installed.LogfileSetting(L"first"));
  std::thread host([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    bool visible = false;
    {
      ts::WindowCloser closer;
      EXPECT_EQ(CopyThroughANewDispatcher(), static_cast<UINT>(IDNO)) << "the debug dialog, closed";
      EXPECT_GE(closer.closed(), 1);
    }
    EXPECT_TRUE(installed.AmbrixLoaded());
    EXPECT_TRUE(installed.SwitchyardLoaded());
    EXPECT_EQ(DialogsOfThisThread(&visible), 0);
    const std::string firstLog = ts::ReadFileBytes(installed.log(L"first"));
    EXPECT_GT(Lines(firstLog), 0u) << "debug lines";
    FreeUnusedLibraries();
    EXPECT_FALSE(installed.SwitchyardLoaded());
    EXPECT_FALSE(installed.AmbrixLoaded());

    installed.Settings("intercept=1\r\n" + installed.LogfileSetting(L"second"));
    {
      ts::WindowCloser closer;
      EXPECT_EQ(CopyThroughANewDispatcher(), static_cast<UINT>(IDYES));
      EXPECT_EQ(closer.closed(), 0) << "no dialog was shown";
    }
    EXPECT_TRUE(installed.AmbrixLoaded());
    EXPECT_TRUE(installed.SwitchyardLoaded());
    EXPECT_EQ(ts::ReadFileBytes(installed.log(L"first")), firstLog);
    const std::string secondLog = ts::ReadFileBytes(installed.log(L"second"));
    EXPECT_EQ(Lines(secondLog), 1u);
    EXPECT_NE(secondLog.find(" | Copy | C:\\Unload\\From ---> C:\\Unload\\To\r\n"), std::string::npos) << secondLog;

    EXPECT_EQ(DialogsOfThisThread(&visible), 1);
    EXPECT_FALSE(visible);
    FreeUnusedLibraries();
    EXPECT_FALSE(installed.SwitchyardLoaded());
    EXPECT_TRUE(installed.AmbrixLoaded()) << "the hidden dialog of a living thread keeps Ambrix";
    CoUninitialize();
  });
  host.join();
}
