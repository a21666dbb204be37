// What a shell question costs the caller on the whole road: the dispatcher
// reads its handler list, makes the listed handler through COM, asks it and
// releases it. Each figure is a ratio taken in one run against a floor that
// takes the same road (same thread, batches taken in turn, a dispatcher built
// from a one-entry handler list), so that a busy machine moves both alike:
//   1. a question the interceptor lets through, logging off, against a
//      handler that only answers IDYES;
//   2. the same with logging on, against a handler that appends a line of the
//      same length with CreateFile, WriteFile and CloseHandle (mpr.dll held
//      by the process, as Explorer holds it);
//   3. the first question on a new thread (start-up: both files read, the
//      hidden dialog made) against a later one on that thread;
//   4. what the process holds after 10,000 questions on one thread, 500 of
//      them shown and answered with OK, against what it held after 20.
// The classes are registered in HKEY_CLASSES_ROOT of the prefix for the run
// (InprocServer32 and the handler list); what was there is put back at the end.
//   wine dispatch_bench.exe [rounds [figures]]   (figures: the digits of those wanted, default 1234)
//   wine dispatch_bench.exe --count ambrix|nothing|append N   (N questions, nothing printed;
//       run under WINEDEBUG=+server twice to count the server calls per question)
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "handler/bench_handler.h"
#include "resource_counts.h"
#include "test_support.h"

namespace {

constexpr CLSID kClsidDispatcher = {0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
constexpr char kNameAmbrix[] = "{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";
constexpr wchar_t kHandlerList[] = L"Switchyard.Factory\\SwitchyardHandlers";
constexpr wchar_t kBackupRoot[] = L"Software\\AmbrixBench";
constexpr UINT kMove = 1, kCopy = 2;
constexpr UINT kFlags = 576;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR: a drag in Explorer
constexpr int kIdCmdOk = 103;

std::wstring Widen(const char* s) { return std::wstring(s, s + strlen(s)); }

// A key of HKEY_CLASSES_ROOT as it was before the run, copied under
// HKEY_CURRENT_USER\Software\AmbrixBench and put back by Restore.
class SavedKey {
public:
  explicit SavedKey(std::wstring path) : path_(std::move(path)) {
    backup_ = std::wstring(kBackupRoot) + L"\\" + std::to_wstring(count_++);
    HKEY key = nullptr;
    existed_ = RegOpenKeyExW(HKEY_CLASSES_ROOT, path_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (!existed_) return;
    HKEY copy = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, backup_.c_str());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, backup_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy, nullptr) ==
        ERROR_SUCCESS) {
      RegCopyTreeW(key, nullptr, copy);
      RegCloseKey(copy);
    }
    RegCloseKey(key);
  }
  void Restore() const {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path_.c_str());
    RegDeleteKeyW(HKEY_CLASSES_ROOT, path_.c_str());
    if (!existed_) return;
    HKEY from = nullptr, to = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, backup_.c_str(), 0, KEY_READ, &from) == ERROR_SUCCESS &&
        RegCreateKeyExW(HKEY_CLASSES_ROOT, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) ==
            ERROR_SUCCESS) {
      RegCopyTreeW(from, nullptr, to);
    }
    if (from) RegCloseKey(from);
    if (to) RegCloseKey(to);
  }

private:
  static inline int count_ = 0;
  std::wstring path_;
  std::wstring backup_;
  bool existed_ = false;
};

void SetString(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    fprintf(stderr, "cannot write HKCR\\%ls\n", path.c_str());
    exit(2);
  }
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void RegisterClass(const char* clsid, const std::wstring& dll) {
  const std::wstring key = L"CLSID\\" + Widen(clsid) + L"\\InprocServer32";
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + Widen(clsid)).c_str());
  SetString(key, nullptr, dll);
  SetString(key, L"ThreadingModel", L"Both");  // as the interceptor registers itself
}

// The classes and the handler list for the run, and back afterwards.
class Registration {
public:
  Registration(const std::wstring& ambrixDll, const std::wstring& benchDll)
      : saved_{SavedKey(L"CLSID\\" + Widen(kNameAmbrix)), SavedKey(L"CLSID\\" + Widen(bench::kNameNothing)),
               SavedKey(L"CLSID\\" + Widen(bench::kNameAppend)), SavedKey(L"Switchyard.Factory")} {
    RegisterClass(kNameAmbrix, ambrixDll);
    RegisterClass(bench::kNameNothing, benchDll);
    RegisterClass(bench::kNameAppend, benchDll);
  }
  ~Registration() {
    for (const SavedKey& k : saved_) k.Restore();
    RegDeleteTreeW(HKEY_CURRENT_USER, kBackupRoot);
    RegDeleteKeyW(HKEY_CURRENT_USER, kBackupRoot);
  }

private:
  std::vector<SavedKey> saved_;
};

