// Registry settings of the test prefix replaced for a test and put back.
// What a test changes is first copied under
// HKCU\Software\AmbrixTests\Saved\<slot> and put back from there at the end;
// a run that died half-way is put right by the next one, at its start.
#pragma once

#include <windows.h>

#include <string>

namespace ts {

// A key of the registry replaced for the test: saved, removed, and (when a
// command is given) made a shell\open\command with that default value.
class KeyTreeForTests {
public:
  KeyTreeForTests(const wchar_t* slot, HKEY root, std::wstring path);
  ~KeyTreeForTests();
  KeyTreeForTests(const KeyTreeForTests&) = delete;
  KeyTreeForTests& operator=(const KeyTreeForTests&) = delete;
  void SetCommand(const std::wstring& command);

private:
  const wchar_t* slot_;
  HKEY root_;
  std::wstring path_;
};

// The key of HKCU that holds the screen's LogPixels.
constexpr wchar_t kDesktopKey[] = L"Control Panel\\Desktop";

// LogPixels set to the given resolution while it lives. A process reads it
// once, when it starts.
class LogPixelsForTests {
public:
  explicit LogPixelsForTests(DWORD dpi);
  ~LogPixelsForTests();
  LogPixelsForTests(const LogPixelsForTests&) = delete;
  LogPixelsForTests& operator=(const LogPixelsForTests&) = delete;
};

}  // namespace ts
