// Identities of the dispatcher's COM class, interface and type library.
#pragma once

#include <windows.h>

#include "com/copy_hook.h"
#include "com_identities.h"

namespace switchyard {

// The values are cmake/Identities.cmake's.
// Factory
inline constexpr CLSID kClsidFactory = SWITCHYARD_CLSID_FACTORY_INIT;
// IFactory
inline constexpr IID kIidFactory = SWITCHYARD_IID_FACTORY_INIT;
// SWITCHYARDLib, version 1.0
inline constexpr GUID kLibidSwitchyard = SWITCHYARD_LIBID_INIT;
inline constexpr WORD kLibVersionMajor = 1;
inline constexpr WORD kLibVersionMinor = 0;

using com::kIidCopyHookA;
using com::kIidCopyHookW;

// The handler list: one subkey per handler class, named by its CLSID.
inline constexpr wchar_t kHandlerListKey[] = L"Switchyard.Factory\\SwitchyardHandlers";

// Resources.
inline constexpr WORD kRegistryScriptId = 101;  // type "REGISTRY"
inline constexpr WORD kProjectNameStringId = 100;

}  // namespace switchyard
