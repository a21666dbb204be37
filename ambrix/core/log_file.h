// The writer of the activity log and its rotation: appends a line to the log
// file under the writers' lock and renames a full log to its old name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "text/text.h"

namespace ambrix {

// Appends the bytes to <logfile>.txt, creating it, and once the file is then
// larger than maxlogfilesize bytes renames it to <logfile>.old.txt, replacing
// that. logfile is absolute. False when the line was dropped or written only
// in part (the write failed or fell short).
//
// Only a plain file in the log's folder is written: a name taken by a folder,
// a link or a second name of another file drops the line at once. A missing
// folder or a file held by a writer that shares nothing costs at most
// kLogOpenAttempts opens, 100 ms apart, with the thread's pending messages
// dispatched before each pause; the wait for the append lock comes out of the
// same budget of kLogOpenAttempts * 100 ms and dispatches the messages every
// 100 ms. A line whose lock could not be had in time is appended all the
// same, and then nothing is rotated.
//
// The budget is the caller's: the lines of one question share one, so that a
// question costs at most one budget however many lines it writes. A line that
// finds it spent makes one open without waiting for anything: a missing
// folder or a held file drops it, a held lock leaves it appended unrotated.
constexpr int kLogOpenAttempts = 11;
constexpr DWORD kLogAttemptPauseMs = 100;
struct LogWaitBudget {
  // The pauses after failed opens count 100 ms each, so that a missing folder
  // always gets its eleven attempts; the lock wait counts as measured.
  DWORD waitedMs = 0;
  bool Spent() const { return waitedMs >= kLogOpenAttempts * kLogAttemptPauseMs; }
};
// How often in a row a writer may find the log renamed under it (by writers
// that rotated it while it waited for the lock) before it drops its line.
constexpr int kLogReopens = 64;
bool AppendToLog(const Text& logfile, const std::string& bytes, int32_t maxlogfilesize, LogWaitBudget& budget);

// What the log writer reads from a file it opened at the log's name (the
// open is made on a link itself, never on its target).
struct FileFacts {
  DWORD attributes = 0;            // FILE_ATTRIBUTE_*, with FILE_ATTRIBUTE_DIRECTORY for a folder
  DWORD links = 0;                 // names of the file
  DWORD type = FILE_TYPE_UNKNOWN;  // GetFileType
  int64_t index = 0;               // the file's number on its volume
};
// Whether such a file may take a log line: not a folder, not a link or other
// reparse point, a file of a disk (not a device or a pipe), and no second
// name elsewhere, which a user could have given a file of someone else's to
// make this writer append to it. (Wine reports neither a reparse point nor a
// device for anything the tests can plant at the name: they give the facts.)
bool IsPlainFile(const FileFacts& facts);

// The byte that every writer of the log locks, exclusively, while it checks,
// appends and rotates: far beyond the end of any log.
constexpr DWORD kLogLockOffsetHigh = 0x7FFFFFFF;

}  // namespace ambrix
