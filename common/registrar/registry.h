// Registry deletion as registration wants it: what is not there (any more)
// is what a removal asks for, so removing twice is success. The registrar's,
// and the COM kit's registration (type library keys) uses it from here.
#pragma once

#include <windows.h>

namespace registrar {

// The key or value, or a key on the way to it, is not there.
inline bool IsNotFound(LSTATUS rc) { return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND; }

// Deletes a key with everything under it; a key that is not there is success.
inline LSTATUS DeleteTree(HKEY base, const wchar_t* path) {
  const LSTATUS rc = RegDeleteTreeW(base, path);
  return IsNotFound(rc) ? ERROR_SUCCESS : rc;
}

}  // namespace registrar
