// A second process for the log and progress-window tests:
//   hold <file> <ready-event> <release-event>
//       opens the file sharing nothing, signals, and keeps it until released;
//   ask <Ambrix.dll> <count> <tag> <start-event>
//       asks <count> moves from C:\src\<tag>-NNNN through the component's class
//       object, as the dispatcher would, once the start event is set;
//   windows <ready-event> <quit-event> <v|t|h>|<title>|<child text>[|<class>]...
//       shows (v), shows topmost (t) or hides (h) stand-ins for the shell's
//       progress windows, of the class OperationStatusWindow unless another
//       one is named.
// Exit code 0 when everything went as asked.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_windows.h"
#include "win32_raii.h"

namespace {

const CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};

raii::unique_handle OpenNamedEvent(const std::wstring& name) {
  return raii::unique_handle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()));
}

int Hold(const std::wstring& path, const std::wstring& ready, const std::wstring& release) {
  raii::unique_file file(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  auto readyEvent = OpenNamedEvent(ready);
  auto releaseEvent = OpenNamedEvent(release);
  if (!file || !readyEvent || !releaseEvent) return 2;
  SetEvent(readyEvent.get());
  return WaitForSingleObject(releaseEvent.get(), 120000) == WAIT_OBJECT_0 ? 0 : 3;
}

int Ask(const std::wstring& dll, int count, const std::wstring& tag, const std::wstring& start) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int failures = 0;
  {
    raii::unique_library module(LoadLibraryW(dll.c_str()));
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = module ? reinterpret_cast<GetClassObject>(GetProcAddress(module.get(), "DllGetClassObject")) : nullptr;
    raii::com_ptr<IClassFactory> factory;
    auto startEvent = OpenNamedEvent(start);
    if (!get || FAILED(get(kClsidHandler, IID_IClassFactory, factory.put_void())) || !startEvent) return 2;
    WaitForSingleObject(startEvent.get(), 60000);
    for (int i = 0; i < count; ++i) {
      raii::com_ptr<ICopyHookW> hook;
      if (FAILED(factory->CreateInstance(nullptr, IID_ICopyHookW, hook.put_void()))) {
        ++failures;
        continue;
      }
      wchar_t source[64];
      swprintf(source, 64, L"C:\\src\\%ls-%04d", tag.c_str(), i);
      if (hook->CopyCallback(nullptr, FO_MOVE, 576, source, FILE_ATTRIBUTE_DIRECTORY, L"D:\\dst",
                             FILE_ATTRIBUTE_DIRECTORY) != IDYES) {
        ++failures;
      }
    }
  }
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}

int Windows(const std::wstring& ready, const std::wstring& quit, const std::vector<std::wstring>& args) {
  std::vector<ts::FakeWindowLayout> layouts;
  for (const auto& a : args) {
    const auto bar1 = a.find(L'|');
    const auto bar2 = bar1 == std::wstring::npos ? std::wstring::npos : a.find(L'|', bar1 + 1);
    if (bar2 == std::wstring::npos) return 2;
    ts::FakeWindowLayout layout;
    const std::wstring how = a.substr(0, bar1);
    layout.visible = how != L"h";
    layout.topmost = how == L"t";
    layout.title = a.substr(bar1 + 1, bar2 - bar1 - 1);
    const auto bar3 = a.find(L'|', bar2 + 1);
    layout.childText = a.substr(bar2 + 1, bar3 == std::wstring::npos ? std::wstring::npos : bar3 - bar2 - 1);
    if (bar3 != std::wstring::npos) layout.className = a.substr(bar3 + 1);
    layouts.push_back(layout);
  }
  auto windows = ts::CreateFakeWindows(layouts);
  auto readyEvent = OpenNamedEvent(ready);
  auto quitEvent = OpenNamedEvent(quit);
  if (!readyEvent || !quitEvent) return 2;
  for (const auto& w : windows) {
    if (!w) return 2;
  }
  SetEvent(readyEvent.get());
  ts::ServeWindowsUntil(quitEvent.get());
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* raw = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(raw, raw + argc);
  LocalFree(raw);
  if (argc == 5 && args[1] == L"hold") return Hold(args[2], args[3], args[4]);
  if (argc == 6 && args[1] == L"ask") return Ask(args[2], _wtoi(args[3].c_str()), args[4], args[5]);
  if (argc >= 4 && args[1] == L"windows") {
    return Windows(args[2], args[3], std::vector<std::wstring>(args.begin() + 4, args.end()));
  }
  fprintf(stderr, "usage: hold | ask | windows (see the source)\n");
  return 2;
}
