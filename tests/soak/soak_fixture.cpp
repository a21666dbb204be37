/*
 * Sets up the installed pair of DLLs, runs the writers against them and turns the log they leave
 * into checked entries. An Installation must exist before a Crowd is made, because the crowd's
 * threads create their dispatchers through COM at once and only then wait for the start event.
 * Finish releases and collects the writers, after which ReadLines and ByWriter split the log by
 * writer. Line length and parsing rest on the same constants, so a change in the log format has to
 * be made there.
 */
#include "soak_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

namespace soak {

namespace {

std::string UserName() {
  char name[256] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? std::string(name) : std::string("Unknown");
}

// Filled in during static initialization, so LineSize and ReadLines must not be called from
// another source file's static initializers.
const std::string kHead = "User: " + UserName() + " | Copy | C:\\soak\\";
const std::string kTail = " ---> D:\\soak";
constexpr std::size_t kStamp = 18;    // "YYYYMMDD HH:MM:SS "
// The fixed width allows one digit for the writer and five for the question; a tenth helper
// process or question 100000 would no longer match.
constexpr std::size_t kNumbered = 8;  // "T0-00042"

// Wine's text shaping (the Uniscribe part of its gdi32) keeps one cache of
// fonts for the whole process without guarding it: edit controls of several
// threads that take a text, a font or a size at the same moment crash in
// ScriptStringAnalyse (init_script_cache). On Windows each thread may do so
// freely. The interceptor's calls that reach an edit control are therefore
// taken one at a time here, across this program's threads; everything else
// it does (its state, its decision, the log) runs at the same time on all of
// them. The helper processes have one thread each and need nothing of this.
CRITICAL_SECTION g_shaping;

// A critical section may be entered again by the thread that owns it, so a window procedure that
// makes another of these calls during the first does not block itself.
struct Shaping {
  Shaping() { EnterCriticalSection(&g_shaping); }
  ~Shaping() { LeaveCriticalSection(&g_shaping); }
};

BOOL WINAPI ShapedSetWindowTextW(HWND window, LPCWSTR text) {
  Shaping one;
  return SetWindowTextW(window, text);
}
LRESULT WINAPI ShapedSendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Shaping one;
  return SendMessageW(window, message, wparam, lparam);
}
HWND WINAPI ShapedCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x, int y, int w,
                                  int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  Shaping one;
  return CreateWindowExW(exStyle, className, name, style, x, y, w, h, parent, menu, instance, param);
}
BOOL WINAPI ShapedSetWindowPos(HWND window, HWND after, int x, int y, int w, int h, UINT flags) {
  Shaping one;
  return SetWindowPos(window, after, x, y, w, h, flags);
}
BOOL WINAPI ShapedDestroyWindow(HWND window) {
  Shaping one;
  return DestroyWindow(window);
}

void ShapeOneAtATime(HMODULE ambrix) {
  // The static runs its initializer once per process, while the patching below is repeated for
  // each Installation's newly loaded DLL.
  static const bool initialized = (InitializeCriticalSection(&g_shaping), true);
  (void)initialized;
  const struct {
    const char* name;
    void* replacement;
  } calls[] = {
      {"SetWindowTextW", reinterpret_cast<void*>(&ShapedSetWindowTextW)},
      {"SendMessageW", reinterpret_cast<void*>(&ShapedSendMessageW)},
      {"CreateWindowExW", reinterpret_cast<void*>(&ShapedCreateWindowExW)},
      {"SetWindowPos", reinterpret_cast<void*>(&ShapedSetWindowPos)},
      {"DestroyWindow", reinterpret_cast<void*>(&ShapedDestroyWindow)},
  };
  for (const auto& c : calls) {
    EXPECT_TRUE(sy::PatchImport(ambrix, "user32.dll", c.name, c.replacement)) << c.name;
  }
}

}  // namespace

Installation::Installation(int32_t maxlogfilesize) {
  EXPECT_TRUE(CopyFileW(AMBRIX_DLL_PATH, ambrixDll().c_str(), FALSE)) << "Ambrix.dll not built?";
  EXPECT_TRUE(CopyFileW(SWITCHYARD_DLL_PATH, switchyardDll().c_str(), FALSE)) << "Switchyard.dll not built?";
  CreateDirectoryW((dir_ / L"Translations").c_str(), nullptr);
  ts::WriteFileBytes(dir_ / L"Translations\\English.txt", ts::SourceFile(L"translations\\English.txt"));
  CreateDirectoryW(logFolder().c_str(), nullptr);
  // The logfile value has no extension; the log itself is looked for as activity.txt, see
  // current().
  ts::WriteFileBytes(dir_ / L"ambrix.ini", "intercept=1\r\nlogfile=" + ts::Narrow(logFolder()) +
                                               "\\activity\r\nmaxlogfilesize=" + std::to_string(maxlogfilesize) +
                                               "\r\n");
  EXPECT_EQ(ts::CallDllExport(ambrixDll(), "DllRegisterServer"), S_OK);
  EXPECT_EQ(ts::CallDllExport(switchyardDll(), "DllRegisterServer"), S_OK);
  // Keeping the module loaded keeps its patched imports: COM later gets this same module for the
  // same path instead of a fresh, unpatched one.
  ambrix_.reset(LoadLibraryW(ambrixDll().c_str()));
  EXPECT_TRUE(ambrix_);
  if (ambrix_) ShapeOneAtATime(ambrix_.get());
}

