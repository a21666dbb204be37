// What the soak's writers ask, shared by the test program and its helper
// process: copies (not guarded in the soak's settings, so they go ahead at
// once and are logged) from paths that carry the writer's tag and the
// question's number, so that every line of the log names who wrote it and
// when in that writer's order.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

namespace soak {

// The dispatcher's class, written out as the other test programs do.
inline constexpr CLSID kClsidFactory = {0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};

inline constexpr UINT kCopy = 2;
inline constexpr UINT kFlags = 0x240;  // FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR
inline constexpr wchar_t kDestination[] = L"D:\\soak";

// "C:\soak\T0-00042": a tag of two characters and five digits, so that every
// line of the soak has the same length.
std::wstring SourcePath(const std::wstring& tag, int number);

struct Run {
  int wrongAnswers = 0;  // answers other than IDYES
  double longestMs = 0;  // the longest single question
};

// Asks `count` copies, numbered from 0, and times each question.
Run AskCopies(ICopyHookW* dispatcher, const std::wstring& tag, int count);

}  // namespace soak
