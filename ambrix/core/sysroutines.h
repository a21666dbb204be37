// Small system routines of the activity log: the network share behind a
// drive, the user name, the clock, and the writer and rotation of the file.
#pragma once

#include <windows.h>

#include <string>

#include "state.h"

namespace ambrix {

// The remote name of the network share that a local device ("Z:") is
// connected to, or the device itself when there is none. When the network
// library cannot be loaded, says so in an information message box.
// *asked (when given) tells whether the share was looked up at all.
Text GetRemoteName(TextView device, bool* asked = nullptr);

// Sets UserName: the Windows user name, or "Unknown" when it cannot be read.
void GetWindowsUserName(InterceptorState& state);

// "YYYYMMDD HH:MM:SS" of the local time now, with the user's time separator.
Text LogTimestamp();

// Appends the bytes to <logfile>.txt, creating it, and once the file is then
// larger than maxlogfilesize bytes renames it to <logfile>.old.txt, replacing
// that. logfile is absolute. False when the line was dropped.
//
// Only a plain file in the log's folder is written: a name taken by a folder,
// a link or a second name of another file drops the line at once. A missing
// folder or a file held by a writer that shares nothing costs at most
// kLogOpenAttempts opens, 100 ms apart, with the thread's pending messages
// dispatched before each pause; the wait for the append lock comes out of the
// same budget of kLogOpenAttempts * 100 ms and dispatches the messages every
// 100 ms. A line whose lock could not be had in time is appended all the
// same, and then nothing is rotated.
constexpr int kLogOpenAttempts = 11;
// How often in a row a writer may find the log renamed under it (by writers
// that rotated it while it waited for the lock) before it drops its line.
constexpr int kLogReopens = 64;
bool AppendToLog(const Text& logfile, const std::string& bytes, int32_t maxlogfilesize);

// The byte that every writer of the log locks, exclusively, while it checks,
// appends and rotates: far beyond the end of any log.
constexpr DWORD kLogLockOffsetHigh = 0x7FFFFFFF;

// Seams for tests; null (or empty) restores the system's own.
using RemoteNameLookup = DWORD(WINAPI*)(LPCSTR device, LPSTR remoteName, LPDWORD size);
void SetRemoteNameLookupForTests(RemoteNameLookup lookup);
void SetNetworkLibraryForTests(TextView fileName);
using UserNameLookup = BOOL(WINAPI*)(LPSTR name, LPDWORD size);
void SetUserNameLookupForTests(UserNameLookup lookup);
void SetLocalTimeForTests(void (*clock)(SYSTEMTIME* now));

}  // namespace ambrix
