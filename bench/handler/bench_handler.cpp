// The bench's floor handlers (bench_handler.h): as little as a copy hook can
// do behind the dispatcher, so that what the interceptor adds shows.
#include <windows.h>
#include <shlobj.h>

#include "bench_handler.h"
#include "stub_handler.h"

namespace {

wchar_t g_path[MAX_PATH] = {};
char g_line[1024] = {};
DWORD g_length = 0;

UINT AppendLine() {
  HANDLE file = CreateFileW(g_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, g_line, g_length, &written, nullptr);
    CloseHandle(file);
  }
  return IDYES;
}

class Hook final : public stub::CopyHook<> {
public:
  explicit Hook(bool append) : append_(append) {}

  STDMETHODIMP_(UINT) CopyCallback(HWND, UINT, UINT, LPCSTR, DWORD, LPCSTR, DWORD) override {
    return append_ ? AppendLine() : IDYES;
  }
  STDMETHODIMP_(UINT) CopyCallback(HWND, UINT, UINT, LPCWSTR, DWORD, LPCWSTR, DWORD) override {
    return append_ ? AppendLine() : IDYES;
  }

private:
  const bool append_;
};

stub::ClassFactory g_nothing([] { return stub::MakeHook<Hook>(false); });
stub::ClassFactory g_append([] { return stub::MakeHook<Hook>(true); });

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

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return stub::CanUnloadNow(); }

extern "C" void __cdecl BenchHandlerSetLine(const wchar_t* path, const char* bytes, DWORD length) {
  lstrcpynW(g_path, path, MAX_PATH);
  if (length > sizeof g_line) length = sizeof g_line;
  CopyMemory(g_line, bytes, length);
  g_length = length;
}
