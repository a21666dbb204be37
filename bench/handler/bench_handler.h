// The floors that the dispatcher bench measures the interceptor against: two
// copy hook classes in one small DLL, listed in the dispatcher's handler list
// and made through COM exactly as the interceptor is.
#pragma once

#include <windows.h>

namespace bench {

// Answers IDYES and does nothing else.
// {5A1EBE01-0000-4000-8000-0000000000B1}
inline constexpr CLSID kClsidNothing = {0x5A1EBE01, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB1}};
inline constexpr char kNameNothing[] = "{5A1EBE01-0000-4000-8000-0000000000B1}";
// Appends the line set with BenchHandlerSetLine to its file (CreateFile,
// WriteFile, CloseHandle), then answers IDYES.
// {5A1EBE02-0000-4000-8000-0000000000B2}
inline constexpr CLSID kClsidAppend = {0x5A1EBE02, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB2}};
inline constexpr char kNameAppend[] = "{5A1EBE02-0000-4000-8000-0000000000B2}";

// Export (cdecl, plain name): the file and the bytes of the line (copied).
using SetLineFn = void(__cdecl*)(const wchar_t* path, const char* bytes, DWORD length);

}  // namespace bench
