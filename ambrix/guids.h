// Identities of the interceptor's COM class and type libraries.
#pragma once

#include <windows.h>

#include "com/copy_hook.h"

namespace ambrix {

// {E5335CFF-AE96-40E8-85AF-65BAF412FE51}
inline constexpr CLSID kClsidHandler = {0xE5335CFF, 0xAE96, 0x40E8, {0x85, 0xAF, 0x65, 0xBA, 0xF4, 0x12, 0xFE, 0x51}};
// {12114CA6-8045-4390-B0D4-827D01C10BC3}
inline constexpr IID kIidHandlerDispatch = {0x12114CA6, 0x8045, 0x4390, {0xB0, 0xD4, 0x82, 0x7D, 0x01, 0xC1, 0x0B, 0xC3}};
// {5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}, version 1.0, locale 0x409
inline constexpr GUID kLibidAmbrix = {0x5ABB4964, 0x5FE5, 0x4DA9, {0xAB, 0xA6, 0x56, 0x72, 0xA8, 0xDE, 0x0A, 0xE1}};
// The shell-interfaces type library that declares ICopyHookA and ICopyHookW.
// {7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31}, version 1.0, neutral locale
inline constexpr GUID kLibidShellCopyHook = {0x7D3F2E1A, 0x5C4B, 0x4E8A, {0x9B, 0x61, 0x2A, 0x9C, 0x0F, 0x4D, 0x6E, 0x31}};

using com::kIidCopyHookA;
using com::kIidCopyHookW;

// Resources: the registrar script, and the two type libraries (ours, and the
// shell interfaces it refers to).
inline constexpr WORD kRegistryScriptId = 101;  // type "REGISTRY"
inline constexpr WORD kAmbrixTypeLibId = 1;     // type "TYPELIB"
inline constexpr WORD kShellTypeLibId = 2;

}  // namespace ambrix
