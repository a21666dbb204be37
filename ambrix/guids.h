// Identities of the interceptor's COM class and type libraries.
#pragma once

#include <windows.h>

#include "com/copy_hook.h"
#include "com_identities.h"

namespace ambrix {

// The values are cmake/Identities.cmake's.
// Handler
inline constexpr CLSID kClsidHandler = AMBRIX_CLSID_HANDLER_INIT;
// _Handler, its dual interface
inline constexpr IID kIidHandlerDispatch = AMBRIX_IID_HANDLER_DISPATCH_INIT;
// The Ambrix type library, version 1.0, locale 0x409
inline constexpr GUID kLibidAmbrix = AMBRIX_LIBID_INIT;
// The shell-interfaces type library that declares ICopyHookA and ICopyHookW,
// version 1.0, neutral locale
inline constexpr GUID kLibidShellCopyHook = AMBRIX_LIBID_SHELL_COPY_HOOK_INIT;

using com::kIidCopyHookA;
using com::kIidCopyHookW;

// Resources: the registrar script, and the two type libraries (ours, and the
// shell interfaces it refers to).
inline constexpr WORD kRegistryScriptId = 101;  // type "REGISTRY"
inline constexpr WORD kAmbrixTypeLibId = 1;     // type "TYPELIB"
inline constexpr WORD kShellTypeLibId = 2;

}  // namespace ambrix
