// What a large settings file costs the start-up of a thread's state: for
// files of several kinds (10 MB each by default), the time start-up takes to
// read it as ambrix.ini, as a ratio to the time of just reading its bytes with
// ReadFile, and the start-up's own cost with an empty settings file.
//   wine config_bench.exe [megabytes]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "core/config.h"
#include "core/seams.h"
#include "core/state.h"
#include "test_support.h"

namespace {

// `head`, then `unit` repeated up to `size` bytes, then `tail`.
std::string Filled(const std::string& head, const std::string& unit, std::size_t size, const std::string& tail = "") {
  std::string s = head;
  s.reserve(size + tail.size());
  while (s.size() + unit.size() <= size) s += unit;
  return s + tail;
}

double ReadBytes(const std::wstring& path) {
  const double start = Now();
  raii::unique_file file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  std::vector<char> chunk(64 * 1024);
  DWORD got = 0;
  while (ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) && got != 0) {
  }
  return Now() - start;
}

double StartUp() {
  double took = 0;
  ts::RunOnNewThread([&] {
    const double start = Now();
    ambrix::AcquireState();
    took = Now() - start;
    ambrix::ReleaseThreadState();
  });
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = (argc > 1 ? atoi(argv[1]) : 10) * std::size_t{1024 * 1024};
  ambrix::InitializeModule(GetModuleHandleW(nullptr));
  ts::TempDir dir;
  CreateDirectoryW((dir / L"Translations").c_str(), nullptr);
  ts::WriteFileBytes(dir / L"Translations\\English.txt", "tr-title=Bench\r\n");
  ambrix::SetSeamForTests(&ambrix::Seams::appFolder, dir.path());
  const std::wstring ini = dir / L"ambrix.ini";

  ts::WriteFileBytes(ini, "");
  StartUp();  // the first start-up loads what the later ones find loaded
  const double empty = StartUp();

  const struct {
    const char* name;
    std::string bytes;
  } kinds[] = {
      {"CRs", Filled("", "\r", size)},
      {"LFs (one line)", Filled("", "\n", size)},
      {"CR LFs", Filled("", "\r\n", size)},
      {"a=b lines", Filled("", "a=b\r\n", size)},
      {"comment lines", Filled("", "; a comment line\r\n", size)},
      {"lines that begin with =", Filled("", "=x\r\n", size)},
      {"debug = on lines", Filled("", " DeBug = ON \r\n", size)},
      {"fpx=1.5 lines", Filled("", "fpx=1.5\r\n", size)},
      {"bytes 0x80-0xFF", Filled("", std::string("\x80\xA9\xE9\xFF=\xC4\xD6\r\n"), size)},
      {"one line without =", Filled("", "x", size)},
      {"intercept= + one long value", Filled("intercept=", "1", size)},
      {"maxlogfilesize= + digits", Filled("maxlogfilesize=", "9", size)},
      {"fpx= + blanks", Filled("fpx=", " ", size)},
      {"fpx= + blanks and tabs, then 5", Filled("fpx=", " \t", size, "5")},
      {"fpx=1 2 3 ... (digits and blanks)", Filled("fpx=", "1 ", size)},
      {"fpx=0. + zeros + 1", Filled("fpx=0.", "0", size, "1")},
      {"fpx=0.5 + zeros (a tie)", Filled("fpx=0.5", "0", size)},
      {"fpx=1e + exponent digits", Filled("fpx=1e", "9", size)},
      {"fpx=1e- + exponent digits", Filled("fpx=1e-", "9", size)},
      {"fpx=&H + hex digits", Filled("fpx=&H", "0", size, "F")},
      {"key of blanks then =", Filled("", " ", size, "=1")},
  };
  printf("settings file size: %zu bytes\n", size);
  printf("start-up with an empty settings file: %8.1f ms\n", empty * 1e3);
  printf("%-36s %10s %10s %8s\n", "kind", "read ms", "start ms", "ratio");
  for (const auto& k : kinds) {
    ts::WriteFileBytes(ini, k.bytes);
    const double read = ReadBytes(ini);
    const double start = StartUp();
    printf("%-36s %10.1f %10.1f %8.1f\n", k.name, read * 1e3, start * 1e3, start / read);
  }
  return 0;
}