// The dispatcher's class object, from the built Switchyard.dll.
IClassFactory* g_dispatcherClass = nullptr;

// A dispatcher built while the handler list names this one class: it reads
// the list now and asks that handler for every question.
raii::com_ptr<ICopyHookW> DispatcherFor(const char* clsid) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kHandlerList);
  SetString(std::wstring(kHandlerList) + L"\\" + Widen(clsid), nullptr, L"");
  raii::com_ptr<ICopyHookW> hook;
  if (FAILED(g_dispatcherClass->CreateInstance(nullptr, IID_ICopyHookW, hook.put_void())) || !hook) {
    fprintf(stderr, "no dispatcher\n");
    exit(2);
  }
  return hook;
}

UINT Ask(ICopyHookW* hook, UINT func = kCopy) {
  return hook->CopyCallback(nullptr, func, kFlags, L"C:\\Users\\Ann\\Documents\\Reports", FILE_ATTRIBUTE_DIRECTORY,
                            L"D:\\Archive\\2026", FILE_ATTRIBUTE_DIRECTORY);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double TimeBatch(ICopyHookW* hook, int questions) {
  const double start = Now();
  for (int i = 0; i < questions; ++i) Ask(hook);
  return (Now() - start) / questions;
}

struct Figure {
  double ours = 0, floor = 0, ratio = 0;  // seconds per question; median of the rounds' ratios
};

// Batches of each in turn, the order swapped every round.
Figure Compare(ICopyHookW* ours, ICopyHookW* floor, int rounds, int batch) {
  for (int i = 0; i < batch; ++i) {
    Ask(ours);
    Ask(floor);
  }
  std::vector<double> a, b, r;
  for (int round = 0; round < rounds; ++round) {
    double x, y;
    if (round % 2 == 0) {
      x = TimeBatch(ours, batch);
      y = TimeBatch(floor, batch);
    } else {
      y = TimeBatch(floor, batch);
      x = TimeBatch(ours, batch);
    }
    a.push_back(x);
    b.push_back(y);
    r.push_back(x / y);
  }
  return Figure{Median(a), Median(b), Median(r)};
}

// The bench's copy of the interceptor, whose ambrix.ini each figure writes.
ts::InterceptorCopy* g_ambrix = nullptr;
bench::SetLineFn g_setLine = nullptr;

void WriteSettings(const std::string& ini) { ts::WriteFileBytes(g_ambrix->folder() + L"\\ambrix.ini", ini); }

std::string LogSettings(const wchar_t* name, const char* more = "") {
  return "intercept=1\r\nlogfile=" + ts::Narrow(g_ambrix->folder() + L"\\" + name) + "\r\n" + more;
}

// The last line of a file, with its line end.
std::string LastLine(const std::wstring& path) {
  const std::string bytes = ts::ReadFileBytes(path);
  if (bytes.size() < 2) return std::string();
  const size_t start = bytes.rfind('\n', bytes.size() - 2);
  return bytes.substr(start == std::string::npos ? 0 : start + 1);
}

Figure QuietQuestion(int rounds, int batch) {
  WriteSettings("intercept=1\r\nlogfile=\r\n");
  Figure f;
  ts::RunOnNewThread([&] {
    auto ours = DispatcherFor(kNameAmbrix);
    auto floor = DispatcherFor(bench::kNameNothing);
    f = Compare(ours.get(), floor.get(), rounds, batch);
  });
  return f;
}

Figure LoggedQuestion(int rounds, int batch) {
  WriteSettings(LogSettings(L"activity"));
  Figure f;
  ts::RunOnNewThread([&] {
    auto ours = DispatcherFor(kNameAmbrix);
    Ask(ours.get());
    // The floor's line as long as the interceptor's.
    const std::string line = LastLine(g_ambrix->folder() + L"\\activity.txt");
    const std::string same = std::string(line.size() > 2 ? line.size() - 2 : 0, 'x') + "\r\n";
    const std::wstring floorLog = g_ambrix->folder() + L"\\floor.txt";
    g_setLine(floorLog.c_str(), same.data(), static_cast<DWORD>(same.size()));
    auto floor = DispatcherFor(bench::kNameAppend);
    f = Compare(ours.get(), floor.get(), rounds, batch);
  });
  return f;
}

// hostWindow: the thread has a hidden window of its own before it asks, as
// Explorer's threads have; under Wine a thread's first window opens the
// thread's own connection to the X server.
Figure FirstQuestion(int threads, bool hostWindow) {
  WriteSettings("intercept=1\r\nlogfile=\r\n");
  std::vector<double> first, later, ratio;
  for (int t = 0; t < threads; ++t) {
    ts::RunOnNewThread([&] {
      HWND host = hostWindow
                      ? CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
      auto ours = DispatcherFor(kNameAmbrix);
      double start = Now();
      Ask(ours.get());
      const double one = Now() - start;
      std::vector<double> rest;
      for (int i = 0; i < 20; ++i) {
        start = Now();
        Ask(ours.get());
        rest.push_back(Now() - start);
      }
      const double typical = Median(rest);
      first.push_back(one);
      later.push_back(typical);
      ratio.push_back(one / typical);
      if (host) DestroyWindow(host);
    });
  }
  return Figure{Median(first), Median(later), Median(ratio)};
}

// ---- what the process holds ----

struct Holdings {
  ts::Counts counts;
  SIZE_T privateBytes;
};

// Committed private memory: what the process reports, or (Wine reports 0)
// the committed private regions of its address space added up.
SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory) &&
      memory.PrivateUsage) {
    return memory.PrivateUsage;
  }
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const BYTE* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return total;
}

