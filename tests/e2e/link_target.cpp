// What a shell link (.lnk) leads to, read as the shell reads it (IShellLinkW),
// for the tests of the installers' Start menu entries.
//
//   ambrix_link_target LINK.lnk
//
// Prints one line: the target's path, a tab, the arguments, a tab, the
// working folder (UTF-8). Exit codes: 0 read, 1 the link could not be read,
// 3 bad command line.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  return out;
}

int Read(const wchar_t* file) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return 1;
  int result = 1;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    wchar_t path[MAX_PATH] = {}, arguments[1024] = {}, folder[MAX_PATH] = {};
    if (SUCCEEDED(persist->Load(file, STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(arguments, 1024)) && SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH))) {
      printf("%s\t%s\t%s\n", Narrow(path).c_str(), Narrow(arguments).c_str(), Narrow(folder).c_str());
      result = 0;
    }
    persist->Release();
  }
  link->Release();
  return result;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) return 3;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const int result = Read(argv[1]);
  CoUninitialize();
  return result;
}
