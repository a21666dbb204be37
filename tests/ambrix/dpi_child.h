// A test program run again as its own child at another screen resolution: a
// process reads LogPixels once, when it starts, so a child started while the
// setting is changed sees it. The setting is put back as soon as the child
// has read it, so that other programs starting in the prefix meanwhile
// hardly ever see it.
#pragma once

#include <windows.h>

#include <string>

namespace ts {

// Runs this program with --gtest_filter=<filter> while LogPixels is `dpi`,
// and waits for its end; its exit code (0 when all its tests passed).
DWORD RunChildAtDpi(DWORD dpi, const std::wstring& filter);

// In the child: the screen's resolution, read and said to the parent; 0 when
// the program was not started by RunChildAtDpi.
int ChildScreenDpi();

}  // namespace ts
