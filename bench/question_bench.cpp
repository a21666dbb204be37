// What one shell question costs the caller: a question the interceptor lets
// through at once (the common case in Explorer), the start-up of a thread's
// state, and the cost of the COM creation around each question; then the
// same with a protect= list of 20 folders, for a guarded move outside them
// (which goes ahead unasked), with and without a share among the folders.
//   wine question_bench.exe [questions]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_clock.h"
#include "test_support.h"

namespace {

// 20 folders: local trees, a few with wildcards, one from the environment;
// with `share`, the last is a share's tree, which makes every drive path's
// share be looked up.
std::string ProtectList(bool share) {
  std::string list = "protect=%USERPROFILE%\\Documents;E:\\Photos\\*;F:\\Backup\\20??";
  for (int i = 1; i <= 16; ++i) list += ";D:\\Projects\\Team" + std::to_string(i) + "\\Shared";
  list += share ? ";\\\\server\\share\\Finance" : ";G:\\Finance";
  return "intercept=1\r\n" + list + "\r\n";
}

// A question on a held Handler, in seconds; `func` 1 is a move, 2 a copy.
double PerCall(ts::InterceptorCopy& copy, int questions, UINT func) {
  auto hook = copy.CreateW();
  const double start = Now();
  for (int i = 0; i < questions; ++i) {
    hook->CopyCallback(nullptr, func, 96, L"C:\\source", FILE_ATTRIBUTE_DIRECTORY, L"D:\\destination",
                       FILE_ATTRIBUTE_DIRECTORY);
  }
  return (Now() - start) / questions;
}

double PerStartup(ts::InterceptorCopy& copy, UINT func) {
  const int threads = 50;
  const double start = Now();
  for (int i = 0; i < threads; ++i) ts::RunOnNewThread([&] { copy.AskW(func, 96, L"C:\\s", L"D:\\d"); });
  return (Now() - start) / threads;
}

}  // namespace

int main(int argc, char** argv) {
  const int questions = argc > 1 ? atoi(argv[1]) : 2000;
  ts::InterceptorCopy copy("intercept=1\r\n");  // copies pass, nothing is logged
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  double start = Now();
  for (int i = 0; i < questions; ++i) copy.AskW(2, 96, L"C:\\source", L"D:\\destination");
  const double perQuestion = (Now() - start) / questions;
  const double perCall = PerCall(copy, questions, 2);
  const double perStartup = PerStartup(copy, 2);

  ts::InterceptorCopy listed(ProtectList(false).c_str());
  const double perListedCall = PerCall(listed, questions, 1);
  const double perListedStartup = PerStartup(listed, 1);
  ts::InterceptorCopy shared(ProtectList(true).c_str());
  const double perSharedCall = PerCall(shared, questions, 1);

  printf("questions: %d\n", questions);
  printf("create Handler + question + release: %8.1f us\n", perQuestion * 1e6);
  printf("question on a held Handler:          %8.1f us\n", perCall * 1e6);
  printf("new thread + start-up + question:    %8.1f us\n", perStartup * 1e6);
  printf("with 20 protected folders, a guarded move outside them:\n");
  printf("  question on a held Handler:        %8.1f us  (%.2f x the unseen question)\n", perListedCall * 1e6,
         perListedCall / perCall);
  printf("  new thread + start-up + question:  %8.1f us  (%.2f x without the list)\n", perListedStartup * 1e6,
         perListedStartup / perStartup);
  printf("  with a share among them:           %8.1f us  (%.2f x the unseen question: each drive's share\n"
         "                                                 is looked up, as for a log line)\n",
         perSharedCall * 1e6, perSharedCall / perCall);
  CoUninitialize();
  return 0;
}
