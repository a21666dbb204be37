// The second process of the tests that need one (started through
// helper_client.h), one program with the modes of each:
// for the log, progress-window and dialog tests,
//   hold <file> <ready-event> <release-event>
//       opens the file sharing nothing, signals, and keeps it until released;
//   ask <Ambrix.dll> <count> <tag> <start-event>
//       asks <count> moves from C:\src\<tag>-NNNN through the component's class
//       object, as the dispatcher would, once the start event is set;
//   windows <ready-event> <quit-event> <v|t|h>|<title>|<child text>[|<class>]...
//       shows (v), shows topmost (t) or hides (h) stand-ins for the shell's
//       progress windows, of the class OperationStatusWindow unless another
//       one is named;
//   station <Ambrix.dll> <source>
//       moves to a window station of its own (not interactive, as a service's)
//       and asks a move from <source> to D:\dst there, on a thread of a
//       desktop of that station; the exit code is the answer;
//   broadcast <thread-id>
//       sends WM_NULL to all top-level windows (5 s allowed to each), then to
//       each top-level window of that thread of another process on its own;
//       the exit code is the number of them that let the time run out.
// for the soak tests,
//   ask-dispatcher <count> <tag> <start-event> <result-file>
//       makes a dispatcher as the shell does (CoCreateInstance of the
//       registered class, in a single-threaded apartment of its own), and
//       once the start event is set asks it <count> copies from
//       C:\soak\<tag>-NNNNN through the wide entry. Writes "<wrong answers>
//       <longest question in ms>" to the result file; exit code 0 when every
//       answer was IDYES, 1 when one was not, 2 when the dispatcher could not
//       be made;
//   hold-for <file> <ms> <held-event>
//       opens the file sharing nothing (retrying while a writer has it open),
//       signals, keeps it <ms> milliseconds and closes it. Exit code 0, or 2
//       when the file could not be had.
// Exit code 0 (unless said otherwise) when everything went as asked.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fake_windows.h"
#include "soak_question.h"
#include "win32_raii.h"

namespace {

const CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};

raii::unique_handle OpenNamedEvent(const std::wstring& name) {
  return raii::unique_handle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()));
}

int Hold(const std::wstring& path, const std::wstring& ready, const std::wstring& release) {
  raii::unique_file file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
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

// One question through the component's class object on the calling thread,
// as the dispatcher asks it; 0 when it could not be asked.
UINT AskOnce(const std::wstring& dll, UINT func, UINT flags, const wchar_t* source, const wchar_t* destination) {
  HMODULE module = LoadLibraryW(dll.c_str());  // kept until the process ends
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto get = module ? reinterpret_cast<GetClassObject>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  raii::com_ptr<IClassFactory> factory;
  raii::com_ptr<ICopyHookW> hook;
  if (!get || FAILED(get(kClsidHandler, IID_IClassFactory, factory.put_void())) ||
      FAILED(factory->CreateInstance(nullptr, IID_ICopyHookW, hook.put_void()))) {
    return 0;
  }
  return hook->CopyCallback(nullptr, func, flags, source, FILE_ATTRIBUTE_DIRECTORY, destination,
                            FILE_ATTRIBUTE_DIRECTORY);
}

int AskOnStationOfItsOwn(const std::wstring& dll, const std::wstring& source) {
  const std::wstring name = L"AmbrixTestStation" + std::to_wstring(GetCurrentProcessId());
  HWINSTA station = CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
  if (!station || !SetProcessWindowStation(station)) return 2;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, &needed) ||
      (flags.dwFlags & WSF_VISIBLE)) {
    fprintf(stderr, "the new window station is interactive (flags %#lx)\n", flags.dwFlags);
    return 3;
  }
  HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (!desktop) return 2;
  struct Question {
    HDESK desktop;
    const std::wstring* dll;
    const std::wstring* source;
    UINT answer = 0;
    static DWORD WINAPI Run(LPVOID p) {
      auto* q = static_cast<Question*>(p);
      // A thread without windows yet, as a service's worker.
      if (!SetThreadDesktop(q->desktop)) return 1;
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      q->answer = AskOnce(*q->dll, FO_MOVE, 576, q->source->c_str(), L"D:\\dst");
      return 0;
    }
  } question{desktop, &dll, &source};
  raii::unique_handle thread(CreateThread(nullptr, 0, Question::Run, &question, 0, nullptr));
  if (!thread) return 2;
  WaitForSingleObject(thread.get(), INFINITE);  // the test's own watchdog ends a thread that never answers
  return static_cast<int>(question.answer);
}