// Runs before the members are destroyed, so the DLL files are still in the folder. Results are
// ignored because a test may have unregistered Ambrix itself.
Installation::~Installation() {
  ts::CallDllExport(switchyardDll(), "DllUnregisterServer");
  ts::CallDllExport(ambrixDll(), "DllUnregisterServer");
}

// The 2 is for the closing CR LF. For a user named "bob" the sum is 18 + 27 + 8 + 13 + 2 = 68
// bytes.
std::size_t LineSize() { return kStamp + kHead.size() + kNumbered + kTail.size() + 2; }

std::vector<Entry> ReadLines(const std::string& bytes) {
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a line without its end: " << bytes.substr(pos);
      break;
    }
    const std::string line = bytes.substr(pos, end - pos);
    pos = end + 2;
    // The length is compared first, so the fixed positions after it are only read in a line long
    // enough to have them.
    const bool framed = line.size() + 2 == LineSize() && line[8] == ' ' && line[17] == ' ' &&
                        line.compare(kStamp, kHead.size(), kHead) == 0 &&
                        line.compare(line.size() - kTail.size(), kTail.size(), kTail) == 0;
    const std::string numbered = framed ? line.substr(kStamp + kHead.size(), kNumbered) : std::string();
    const bool known = framed && (numbered[0] == 'T' || numbered[0] == 'P') &&
                       isdigit(static_cast<unsigned char>(numbered[1])) && numbered[2] == '-' &&
                       numbered.find_first_not_of("0123456789", 3) == std::string::npos;
    if (!known) {
      ADD_FAILURE() << "torn line: " << line;
      continue;
    }
    // "T0-00042" becomes {"T0", 42}.
    entries.push_back({numbered.substr(0, 2), std::stoi(numbered.substr(3))});
  }
  return entries;
}

// A writer without lines gets no key, so no list in the result is empty and callers may use back()
// on each.
std::map<std::string, std::vector<int>> ByWriter(const std::vector<Entry>& entries) {
  std::map<std::string, std::vector<int>> numbers;
  for (const Entry& e : entries) numbers[e.tag].push_back(e.number);
  return numbers;
}

// threadResults_ gets its full size here and must not grow later: each thread keeps a reference to
// its own element, which also makes a lock unnecessary.
Crowd::Crowd(int threads, int processes, int questions) : questions_(questions), threadResults_(threads) {
  for (int p = 1; p <= processes; ++p) {
    const std::wstring tag = L"P" + std::to_wstring(p);
    helpers_.push_back(std::make_unique<ts::HelperProcess>(L"ask-dispatcher " + std::to_wstring(questions) + L" " +
                                                           tag + L" " + start_.name() + L" " +
                                                           ts::Quoted(results_ / tag)));
    EXPECT_TRUE(helpers_.back()->started());
  }
  for (int t = 0; t < threads; ++t) {
    threadResults_[t].tag = "T" + std::to_string(t);
    threads_.emplace_back([this, t] {
      Result& result = threadResults_[t];
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      {
        // The inner block releases the dispatcher before CoUninitialize closes the apartment it
        // was made in.
        raii::com_ptr<ICopyHookW> dispatcher;
        const HRESULT hr =
            CoCreateInstance(kClsidFactory, nullptr, CLSCTX_INPROC_SERVER, IID_ICopyHookW, dispatcher.put_void());
        result.exitCode = SUCCEEDED(hr) ? 0 : 2;
        start_.WaitFor(60000);
        if (dispatcher) result.run = AskCopies(dispatcher.get(), sy::Widen(result.tag), questions_);
      }
      CoUninitialize();
    });
  }
}

Crowd::~Crowd() {
  if (!finished_) Finish();
}

// Call it once at most: joining the threads a second time would throw. The destructor checks
// finished_ for this reason.
std::vector<Result> Crowd::Finish() {
  finished_ = true;
  Start();  // in case nobody did
  for (auto& th : threads_) th.join();
  std::vector<Result> results = threadResults_;
  for (std::size_t p = 0; p < helpers_.size(); ++p) {
    Result r;
    r.tag = "P" + std::to_string(p + 1);
    // Waiting for the exit comes first, so the result file is read only after the helper has
    // finished with it.
    r.exitCode = helpers_[p]->Wait(300000);
    // -1 stands for a missing or unreadable result file, so a check for 0 wrong answers fails; it
    // is set again below because fscanf may have stored the first number before failing on the
    // second.
    r.run.wrongAnswers = -1;
    if (FILE* in = _wfopen((results_ / sy::Widen(r.tag)).c_str(), L"r")) {
      if (fscanf(in, "%d %lf", &r.run.wrongAnswers, &r.run.longestMs) != 2) r.run.wrongAnswers = -1;
      fclose(in);
    }
    results.push_back(r);
  }
  for (const Result& r : results) {
    printf("%s: the longest of %d questions took %.0f ms\n", r.tag.c_str(), questions_, r.run.longestMs);
  }
  return results;
}

// The thread starts while the object is being constructed and relies on thread_ being the last
// member declared. sizes_ has no lock, so read it only after Stop has joined the thread.
SizeWatch::SizeWatch(std::wstring path)
    : path_(std::move(path)), thread_([this] {
        while (!stop_) {
          WIN32_FILE_ATTRIBUTE_DATA data;
          // While the file is absent, as between rotations, the call fails and nothing is counted.
          if (GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) {
            ++sizes_[(static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow];
          }
          Sleep(1);
        }
      }) {}

// May be called again, as the destructor does after an explicit call: the thread is then no longer
// joinable.
void SizeWatch::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace soak