Holdings HoldingsNow() { return Holdings{ts::CountNow(), PrivateBytes()}; }

bool g_clicked = false;

// The user in front of the dialog: once the thread's dialog is up, a click on
// OK, posted to the button, which its modal loop takes like any other input.
void CALLBACK ClickOk(HWND, UINT, UINT_PTR, DWORD) {
  if (g_clicked) return;
  struct Finder {
    static BOOL CALLBACK Visit(HWND w, LPARAM out) {
      wchar_t name[32] = {};
      GetClassNameW(w, name, 32);
      if (lstrcmpW(name, L"AmbrixFrmCH") != 0 || !IsWindowVisible(w)) return TRUE;
      *reinterpret_cast<HWND*>(out) = w;
      return FALSE;
    }
  };
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), Finder::Visit, reinterpret_cast<LPARAM>(&dialog));
  HWND ok = dialog ? GetDlgItem(dialog, kIdCmdOk) : nullptr;
  if (!ok || !IsWindowVisible(ok)) return;
  PostMessageW(ok, BM_CLICK, 0, 0);
  g_clicked = true;
}

struct Soak {
  Holdings early, late;
  int shown = 0, answeredYes = 0;
};

Soak ManyQuestions(int questions, int showEvery) {
  WriteSettings(LogSettings(L"soak"));
  Soak s;
  ts::RunOnNewThread([&] {
    auto ours = DispatcherFor(kNameAmbrix);
    for (int i = 1; i <= questions; ++i) {
      if (i % showEvery == 0) {
        g_clicked = false;
        const UINT_PTR timer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ClickOk);
        s.answeredYes += Ask(ours.get(), kMove) == IDYES;
        KillTimer(nullptr, timer);
        ++s.shown;
      } else {
        Ask(ours.get());
      }
      if (i == 20) s.early = HoldingsNow();
    }
    s.late = HoldingsNow();
  });
  return s;
}

// ---- the table ----

void PrintRatio(const char* figure, const Figure& f, const char* goal) {
  printf("| %-46s | %9.1f us | %9.1f us | %6.2fx | %-6s |\n", figure, f.ours * 1e6, f.floor * 1e6, f.ratio, goal);
}

void PrintHolding(const char* what, long long early, long long late) {
  printf("| %-46s | %12lld | %12lld | %+7lld | %-6s |\n", what, late, early, late - early, "+0");
}

