// The bench's floor handlers (bench_handler.h): as little as a copy hook can
// do behind the dispatcher, so that what the interceptor adds shows.
#include <windows.h>
#include <shlobj.h>

#include <new>

#include "bench_handler.h"

namespace {

constexpr IID kIidCopyHookA = {0x000214EF, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidCopyHookW = {0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

volatile LONG g_live = 0;
volatile LONG g_locks = 0;
wchar_t g_path[MAX_PATH] = {};
char g_line[1024] = {};
DWORD g_length = 0;

UINT AppendLine() {
  HANDLE file = CreateFileW(g_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, g_line, g_length, &written, nullptr);
    CloseHandle(file);
  }
  return IDYES;
}

class Hook final : public ICopyHookA, public ICopyHookW {
public:
  explicit Hook(bool append) : append_(append) { InterlockedIncrement(&g_live); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIidCopyHookW)) *ppv = static_cast<ICopyHookW*>(this);
    else if (IsEqualIID(riid, kIidCopyHookA)) *ppv = static_cast<ICopyHookA*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  STDMETHODIMP_(UINT) CopyCallback(HWND, UINT, UINT, LPCSTR, DWORD, LPCSTR, DWORD) override {
    return append_ ? AppendLine() : IDYES;
  }
  STDMETHODIMP_(UINT) CopyCallback(HWND, UINT, UINT, LPCWSTR, DWORD, LPCWSTR, DWORD) override {
    return append_ ? AppendLine() : IDYES;
  }

private:
  ~Hook() { InterlockedDecrement(&g_live); }
  volatile LONG refs_ = 0;
  const bool append_;
};

class ClassFactory final : public IClassFactory {
public:
  explicit constexpr ClassFactory(bool append) : append_(append) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&g_locks)) + 1; }
  STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(InterlockedDecrement(&g_locks)) + 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* hook = new (std::nothrow) Hook(append_);
    if (!hook) return E_OUTOFMEMORY;
    hook->AddRef();
    const HRESULT hr = hook->QueryInterface(riid, ppv);
    hook->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&g_locks);
    else InterlockedDecrement(&g_locks);
    return S_OK;
  }

private:
  const bool append_;
};

ClassFactory g_nothing(false);
ClassFactory g_append(true);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualCLSID(clsid, bench::kClsidNothing)) return g_nothing.QueryInterface(riid, ppv);
  if (IsEqualCLSID(clsid, bench::kClsidAppend)) return g_append.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return (g_live == 0 && g_locks == 0) ? S_OK : S_FALSE; }

extern "C" void __cdecl BenchHandlerSetLine(const wchar_t* path, const char* bytes, DWORD length) {
  lstrcpynW(g_path, path, MAX_PATH);
  if (length > sizeof g_line) length = sizeof g_line;
  CopyMemory(g_line, bytes, length);
  g_length = length;
}
