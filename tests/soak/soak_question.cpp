/*
 * Builds numbered source paths and times each copy question put to a copy hook, keeping the
 * longest time and the number of answers other than IDYES.
 */
#include "soak_question.h"

#include <cwchar>

namespace soak {

std::wstring SourcePath(const std::wstring& tag, int number) {
  // The header's example path takes 16 characters and a terminator, well within 32.
  wchar_t path[32];
  swprintf(path, 32, L"C:\\soak\\%ls-%05d", tag.c_str(), number);
  return path;
}

Run AskCopies(ICopyHookW* dispatcher, const std::wstring& tag, int count) {
  Run run;
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < count; ++i) {
    const std::wstring source = SourcePath(tag, i);
    QueryPerformanceCounter(&before);
    const UINT answer = dispatcher->CopyCallback(nullptr, kCopy, kFlags, source.c_str(), FILE_ATTRIBUTE_DIRECTORY,
                                                 kDestination, FILE_ATTRIBUTE_DIRECTORY);
    QueryPerformanceCounter(&after);
    // With 10,000,000 ticks per second, 25,000 ticks make 2.5 ms.
    const double ms = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / frequency.QuadPart;
    if (ms > run.longestMs) run.longestMs = ms;
    if (answer != IDYES) ++run.wrongAnswers;
  }
  return run;
}

}  // namespace soak