int Count(const char* which, int questions) {
  if (!strcmp(which, "append")) {
    const std::wstring floorLog = g_ambrix->folder() + L"\\floor.txt";
    const std::string line(100, 'x');
    g_setLine(floorLog.c_str(), line.data(), static_cast<DWORD>(line.size()));
  }
  const char* clsid = !strcmp(which, "nothing")  ? bench::kNameNothing
                      : !strcmp(which, "append") ? bench::kNameAppend
                                                 : kNameAmbrix;
  ts::RunOnNewThread([&] {
    // A window of the thread's own, as Explorer's threads have.
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto hook = DispatcherFor(clsid);
    OutputDebugStringA("bench: start-up begins\n");
    for (int i = 0; i < 5; ++i) Ask(hook.get());  // start-up and first lines out of the count
    OutputDebugStringA("bench: counted questions begin\n");
    for (int i = 0; i < questions; ++i) Ask(hook.get());
    OutputDebugStringA("bench: counted questions end\n");
    DestroyWindow(host);
  });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Explorer always has the network provider library loaded.
  raii::unique_library mpr(LoadLibraryW(L"mpr.dll"));
  raii::unique_library benchHandler(LoadLibraryW(BENCH_HANDLER_PATH));
  raii::unique_library dispatcher(LoadLibraryW(SWITCHYARD_DLL_PATH));
  if (!benchHandler || !dispatcher) {
    fprintf(stderr, "bench_handler.dll or Switchyard.dll not built?\n");
    return 2;
  }
  g_setLine = reinterpret_cast<bench::SetLineFn>(GetProcAddress(benchHandler.get(), "BenchHandlerSetLine"));
  using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  const auto getClassObject =
      reinterpret_cast<GetClassObjectFn>(GetProcAddress(dispatcher.get(), "DllGetClassObject"));
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (!getClassObject ||
      FAILED(getClassObject(kClsidDispatcher, IID_IClassFactory, reinterpret_cast<void**>(&g_dispatcherClass)))) {
    fprintf(stderr, "no dispatcher class object\n");
    return 2;
  }
  int status = 0;
  {
    ts::InterceptorCopy ambrix("intercept=1\r\n");
    g_ambrix = &ambrix;
    Registration registration(ambrix.dllPath(), BENCH_HANDLER_PATH);
    if (argc > 3 && !strcmp(argv[1], "--count")) {
      WriteSettings(!strcmp(argv[2], "ambrix-log") ? LogSettings(L"activity") : "intercept=1\r\nlogfile=\r\n");
      status = Count(argv[2], atoi(argv[3]));
    } else {
      const int rounds = argc > 1 ? atoi(argv[1]) : 40;
      const std::string only = argc > 2 ? argv[2] : "1234";  // which figures
      const auto wanted = [&](char figure) { return only.find(figure) != std::string::npos; };
      const int batch = 50;
      const Figure quiet = wanted('1') ? QuietQuestion(rounds, batch) : Figure{};
      const Figure logged = wanted('2') ? LoggedQuestion(rounds, batch) : Figure{};
      const Figure first = wanted('3') ? FirstQuestion(20, false) : Figure{};
      const Figure firstInHost = wanted('3') ? FirstQuestion(20, true) : Figure{};
      const Soak soak = wanted('4') ? ManyQuestions(10000, 20) : Soak{};
      printf("%s, %d rounds of %d questions each way\n\n", sizeof(void*) == 8 ? "x64" : "x86", rounds, batch);
      printf("| %-46s | %12s | %12s | %7s | %-6s |\n", "figure", "ours", "floor", "ratio", "goal");
      printf("|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(14, '-').c_str(),
             std::string(14, '-').c_str(), std::string(9, '-').c_str(), std::string(8, '-').c_str());
      if (wanted('1')) PrintRatio("1 question let through, logging off", quiet, "<=1.2x");
      if (wanted('2')) PrintRatio("2 question let through, logging on", logged, "<=1.2x");
      if (wanted('3')) PrintRatio("3 first question on a new thread / a later one", first, "<=5x");
      if (wanted('3')) PrintRatio("3b the same, the thread has a window already", firstInHost, "<=5x");
      if (wanted('4')) {
        char soakTitle[64];
        snprintf(soakTitle, sizeof soakTitle, "4 10,000 questions, %d shown, %d answered OK", soak.shown,
                 soak.answeredYes);
        printf("| %-46s | %12s | %12s | %7s | %-6s |\n", soakTitle, "after 10,000", "after 20", "growth", "");
        PrintHolding("  kernel handles", soak.early.counts.handles, soak.late.counts.handles);
        PrintHolding("  USER objects", soak.early.counts.user, soak.late.counts.user);
        PrintHolding("  GDI objects", soak.early.counts.gdi, soak.late.counts.gdi);
        PrintHolding("  private bytes (KB)", static_cast<long long>(soak.early.privateBytes / 1024),
                     static_cast<long long>(soak.late.privateBytes / 1024));
      }
    }
    g_ambrix = nullptr;
  }
  g_dispatcherClass->Release();
  CoUninitialize();
  return status;
}
