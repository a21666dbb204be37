// The small copy hook handlers that the dispatcher tests list: each records
// every question it receives (in its own module, read through its exports by
// the test, which keeps the DLL loaded) and answers what the test sets.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sytest {

// Handler A and B offer ICopyHookA and ICopyHookW; W offers ICopyHookW only.
// {5A1E0001-0000-4000-8000-00000000000A}
inline constexpr CLSID kClsidHandlerA = {
    0x5A1E0001, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A}};
// {5A1E0002-0000-4000-8000-00000000000B}
inline constexpr CLSID kClsidHandlerB = {
    0x5A1E0002, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B}};
// {5A1E0004-0000-4000-8000-00000000000E}
inline constexpr CLSID kClsidHandlerW = {
    0x5A1E0004, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E}};
inline constexpr char kNameHandlerA[] = "{5A1E0001-0000-4000-8000-00000000000A}";
inline constexpr char kNameHandlerB[] = "{5A1E0002-0000-4000-8000-00000000000B}";
inline constexpr char kNameHandlerW[] = "{5A1E0004-0000-4000-8000-00000000000E}";

struct HandlerCall {
  char handler;  // 'A', 'B' or 'W'
  char width;    // 'A' for ICopyHookA, 'W' for ICopyHookW
  HWND hwnd;
  UINT func;
  UINT flags;
  const void* src;  // the pointers exactly as received
  DWORD srcAttribs;
  const void* dest;
  DWORD destAttribs;
  HRESULT apartmentResult;  // CoGetApartmentType during the call
  APTTYPE apartment;
  DWORD thread;
  char path[16];  // the start of the source path, in ASCII, to tell questions apart
};

// What the handler does with the dispatcher the test hands it, at the next
// question it receives (once): ask it again from inside that CopyCallback, in
// the same width, with kInnerSource as the source; and release the reference
// the test handed over with it, as a shell would that drops its hook while a
// handler's dialog runs. The handler writes the results back here.
struct AskAgain {
  IUnknown* dispatcher;
  BOOL ask;
  BOOL release;
  UINT innerAnswer;  // the dispatcher's answer to the inner question
  LONG released;     // what the dispatcher's Release returned
  LONG done;         // 1 once the handler has acted
};
inline constexpr char kInnerSource[] = "C:\\inner";
inline constexpr wchar_t kInnerSourceW[] = L"C:\\inner";

inline constexpr LONG kMaxCalls = 64;

// Exports of each handler DLL (cdecl, plain names).
using ResetFn = void(__cdecl*)(UINT answer);                 // forget the calls, answer this from now on
using CallsFn = LONG(__cdecl*)(HandlerCall* out, LONG max);  // how many calls; copies the first max
using CountFn = LONG(__cdecl*)();                            // TestHandlerCreated, TestHandlerLive
using AskAgainFn = void(__cdecl*)(AskAgain* request);        // null: forget a request not yet taken
// The next `times` questions each make an object of this class (in-process,
// the same width) and ask it the same question; its answer is the handler's.
using CreateAndAskFn = void(__cdecl*)(const CLSID* clsid, LONG times);

}  // namespace sytest
