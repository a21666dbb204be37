#include "state.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "com/module.h"
#include "win32_raii.h"

#include "config.h"
#include "dialog.h"

namespace ambrix {

namespace {

DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
// The number of start-ups under way on the thread (more than one when a
// question arrives from inside a start-up's message processing). A plain
// count in a slot, so that the module leaves no per-thread object behind.
DWORD g_startupsTlsIndex = TLS_OUT_OF_INDEXES;

// Every live state is also on one process-wide list, so that unloading the
// component frees the states of all threads. The lock guards only that list,
// at a state's birth and death; questions themselves never take it.
raii::critical_section g_listLock;
// Between InitializeModule and ShutdownModule.
bool g_moduleReady = false;
InterceptorState* g_states = nullptr;

void Link(InterceptorState* s) {
  raii::cs_lock lock(g_listLock);
  s->next = g_states;
  if (g_states) g_states->prev = s;
  g_states = s;
}

void Unlink(InterceptorState* s) {
  raii::cs_lock lock(g_listLock);
  if (s->prev) s->prev->next = s->next;
  else g_states = s->next;
  if (s->next) s->next->prev = s->prev;
  s->next = s->prev = nullptr;
}

}  // namespace

InterceptorState::InterceptorState() : threadId(GetCurrentThreadId()) {}
InterceptorState::~InterceptorState() = default;

void InitializeModule(HINSTANCE instance) {
  // Inside the DLL the COM kit has attached the module already (DllMain);
  // a program that links the core directly attaches its own here.
  if (!com::ModuleInstance()) com::AttachModule(instance);
  g_moduleReady = true;
  if (g_tlsIndex == TLS_OUT_OF_INDEXES) g_tlsIndex = TlsAlloc();
  if (g_startupsTlsIndex == TLS_OUT_OF_INDEXES) g_startupsTlsIndex = TlsAlloc();
}

void ShutdownModule(bool processTerminating) {
  // When the process is ending, other threads are gone already and the system
  // reclaims everything: touching their windows or heaps would only risk a hang.
  if (processTerminating || !g_moduleReady) return;
  InterceptorState* s = nullptr;
  {
    raii::cs_lock lock(g_listLock);
    s = std::exchange(g_states, nullptr);
  }
  while (s) {
    InterceptorState* next = s->next;
    delete s;
    s = next;
  }
  // The dialogs went with their states; their classes are this module's.
  ui::UnregisterDialogClasses();
  for (DWORD* index : {&g_tlsIndex, &g_startupsTlsIndex}) {
    if (*index != TLS_OUT_OF_INDEXES) {
      TlsFree(*index);
      *index = TLS_OUT_OF_INDEXES;
    }
  }
  g_moduleReady = false;
}

bool ModuleCanUnload() { return com::ModuleLockCount() == 0; }

void ReleaseThreadState() {
  InterceptorState* s = CurrentState();
  if (!s) return;
  TlsSetValue(g_tlsIndex, nullptr);
  Unlink(s);
  delete s;
}

InterceptorState* CurrentState() {
  if (g_tlsIndex == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<InterceptorState*>(TlsGetValue(g_tlsIndex));
}

namespace {

// Counts the thread's start-ups under way for as long as one runs.
class StartupUnderWay {
public:
  StartupUnderWay() : outer_(TlsGetValue(g_startupsTlsIndex)) {
    TlsSetValue(g_startupsTlsIndex, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(outer_) + 1));
  }
  ~StartupUnderWay() { TlsSetValue(g_startupsTlsIndex, outer_); }
  StartupUnderWay(const StartupUnderWay&) = delete;
  StartupUnderWay& operator=(const StartupUnderWay&) = delete;
  // True when this start-up runs inside another one on the same thread.
  bool nested() const { return outer_ != nullptr; }

private:
  void* outer_;
};

}  // namespace

InterceptorState* AcquireState() {
  if (InterceptorState* s = CurrentState()) return s;
  if (g_tlsIndex == TLS_OUT_OF_INDEXES || g_startupsTlsIndex == TLS_OUT_OF_INDEXES) return nullptr;
  std::unique_ptr<InterceptorState> fresh;
  try {
    fresh.reset(new InterceptorState());
    // The state stays private until it is complete: the reader and the
    // missing-language message let the thread's messages be processed, and a
    // question asked from there must not be answered from half the settings.
    // Such a question starts up a state of its own, quietly, so that it can
    // neither run into a third one nor show the message a second time.
    StartupUnderWay underWay;
    Startup(*fresh, underWay.nested() ? StartupMode::Quiet : StartupMode::Interactive);
  } catch (...) {
    // Out of memory part-way (a settings file of a gigabyte): nothing of the
    // attempt is kept, and the thread's next question tries again.
    return nullptr;
  }
  // A question asked from inside this start-up has published the state it
  // started: that one answers from now on, the same files made this one.
  if (InterceptorState* published = CurrentState()) return published;
  Link(fresh.get());
  TlsSetValue(g_tlsIndex, fresh.get());
  return fresh.release();
}

}  // namespace ambrix