int Broadcast(DWORD threadId) {
  constexpr UINT kAllowedMs = 5000;
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_NORMAL, kAllowedMs, &result)) {
    fprintf(stderr, "the broadcast timed out (error %lu)\n", GetLastError());
    return 100;
  }
  // Wine answers a broadcast as delivered even when a window let the time
  // run out: each window of the thread is asked on its own too.
  struct Walk {
    DWORD threadId;
    int unanswered = 0;
    static BOOL CALLBACK Visit(HWND window, LPARAM p) {
      auto* walk = reinterpret_cast<Walk*>(p);
      if (GetWindowThreadProcessId(window, nullptr) != walk->threadId) return TRUE;
      DWORD_PTR ignored = 0;
      if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAllowedMs, &ignored)) {
        ++walk->unanswered;
        wchar_t cls[64] = {};
        GetClassNameW(window, cls, 64);
        fprintf(stderr, "unanswered: a window of class \"%ls\"\n", cls);
      }
      return TRUE;
    }
  } walk{threadId};
  EnumWindows(Walk::Visit, reinterpret_cast<LPARAM>(&walk));
  return walk.unanswered;
}

int AskDispatcher(int count, const std::wstring& tag, const std::wstring& start, const std::wstring& resultFile) {
  auto startEvent = OpenNamedEvent(start);
  if (!startEvent) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int result = 0;
  {
    raii::com_ptr<ICopyHookW> dispatcher;
    if (FAILED(CoCreateInstance(soak::kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW,
                                dispatcher.put_void()))) {
      result = 2;
    } else {
      WaitForSingleObject(startEvent.get(), 60000);
      const soak::Run run = soak::AskCopies(dispatcher.get(), tag, count);
      if (FILE* out = _wfopen(resultFile.c_str(), L"w")) {
        fprintf(out, "%d %.1f\n", run.wrongAnswers, run.longestMs);
        fclose(out);
      }
      result = run.wrongAnswers == 0 ? 0 : 1;
    }
  }
  CoUninitialize();
  return result;
}

int HoldFor(const std::wstring& path, int ms, const std::wstring& held) {
  auto heldEvent = OpenNamedEvent(held);
  if (!heldEvent) return 2;
  raii::unique_file file;
  for (DWORD start = GetTickCount(); !file && GetTickCount() - start < 30000;) {
    file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!file) Sleep(1);
  }
  if (!file) return 2;
  SetEvent(heldEvent.get());
  Sleep(static_cast<DWORD>(ms));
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
  if (argc == 4 && args[1] == L"station") return AskOnStationOfItsOwn(args[2], args[3]);
  if (argc == 3 && args[1] == L"broadcast")
    return Broadcast(static_cast<DWORD>(wcstoul(args[2].c_str(), nullptr, 10)));
  if (argc == 6 && args[1] == L"ask-dispatcher")
    return AskDispatcher(_wtoi(args[2].c_str()), args[3], args[4], args[5]);
  if (argc == 5 && args[1] == L"hold-for") return HoldFor(args[2], _wtoi(args[3].c_str()), args[4]);
  if (argc >= 4 && args[1] == L"windows") {
    return Windows(args[2], args[3], std::vector<std::wstring>(args.begin() + 4, args.end()));
  }
  fprintf(stderr, "usage: hold | ask | windows | station | broadcast | ask-dispatcher | hold-for (see the source)\n");
  return 2;
}
