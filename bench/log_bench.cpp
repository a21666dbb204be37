// What the activity log and the progress-window check cost the caller per
// question: one line appended (with and without a rotation), a whole
// operation line with its two network lookups (mpr.dll loaded by the host, as
// in Explorer, or loaded for each lookup), the same operation reported as an
// event instead (eventlog, as a ratio to the text line; Wine's event log
// keeps nothing, so this is the component's own part of the cost), and one
// walk over the top-level windows of the desktop.
//   wine log_bench.exe [lines]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/progress.h"
#include "bench_clock.h"
#include "test_support.h"

namespace {

template <typename Fn>
double PerCall(int count, Fn fn) {
  const double start = Now();
  for (int i = 0; i < count; ++i) fn();
  return (Now() - start) / count * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? atoi(argv[1]) : 1000;
  ts::TempDir dir;
  ambrix::InterceptorState state;
  state.AppFolder = dir.path() + L"\\";
  state.settings.logfile = L"activity";
  state.ActionLabel = L"Copy";
  state.request.SourcePath = L"C:\\source";
  state.request.DestinationPath = L"D:\\destination";

  const double append =
      PerCall(lines, [&] { ambrix::WriteLogLine(state, L"a line of about sixty characters, as an operation is"); });
  state.settings.maxlogfilesize = 0;
  const double rotate = PerCall(lines, [&] { ambrix::WriteLogLine(state, L"a line that is renamed away at once"); });
  state.settings.maxlogfilesize = 100 * 1024 * 1024;
  const double unloaded = PerCall(lines / 4, [&] { ambrix::LogOperation(state); });
  raii::unique_library mpr(LoadLibraryW(L"mpr.dll"));
  const double loaded = PerCall(lines, [&] { ambrix::LogOperation(state); });
  state.settings.logfile.clear();
  state.settings.eventlog = true;
  const double event = PerCall(lines, [&] { ambrix::LogOperation(state); });

  int windows = 0;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++windows;
  const double walk = PerCall(lines, [] { ambrix::FindChildWindowContaining(nullptr, L"no title has this", L"*"); });
  const double find = PerCall(lines, [] { FindWindowA(nullptr, "no title has this"); });

  printf("lines: %d\n", lines);
  printf("WriteLogLine, append only:                 %8.1f us\n", append);
  printf("WriteLogLine, rotated after every line:    %8.1f us\n", rotate);
  printf("LogOperation, mpr.dll loaded per lookup:   %8.1f us\n", unloaded);
  printf("LogOperation, mpr.dll held by the host:    %8.1f us\n", loaded);
  printf("LogOperation, as an event only:            %8.1f us  (%.2fx the text line)\n", event, event / loaded);
  printf("title-part walk over %3d top-level windows: %7.1f us\n", windows, walk);
  printf("FindWindowA of an exact title:             %8.1f us\n", find);
  return 0;
}
