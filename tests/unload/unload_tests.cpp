// Both components loaded, asked and unloaded on threads of their own, a few
// hundred times, as a host that loads a copy hook for a file operation's
// thread and frees it again (CoFreeUnusedLibraries) before the thread ends.
// Whatever a component makes for a thread must go with the component: the
// thread's end comes too late, the module is gone by then.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resource_counts.h"
#include "switchyard_fixture.h"
#include "test_support.h"

namespace {

constexpr CLSID kClsidAmbrix = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};
constexpr UINT kMove = 1, kCopy = 2;
constexpr UINT kFlags = 0x240;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
constexpr int kWarmUp = 5;
constexpr int kCycles = 300;
// Handles that the system itself may still open once in a while (the first
// use of a service by some cycle): far below one per cycle.
constexpr DWORD kSlack = 10;
// Memory that the system may still commit once in a while (its heaps' own
// bookkeeping, caches): far below what a block of 1 KiB left at each cycle
// makes.
constexpr SIZE_T kMemorySlack = 256 * 1024;

// ---- what the process holds ----

// The object type of a handle ("Thread", "Event", ...), for the message.
std::wstring TypeOf(HANDLE h) {
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<Query>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject"));
  alignas(8) BYTE buffer[1024] = {};
  if (!query || query(h, 2 /* ObjectTypeInformation */, buffer, sizeof buffer, nullptr) != 0) return L"?";
  struct CountedText {  // the UNICODE_STRING that the answer begins with
    USHORT Length, MaximumLength;
    const wchar_t* Buffer;
  };
  const auto* name = reinterpret_cast<const CountedText*>(buffer);
  return name->Buffer ? std::wstring(name->Buffer, name->Length / sizeof(wchar_t)) : L"?";
}

// "300 Event, 300 Thread" for the handles in `after` that `before` lacks.
std::string NewHandleTypes(const std::set<ULONG_PTR>& before, const std::set<ULONG_PTR>& after) {
  std::map<std::wstring, int> types;
  for (ULONG_PTR h : after) {
    if (!before.count(h)) ++types[TypeOf(reinterpret_cast<HANDLE>(h))];
  }
  std::string out;
  for (const auto& t : types) out += (out.empty() ? "" : ", ") + std::to_string(t.second) + " " + ts::Narrow(t.first);
  return out.empty() ? "none" : out;
}

// How many slots of thread-local storage are still free: the count drops
// for good when a module allocates one and never frees it (the system has
// 1088; a host that runs out cannot load what needs one).
DWORD FreeTlsSlots() {
  std::vector<DWORD> taken;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
  for (DWORD slot : taken) TlsFree(slot);
  return static_cast<DWORD>(taken.size());
}

// The process's committed private memory (its heaps among it), in bytes.
// A module's heap blocks that nobody frees make it grow.
SIZE_T PrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (const BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    if (static_cast<const BYTE*>(info.BaseAddress) + info.RegionSize < at) break;
  }
  return total;
}

// ---- threads made the system's way, as the shell makes its threads ----

void OnNewThread(const std::function<void()>& fn) {
  struct Start {
    static DWORD WINAPI Run(LPVOID p) {
      (*static_cast<const std::function<void()>*>(p))();
      return 0;
    }
  };
  raii::unique_handle thread(
      CreateThread(nullptr, 0, Start::Run, const_cast<std::function<void()>*>(&fn), 0, nullptr));
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitForSingleObject(thread.get(), 120000), WAIT_OBJECT_0);
}

// What one cycle saw, checked on the test's thread.
struct CycleResult {
  HRESULT classObject = E_FAIL;
  UINT answers[2] = {0, 0};
  HRESULT canUnload = E_FAIL;
  bool unloaded = false;
};

template <typename Hook>
raii::com_ptr<Hook> CreateFrom(IClassFactory* factory, REFIID iid) {
  raii::com_ptr<Hook> hook;
  factory->CreateInstance(nullptr, iid, hook.put_void());
  return hook;
}

