// "Try it": a sample folder made under the user's temporary folder, and the
// registered copy hooks asked about moving it, as Explorer asks them before a
// drag onto another folder (nothing is moved), so that the dialog appears as
// it will in Explorer. The sample is removed afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace settings {

struct TryResult {
  enum Kind { Allowed, Refused, NoHook, NoSample } kind = NoHook;
  DWORD error = ERROR_SUCCESS;  // why the sample could not be made
  std::wstring sample;          // the sample folder that was asked about
};
// Asks on the calling thread, which must be in a single-threaded apartment;
// `owner` is the window the hooks are given, as Explorer gives its own.
TryResult TryMovingASample(HWND owner);

}  // namespace settings
