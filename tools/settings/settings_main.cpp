// AmbrixSettings.exe: the settings window for the people who own the machine
// (settings_window.h). Started with "--apply" it is the instance that Save
// starts with administrator rights; it writes the ambrix.ini beside itself
// and nothing else, whatever it is given.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "com/module.h"
#include "settings_window.h"
#include "win32_raii.h"

namespace {

std::wstring OwnPath() { return com::ModulePath(nullptr); }

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Whether this process runs with administrator rights already: a denied
// write then needs no second instance.
bool IsElevated() {
  raii::unique_handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show) {
  try {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv ? argv + 1 : nullptr, argv ? argv + argc : nullptr);
    if (argv) LocalFree(argv);
    const std::wstring program = OwnPath();
    const std::wstring folder = FolderOf(program);
    if (!args.empty() && args.front() == L"--apply") {
      return settings::ApplyElevated(folder + L"ambrix.ini", std::vector<std::wstring>(args.begin() + 1, args.end()));
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    settings::Options options;
    options.settingsPath = folder + L"ambrix.ini";
    options.appFolder = folder;
    options.program = program;
    options.elevatable = !IsElevated();
    const int rc = settings::RunSettingsWindow(options, show);
    CoUninitialize();
    return rc;
  } catch (...) {
    return 1;
  }
}
