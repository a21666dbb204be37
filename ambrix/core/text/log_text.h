// Composition of the activity log's lines. Portable.
#pragma once

#include "config_text.h"

namespace ambrix {

// Every "&&" becomes "&", scanned from the left without overlap.
Text ReplaceDoubleAmpersands(TextView text);

// "YYYYMMDD HH<sep>MM<sep>SS".
Text FormatTimestamp(int year, int month, int day, int hour, int minute, int second, TextView separator);

// A path as logged: "[Z:=\\srv\share] " + path when the first two characters
// name a device whose remote name differs from them, else the path itself.
Text LoggedPath(TextView path, TextView device, TextView remoteName);

// Every control character (U+0000 to U+001F, U+007F to U+009F) and the
// line and paragraph separators U+2028 and U+2029 become "?": a path with a
// line break in it would otherwise end its line and begin a forged one.
Text ReplaceControlCharacters(TextView text);

// "User: <user> | <label> | <source> ---> <destination>", with the control
// characters of both paths replaced.
Text OperationLine(TextView user, TextView label, TextView source, TextView destination);

// Spaces trimmed at both ends, then the last character (the NUL a system
// function wrote into a buffer of blanks) dropped.
Text TrimApiText(TextView text);

// True when a logfile value is already absolute: two leading backslashes or a
// drive letter and ":".
bool IsAbsoluteLogPath(TextView path);

// The logfile value as a path: a relative one is taken from the folder
// (which ends in a backslash), an absolute one stays as it is.
Text AbsoluteLogPath(TextView folder, TextView logfile);

// A line as written, before its line end: time stamp, one space, the text
// with every "&&" made "&".
Text LogLine(TextView timestamp, TextView text);

// What the network lookup is asked about for a path: its first two
// characters, or fewer when it is shorter.
TextView DeviceOf(TextView path);

// The two files of an absolute logfile value: <logfile>.txt and
// <logfile>.old.txt, which always lie in the same folder.
struct LogFileNames {
  Text folder;   // up to and including the last backslash or slash; empty when there is none
  Text current;  // the name of <logfile>.txt in that folder
  Text old;      // the name of <logfile>.old.txt
};
LogFileNames LogFileNamesOf(TextView logfile);

// A folder's path and a name in it, with one backslash between them.
Text PathInFolder(TextView folder, TextView name);

// The NT form of a Win32 path, as a rename on a file handle takes it:
// "\\?\C:\x" (a final path) and "C:\x" become "\??\C:\x",
// "\\?\UNC\srv\s\x" and "\\srv\s\x" become "\??\UNC\srv\s\x".
Text NtPathOf(TextView path);

}  // namespace ambrix
