// What is in effect on this machine, as Explorer finds it: which widths have
// the dispatcher and the interceptor registered (the registry's 64-bit and
// 32-bit views), and the path and version of each registered DLL; and
// Explorer restarted so that it loads them anew.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace settings {

struct RegisteredDll {
  std::wstring component;  // "Switchyard" or "Ambrix"
  std::wstring path;       // empty when not registered in this view
  std::wstring version;    // "1.2.3.0", empty when the file has none
};
struct RegisteredView {
  int bits = 32;               // 64 or 32
  bool handlerListed = false;  // the dispatcher's copy hook entry and the interceptor in its handler list
  std::vector<RegisteredDll> dlls;
  bool registered() const;
};
// The views this Windows has: the 64-bit one first on 64-bit Windows.
std::vector<RegisteredView> ReadRegisteredViews();

// Lines for the window, one per view and DLL.
std::wstring DescribeViews(const std::vector<RegisteredView>& views, const std::wstring& registeredFormat,
                           const std::wstring& notRegisteredFormat);

// Asks Explorer to close and starts it again, through the Restart Manager
// (as an installer restarts the programs that hold its files): ERROR_SUCCESS
// or the failure.
DWORD RestartExplorer();

}  // namespace settings
