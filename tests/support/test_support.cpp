/*
 * Gives tests temporary folders, file helpers, privately loaded copies of a DLL, and ways to wait
 * for windows and close them. An InterceptorCopy fills its TempDir first, loads the DLL from
 * there, and then puts each question through a freshly made class factory and hook. A missing DLL
 * export gives E_FAIL. The window helpers act only on windows of the current process and poll with
 * short sleeps.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ts {

namespace {
std::atomic<unsigned> g_counter{0};
const CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};
}  // namespace

TempDir::TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  for (;;) {
    // The process id keeps programs running side by side apart, and the counter keeps folders
    // within one apart: process 1234 makes ambrix-test-1234-0, then ambrix-test-1234-1. A name
    // left by an earlier process with the same id just leads to the next number.
    path_ = std::wstring(base) + L"ambrix-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(g_counter++);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a temporary folder";
      break;
    }
  }
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW fd;
  raii::unique_find find(FindFirstFileW((path + L"\\*").c_str(), &fd));
  if (find) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(child);
      else {
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find.get(), &fd));
  }
  // An open search keeps the folder in use, so it ends before the folder is removed.
  find.reset();
  RemoveDirectoryW(path.c_str());
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  raii::unique_file f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(f) << "cannot write " << Narrow(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing all access lets a file be read while another handle still has it open for writing or
  // deleting.
  raii::unique_file f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return std::string();
  std::string out;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(f.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

std::set<std::wstring> Entries(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW fd;
  raii::unique_find find(FindFirstFileW((folder + L"\\*").c_str(), &fd));
  if (!find) return names;
  do {
    const std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(find.get(), &fd));
  return names;
}

bool PathExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string SourceFile(const std::wstring& relative) {
  return ReadFileBytes(std::wstring(SOURCE_DIR) + L"\\" + relative);
}

std::string Narrow(const std::wstring& text) {
  // The first call only measures. The length is passed explicitly, so n counts no terminator, and
  // empty text gives 0 and skips the second call.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

InterceptorCopy::InterceptorCopy(const std::string& ini) {
  Files f;
  f.ini = ini;
  Install(f);
}

InterceptorCopy::InterceptorCopy(const Files& files) { Install(files); }

// Fatal assertions need a function that returns void, which a constructor is not, so both
// constructors come here. The files are written before LoadLibraryW, so they are already there
// when the module's start-up code runs.
void InterceptorCopy::Install(const Files& files) {
  ASSERT_TRUE(CopyFileW(AMBRIX_DLL_PATH, dllPath().c_str(), FALSE)) << "Ambrix.dll not built?";
  if (files.writeIni) WriteFileBytes(dir_ / L"ambrix.ini", files.ini);
  if (files.writeEnglish) {
    CreateDirectoryW((dir_ / L"Translations").c_str(), nullptr);
    // An empty english string stands for the shipped text, so it cannot ask for an empty language
    // file.
    WriteFileBytes(dir_ / L"Translations\\English.txt",
                   files.english.empty() ? SourceFile(L"translations\\English.txt") : files.english);
  }
  module_.reset(LoadLibraryW(dllPath().c_str()));
  ASSERT_TRUE(module_) << "LoadLibrary failed: " << GetLastError();
}

// The folder cannot be deleted while the DLL in it is loaded; dir_ is destroyed after this body,
// so the module is released first.
InterceptorCopy::~InterceptorCopy() {
  // Unloading runs the module's own clean-up, as CoFreeUnusedLibraries would.
  module_.reset();
}

HRESULT InterceptorCopy::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
  using Fn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(module_.get(), "DllGetClassObject"));
  return fn ? fn(clsid, iid, out) : E_FAIL;
}

namespace {
template <typename Fn>
Fn Export(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(m, name));
}
}  // namespace

HRESULT InterceptorCopy::CanUnloadNow() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module_.get(), "DllCanUnloadNow");
  return fn ? fn() : E_FAIL;
}

HRESULT InterceptorCopy::Register() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module_.get(), "DllRegisterServer");
  return fn ? fn() : E_FAIL;
}

HRESULT InterceptorCopy::Unregister() const {
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module_.get(), "DllUnregisterServer");
  return fn ? fn() : E_FAIL;
}

namespace {
template <typename Hook>
raii::com_ptr<Hook> CreateHook(const InterceptorCopy& copy, REFIID iid) {
  raii::com_ptr<IClassFactory> factory;
  raii::com_ptr<Hook> hook;
  // When this fails the hook stays null, and AskHook turns that into a test failure.
  if (SUCCEEDED(copy.GetClassObject(kClsidHandler, IID_IClassFactory, factory.put_void()))) {
    factory->CreateInstance(nullptr, iid, hook.put_void());
  }
  return hook;
}

template <typename Hook, typename Char>
UINT AskHook(raii::com_ptr<Hook> hook, UINT func, UINT flags, const Char* src, const Char* dest) {
  if (!hook) {
    ADD_FAILURE() << "the interceptor offers no copy hook interface";
    return 0;
  }
  return hook->CopyCallback(nullptr, func, flags, src, FILE_ATTRIBUTE_DIRECTORY, dest, FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

raii::com_ptr<ICopyHookW> InterceptorCopy::CreateW() const { return CreateHook<ICopyHookW>(*this, IID_ICopyHookW); }
raii::com_ptr<ICopyHookA> InterceptorCopy::CreateA() const { return CreateHook<ICopyHookA>(*this, IID_ICopyHookA); }

UINT InterceptorCopy::AskW(UINT func, UINT flags, const wchar_t* src, const wchar_t* dest) const {
  return AskHook(CreateW(), func, flags, src, dest);
}

UINT InterceptorCopy::AskA(UINT func, UINT flags, const char* src, const char* dest) const {
  return AskHook(CreateA(), func, flags, src, dest);
}

HRESULT CallDllExport(const std::wstring& dll, const char* name) {
  raii::unique_library module(LoadLibraryW(dll.c_str()));
  // Turns a load error into an HRESULT: error 126 (module not found) becomes 0x8007007E.
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  auto fn = Export<HRESULT(STDAPICALLTYPE*)()>(module.get(), name);
  return fn ? fn() : E_FAIL;
}

void RunOnNewThread(const std::function<void()>& fn) {
  std::thread t([&] {
    // fn must release its COM pointers before it returns, because the apartment ends right after
    // it. Capturing by reference works because join keeps the caller waiting.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    fn();
    CoUninitialize();
  });
  t.join();
}

WindowCloser::WindowCloser(std::function<bool(HWND)> spare) : spare_(std::move(spare)) {
  // Started in the body, when all members the new thread reads are initialised.
  thread_.reset(CreateThread(nullptr, 0, Run, this, 0, nullptr));
}

WindowCloser::~WindowCloser() {
  // Run sees stop_ when it starts its next round, after a sleep of about 20 ms; waiting for it
  // keeps this object and spare_ alive as long as the thread uses them.
  InterlockedExchange(&stop_, 1);
  WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD WINAPI WindowCloser::Run(LPVOID p) {
  auto* self = static_cast<WindowCloser*>(p);
  while (!self->stop_) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == GetCurrentProcessId() && IsWindowVisible(w) && !(self->spare_ && self->spare_(w))) {
        // Posted, not sent, so a busy window cannot hold up this thread. A window still visible in
        // the next round gets the command again, so closed_ counts commands posted and not
        // distinct windows.
        PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        InterlockedIncrement(&self->closed_);
      }
    }
    Sleep(20);
  }
  return 0;
}

std::wstring WaitForMessageBoxAndClose(const wchar_t* caption, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
  // or 32 ms.
  while (GetTickCount() - start < timeoutMs) {
    HWND box = FindWindowW(L"#32770", caption);
    DWORD pid = 0;
    if (box) GetWindowThreadProcessId(box, &pid);
    if (box && pid == GetCurrentProcessId() && IsWindowVisible(box)) {
      std::wstring text;
      for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[64] = {};
        GetClassNameW(child, cls, 64);
        if (lstrcmpiW(cls, L"Static") != 0) continue;
        wchar_t buffer[4096] = {};
        GetWindowTextW(child, buffer, 4096);
        // A message box's icon is a Static control too, so the longest text is taken as the
        // message.
        if (wcslen(buffer) > text.size()) text = buffer;
      }
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return text;
    }
    Sleep(20);
  }
  return std::wstring();
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(10);
  }
  return true;
}

void ExpectNoDispatchMembers(IDispatch* dispatch) {
  wchar_t member[] = L"CopyCallback";
  LPOLESTR names[] = {member};
  // Starts at 0 so the check below shows that the call itself stored DISPID_UNKNOWN, which is -1.
  DISPID id = 0;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

}  // namespace ts