// Loads the DLL at `path`, asks it one question in each width through its
// class object `clsid`, lets everything go, and unloads it: all on the
// calling thread, inside its single-threaded apartment.
CycleResult LoadAskUnload(const std::wstring& path, REFCLSID clsid, UINT func) {
  CycleResult r;
  const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (raii::unique_library module{LoadLibraryW(path.c_str())}) {
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();
    const auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module.get(), "DllGetClassObject"));
    const auto canUnloadNow = reinterpret_cast<CanUnloadNowFn>(GetProcAddress(module.get(), "DllCanUnloadNow"));
    if (getClassObject && canUnloadNow) {
      raii::com_ptr<IClassFactory> factory;
      r.classObject = getClassObject(clsid, IID_IClassFactory, factory.put_void());
      if (factory) {
        wchar_t srcW[] = L"C:\\Unload\\From", destW[] = L"C:\\Unload\\To";
        char srcA[] = "C:\\Unload\\From", destA[] = "C:\\Unload\\To";
        if (auto w = CreateFrom<ICopyHookW>(factory.get(), IID_ICopyHookW)) {
          r.answers[0] =
              w->CopyCallback(nullptr, func, kFlags, srcW, FILE_ATTRIBUTE_DIRECTORY, destW, FILE_ATTRIBUTE_DIRECTORY);
        }
        if (auto a = CreateFrom<ICopyHookA>(factory.get(), IID_ICopyHookA)) {
          r.answers[1] =
              a->CopyCallback(nullptr, func, kFlags, srcA, FILE_ATTRIBUTE_DIRECTORY, destA, FILE_ATTRIBUTE_DIRECTORY);
        }
      }
      factory.reset();
      r.canUnload = canUnloadNow();
    }
    module.reset();
    r.unloaded = GetModuleHandleW(path.c_str()) == nullptr;
  }
  if (SUCCEEDED(apartment)) CoUninitialize();
  return r;
}

// Runs `cycles` cycles, each on a new thread, and reports how the process's
// handles, free TLS slots and private memory moved across them (after a few
// cycles that bring what the system keeps for good: the window system's
// first handles, the apartment's).
// `cycle` returns how many of the cycle's results were wrong.
struct Movement {
  DWORD before = 0, after = 0;
  DWORD freeTlsBefore = 0, freeTlsAfter = 0;
  SIZE_T privateBefore = 0, privateAfter = 0;
  int failedCycles = 0;
  std::string newTypes;
};

Movement Measure(int cycles, const std::function<int()>& cycle) {
  Movement m;
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      int failed = 0;
      OnNewThread([&] { failed = cycle(); });
      m.failedCycles += failed != 0;
    }
  };
  run(kWarmUp);
  const std::set<ULONG_PTR> valuesBefore = ts::HandleValues();
  m.before = ts::KernelHandles();
  m.freeTlsBefore = FreeTlsSlots();
  m.privateBefore = PrivateBytes();
  run(cycles);
  m.after = ts::KernelHandles();
  m.freeTlsAfter = FreeTlsSlots();
  m.privateAfter = PrivateBytes();
  m.newTypes = NewHandleTypes(valuesBefore, ts::HandleValues());
  std::printf(
      "%d cycles: %lu handles before, %lu after (new: %s); %lu free TLS slots before, %lu after; "
      "%lu KiB private memory before, %lu after\n",
      cycles, m.before, m.after, m.newTypes.c_str(), m.freeTlsBefore, m.freeTlsAfter,
      static_cast<unsigned long>(m.privateBefore / 1024), static_cast<unsigned long>(m.privateAfter / 1024));
  return m;
}

int Wrong(const CycleResult& r, UINT expectedAnswer, HRESULT expectedCanUnload) {
  return (r.classObject != S_OK) + (r.answers[0] != expectedAnswer) + (r.answers[1] != expectedAnswer) +
         (r.canUnload != expectedCanUnload) + !r.unloaded;
}

// The interceptor installed in a folder of its own, not loaded: each cycle
// loads it. Every question goes to the activity log, which rotates late
// enough to keep every line of the test.
class AmbrixFolder {
public:
  explicit AmbrixFolder(const std::string& ini) {
    EXPECT_TRUE(CopyFileW(AMBRIX_DLL_PATH, dll().c_str(), FALSE)) << "Ambrix.dll not built?";
    ts::WriteFileBytes(dir_ / L"ambrix.ini", ini);
    CreateDirectoryW((dir_ / L"Translations").c_str(), nullptr);
    ts::WriteFileBytes(dir_ / L"Translations\\English.txt", ts::SourceFile(L"translations\\English.txt"));
  }
  std::wstring dll() const { return dir_ / L"Ambrix.dll"; }
  int LogLines() const {
    const std::string log = ts::ReadFileBytes(dir_ / L"activity.txt");
    int n = 0;
    for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) ++n;
    return n;
  }

