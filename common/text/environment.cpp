#include "environment.h"

#include <windows.h>

namespace text {

std::wstring ExpandEnvironment(std::wstring_view text) {
  const std::wstring given(text);
  // The size the expansion needs, then the expansion; a variable that grows
  // in between is tried again.
  std::wstring out(given.size() + 64, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = ExpandEnvironmentStringsW(given.c_str(), &out[0], static_cast<DWORD>(out.size()));
    if (n == 0) return given;
    if (n <= out.size()) {
      out.resize(n - 1);  // without the NUL
      return out;
    }
    out.assign(n, L'\0');
  }
  return given;
}

}  // namespace text
