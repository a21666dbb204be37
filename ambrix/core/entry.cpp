#include "entry.h"

#include "win32_raii.h"
#include "classify.h"
#include "decide.h"
#include "log.h"
#include "ansi.h"
#include "text/classify_table.h"

namespace ambrix {

namespace {

// A capture buffer holds 256 units: at most 255 of path and the NUL. A longer
// path is cut to its first 255 units.
constexpr std::size_t kPathUnits = 255;

template <typename Question>
UINT Answer(IUnknown* self, UINT wFunc, UINT wFlags, const Question& capture) {
  self->AddRef();
  InterceptorState* state = nullptr;
  UINT answer = IDYES;
  try {
    state = AcquireState();
    if (!state) {
      // Start-up failed (out of memory) and left no settings at all: nothing
      // is known to be guarded, and nobody can be asked.
      self->Release();
      return IDYES;
    }
    const QuestionLogBudget questionBudget(*state);
    CopyRequest& request = state->request;
    request.wFunc = wFunc;
    request.wFlags = wFlags;
    capture(request);
    ++request.SequenceNumber;
    // The road of a question: classification, then the decision that asks
    // the user or stays quiet (the progress check among its steps).
    ClassifyOperation(*state);
    DecideOperation(*state);
    if (state->Proceed) {
      LogOperation(*state);
      answer = IDYES;
    } else {
      answer = IDNO;
      LogRefusal(*state);
    }
  } catch (...) {
    // Nothing may escape into the shell. An operation the user asked to guard
    // is refused rather than let through unasked.
    answer = (state && IsIntercepted(state->settings.intercept, wFunc)) ? IDNO : IDYES;
  }
  self->Release();
  return answer;
}

}  // namespace

Text ReadPathA(const char* path) {
  if (!path) return Text();
  std::size_t n = 0;
  while (n < kPathUnits && path[n] != '\0') ++n;
  return AnsiToText(path, n);
}

Text ReadPathW(const wchar_t* path) {
  if (!path) return Text();
  std::size_t n = 0;
  while (n < kPathUnits && path[n] != L'\0') ++n;
  // A cut through a surrogate pair would leave half a character. (The unit
  // after 255 non-NUL units still lies in the string: at worst its NUL.)
  if (n == kPathUnits && path[n] != L'\0' && path[n - 1] >= 0xD800 && path[n - 1] <= 0xDBFF) --n;
  return Text(path, n);
}

void* ReplaceInterfaceSlot(void* interfacePointer, unsigned short slot, void* newEntry) {
  void** table = *static_cast<void***>(interfacePointer);
  void** entry = table + (slot - 1);
  void* previous = *entry;
  // The tables are the class's, shared by every thread: once bound, a later
  // binding has nothing to write and leaves the page alone.
  if (previous == newEntry) return previous;
  // Two threads binding at once must not interleave: one could put the
  // read-only protection back while the other still writes, and crash.
  static SRWLOCK bindingLock = SRWLOCK_INIT;
  raii::srw_exclusive_lock lock(&bindingLock);
  previous = *entry;
  DWORD oldProtection = 0;
  // The table lies in read-only memory; writing there unprotected would crash
  // the host, so nothing is written when the protection cannot be lifted.
  const bool writable =
      previous != newEntry && VirtualProtect(entry, sizeof(void*), PAGE_EXECUTE_READWRITE, &oldProtection);
  if (writable) {
    *entry = newEntry;
    DWORD ignored = 0;
    VirtualProtect(entry, sizeof(void*), oldProtection, &ignored);
  }
  return writable || previous == newEntry ? previous : nullptr;
}

UINT STDMETHODCALLTYPE OnCopyCallbackA(ICopyHookA* self, HWND, UINT wFunc, UINT wFlags, LPCSTR pszSrcFile, DWORD,
                                       LPCSTR pszDestFile, DWORD) {
  return Answer(self, wFunc, wFlags, [&](CopyRequest& r) {
    r.SourcePath = ReadPathA(pszSrcFile);
    r.DestinationPath = pszDestFile ? ReadPathA(pszDestFile) : Text(L"Recycle Bin");
  });
}

UINT STDMETHODCALLTYPE OnCopyCallbackW(ICopyHookW* self, HWND, UINT wFunc, UINT wFlags, LPCWSTR pszSrcFile, DWORD,
                                       LPCWSTR pszDestFile, DWORD) {
  return Answer(self, wFunc, wFlags, [&](CopyRequest& r) {
    r.SourcePath = ReadPathW(pszSrcFile);
    r.DestinationPath = pszDestFile ? ReadPathW(pszDestFile) : Text(L"Recycle Bin");
  });
}

}  // namespace ambrix
