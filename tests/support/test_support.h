// Fixtures shared by the Windows test programs: temporary folders, files,
// a private copy of the interceptor loaded from its own folder, threads,
// message boxes and waiting for a condition.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <set>
#include <string>

#include "win32_raii.h"

namespace ts {

// The width the test programs and the components under test are built for:
// type libraries are registered under this platform subkey.
inline constexpr SYSKIND kSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
inline constexpr const wchar_t* kTypeLibPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";

// A fresh folder under %TEMP%, removed with everything in it at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
  std::wstring path_;
};

void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);  // empty when missing
bool PathExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);
// The names in a folder, "." and ".." left out.
std::set<std::wstring> Entries(const std::wstring& folder);
// Bytes of a file of the source tree (path relative to the repository root).
std::string SourceFile(const std::wstring& relative);
std::string Narrow(const std::wstring& text);  // for messages

// The interceptor as installed in a folder of its own: a copy of Ambrix.dll
// with the given ambrix.ini and language file, loaded with LoadLibrary and
// asked through its class object as COM would. Each copy is a separate module
// with its own state, so every test starts up afresh.
class InterceptorCopy {
public:
  struct Files {
    std::string ini;  // ambrix.ini; not written when empty and writeIni false
    bool writeIni = true;
    std::string english;  // Translations\English.txt (default: the shipped one)
    bool writeEnglish = true;
  };
  explicit InterceptorCopy(const std::string& ini);
  explicit InterceptorCopy(const Files& files);
  ~InterceptorCopy();
  InterceptorCopy(const InterceptorCopy&) = delete;
  InterceptorCopy& operator=(const InterceptorCopy&) = delete;

  const std::wstring& folder() const { return dir_.path(); }  // no trailing backslash
  std::wstring dllPath() const { return dir_ / L"Ambrix.dll"; }
  HMODULE module() const { return module_.get(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;
  HRESULT CanUnloadNow() const;
  HRESULT Register() const;
  HRESULT Unregister() const;
  raii::com_ptr<ICopyHookW> CreateW() const;
  raii::com_ptr<ICopyHookA> CreateA() const;
  // One question through a new Handler, as the dispatcher asks it.
  UINT AskW(UINT func, UINT flags, const wchar_t* src, const wchar_t* dest) const;
  UINT AskA(UINT func, UINT flags, const char* src, const char* dest) const;

private:
  void Install(const Files& files);
  TempDir dir_;
  raii::unique_library module_;
};

// Calls an export without arguments of the DLL at this path (such as
// DllRegisterServer), loading it for the call.
HRESULT CallDllExport(const std::wstring& dll, const char* name);

// Runs fn on a new thread, which has no interceptor state yet, and waits.
void RunOnNewThread(const std::function<void()>& fn);

// While alive, closes every visible top-level window of this process with the
// system's close command (as Alt+F4 would), e.g. a dialog nobody else answers.
// Windows for which `spare` answers true (a test's own stand-ins) are left alone.
class WindowCloser {
public:
  explicit WindowCloser(std::function<bool(HWND)> spare = nullptr);
  ~WindowCloser();
  int closed() const { return closed_; }

private:
  static DWORD WINAPI Run(LPVOID self);
  std::function<bool(HWND)> spare_;
  volatile LONG stop_ = 0;
  volatile LONG closed_ = 0;
  raii::unique_handle thread_;
};

// Waits for a message box with this caption in this process, returns its text
// and presses OK. Empty when none appeared in time.
std::wstring WaitForMessageBoxAndClose(const wchar_t* caption, DWORD timeoutMs);

// How long a test waits for something that is bound to happen.
constexpr DWORD kWaitMs = 20000;

// Polls until the condition holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs);

// IDispatch of a dual interface without members of its own (both components'
// classes): no name is known and no member is found.
void ExpectNoDispatchMembers(IDispatch* dispatch);

}  // namespace ts
