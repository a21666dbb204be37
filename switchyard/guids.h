// Identities of the dispatcher's COM class, interface and type library.
#pragma once

#include <windows.h>

#include "com/copy_hook.h"

namespace switchyard {

// Factory {F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}
inline constexpr CLSID kClsidFactory = {0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
// IFactory {F30EC3AC-93AE-11D3-BB7D-00C0F045F61B}
inline constexpr IID kIidFactory = {0xF30EC3AC, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
// SWITCHYARDLib {F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}, version 1.0
inline constexpr GUID kLibidSwitchyard = {0xF30EC3A0, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}};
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
