// The second and third process of the soak tests:
//   ask <count> <tag> <start-event> <result-file>
//       makes a dispatcher as the shell does (CoCreateInstance of the
//       registered class, in a single-threaded apartment of its own), and
//       once the start event is set asks it <count> copies from
//       C:\soak\<tag>-NNNNN through the wide entry. Writes "<wrong answers>
//       <longest question in ms>" to the result file; exit code 0 when every
//       answer was IDYES, 1 when one was not, 2 when the dispatcher could not
//       be made.
//   hold <file> <ms> <held-event>
//       opens the file sharing nothing (retrying while a writer has it open),
//       signals, keeps it <ms> milliseconds and closes it. Exit code 0, or 2
//       when the file could not be had.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "soak_question.h"
#include "win32_raii.h"

namespace {

raii::unique_handle OpenNamedEvent(const std::wstring& name) {
  return raii::unique_handle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()));
}

int Ask(int count, const std::wstring& tag, const std::wstring& start, const std::wstring& resultFile) {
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

int Hold(const std::wstring& path, int ms, const std::wstring& held) {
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
  if (argc == 6 && args[1] == L"ask") return Ask(_wtoi(args[2].c_str()), args[3], args[4], args[5]);
  if (argc == 5 && args[1] == L"hold") return Hold(args[2], _wtoi(args[3].c_str()), args[4]);
  fprintf(stderr, "usage: ask | hold (see the source)\n");
  return 2;
}
