// The seams for tests: what a test program that links the core puts in place
// of the system's own (a clock, a name lookup, a folder, an observer). One
// structure holds them all; a null or empty member is the system's own, which
// is all that the shipped component ever uses. Tests set a member with
// SetSeamForTests and set it back to null (or empty) when done.
#pragma once

#include <windows.h>

#include <cstddef>
#include <utility>

#include "text/text.h"

namespace ambrix {

using RemoteNameLookup = DWORD(WINAPI*)(LPCSTR device, LPSTR remoteName, LPDWORD size);
using UserNameLookup = BOOL(WINAPI*)(LPSTR name, LPDWORD size);
using LineHookForTests = void (*)(TextView fileName, std::size_t lineNumber);
using EventReport = BOOL(WINAPI*)(HANDLE source, WORD type, WORD category, DWORD id, PSID user, WORD count,
                                  DWORD dataSize, LPCWSTR* strings, LPVOID data);

struct Seams {
  // The facts of a log line (log_facts.h). The network share lookup, in the
  // form of WNetGetConnectionA; the file the network library is loaded from
  // (empty: mpr.dll of the system folder); the user name lookup, in the form
  // of GetUserNameA; the local time of the time stamp.
  RemoteNameLookup remoteNameLookup = nullptr;
  Text networkLibrary;
  UserNameLookup userNameLookup = nullptr;
  void (*localTime)(SYSTEMTIME* now) = nullptr;
  // The local time of day in seconds since midnight (LocalSecondsOfDay),
  // which arms the Cancel button.
  double (*clock)() = nullptr;
  // Sees every call of PumpPendingMessages, on the calling thread, before it
  // dispatches anything (message_pump.h).
  void (*pumpObserver)() = nullptr;
  // Start-up (config.h): the folder of the settings and language files in
  // place of the module's folder; called for every line the reader takes from
  // a file (numbered from 1 per file) before the line is applied, so that a
  // test can fail a start-up part-way or act while a file is read; the
  // reader's processing of pending messages in place of PumpPendingMessages.
  Text appFolder;
  LineHookForTests lineHook = nullptr;
  void (*readerPump)() = nullptr;
  // The key under HKEY_LOCAL_MACHINE whose values enforce settings, in place
  // of Software\Policies\Ambrix, so that a test's policy reaches no other
  // program of the prefix.
  Text policyKey;
  // The report of an event (events.h), in the form of ReportEventW, in place
  // of the Application event log; it is given no source handle.
  EventReport reportEvent = nullptr;
};

// The seams in place.
const Seams& CurrentSeams();

namespace detail {
Seams& SeamsInPlace();
template <typename T>
struct SeamValue {
  using type = T;
};
}  // namespace detail

// Puts one seam in place: SetSeamForTests(&Seams::clock, &TestClock); null
// (or empty) restores the system's own.
template <typename T>
void SetSeamForTests(T Seams::*seam, typename detail::SeamValue<T>::type value) {
  detail::SeamsInPlace().*seam = std::move(value);
}

}  // namespace ambrix