private:
  ts::TempDir dir_;
};

constexpr char kAmbrixIni[] = "intercept=1\r\nlogfile=activity\r\nmaxlogfilesize=100000000\r\n";

}  // namespace

// The counts must see what a cycle leaves behind, or the tests below could
// never fail: an event, a slot of thread-local storage and 20 KiB of heap
// taken on each cycle's thread and not given back show as such.
TEST(Unload, TheCountsSeeWhatEachCycleLeavesBehind) {
  constexpr int kLeaky = 50;
  constexpr SIZE_T kBlock = 20 * 1024;
  std::vector<raii::unique_handle> events;
  std::vector<DWORD> slots;
  std::vector<void*> blocks;
  const Movement m = Measure(kLeaky, [&] {
    events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    slots.push_back(TlsAlloc());
    blocks.push_back(std::malloc(kBlock));
    return 0;
  });
  for (DWORD slot : slots) TlsFree(slot);
  for (void* block : blocks) std::free(block);
  EXPECT_GE(m.after, m.before + kLeaky);
  EXPECT_LE(m.after, m.before + kLeaky + kSlack);
  EXPECT_EQ(m.newTypes, "50 Event");
  EXPECT_EQ(m.freeTlsAfter, m.freeTlsBefore - kLeaky);
  EXPECT_GE(m.privateAfter, m.privateBefore + kLeaky * kBlock - kMemorySlack);
}

// Each cycle: a copy (not guarded here) goes ahead and is logged, after the
// hidden dialog was prepared for it, in both widths. The prepared dialog
// keeps the module loaded (DllCanUnloadNow says no) until its thread ends;
// the module is unloaded all the same, as the thread's CoUninitialize
// unloads the DLLs that COM loaded for the thread.
TEST(Unload, TheInterceptorLeavesNoHandleSlotOrHeapBlockBehind) {
  AmbrixFolder folder(kAmbrixIni);
  const Movement m =
      Measure(kCycles, [&] { return Wrong(LoadAskUnload(folder.dll(), kClsidAmbrix, kCopy), IDYES, S_FALSE); });
  EXPECT_EQ(m.failedCycles, 0);
  EXPECT_EQ(folder.LogLines(), 2 * (kWarmUp + kCycles));
  EXPECT_LE(m.after, m.before + kSlack) << "handles left: " << m.newTypes;
  EXPECT_EQ(m.freeTlsAfter, m.freeTlsBefore);
  EXPECT_LE(m.privateAfter, m.privateBefore + kMemorySlack);
}

// Each cycle: a move goes through the dispatcher to the listed handler,
// which refuses it; the handler's answer comes back.
TEST(Unload, TheDispatcherLeavesNoHandleSlotOrHeapBlockBehind) {
  sy::TestHandler handler('A');  // kept loaded: COM may load and free it as it likes
  sy::ClassRegistration registration(sytest::kNameHandlerA, handler.path());
  sy::HandlerList list({sytest::kNameHandlerA});
  handler.Reset(IDNO);
  ts::TempDir dir;
  const std::wstring dll = dir / L"Switchyard.dll";
  ASSERT_TRUE(CopyFileW(SWITCHYARD_DLL_PATH, dll.c_str(), FALSE)) << "Switchyard.dll not built?";
  const Movement m =
      Measure(kCycles, [&] { return Wrong(LoadAskUnload(dll, sy::kClsidFactory, kMove), IDNO, S_OK); });
  EXPECT_EQ(m.failedCycles, 0);
  EXPECT_EQ(handler.Created(), 2 * (kWarmUp + kCycles));  // a handler object for each question
  EXPECT_LE(m.after, m.before + kSlack) << "handles left: " << m.newTypes;
  EXPECT_EQ(m.freeTlsAfter, m.freeTlsBefore);
  EXPECT_LE(m.privateAfter, m.privateBefore + kMemorySlack);
}
