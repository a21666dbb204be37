// The shell's side of a copy hook question: the handlers registered for
// folders (or printers) read in the registry's order, each created once
// through COM as the shell keeps them for a whole operation, and asked in
// turn until one does not say IDYES. The stand-in of the shell (shellop) and
// the settings window's "Try it" both ask through this, as Explorer would.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "../win32_raii.h"

namespace shell {

inline constexpr wchar_t kFolderCopyHooks[] = L"Directory\\shellex\\CopyHookHandlers";
inline constexpr wchar_t kPrinterCopyHooks[] = L"Printers\\shellex\\CopyHookHandlers";

struct CopyHook {
  std::wstring name;       // the subkey's name, e.g. SwitchyardFactory
  std::wstring clsidText;  // its default value
  raii::com_ptr<ICopyHookW> wide;
  raii::com_ptr<ICopyHookA> ansi;
};

// The handlers under HKEY_CLASSES_ROOT\<keyPath>, in the order the registry
// lists them, the way the shell finds them.
std::vector<CopyHook> ReadCopyHooks(const wchar_t* keyPath);

// Why a handler was not created.
enum class NotCreated { NotAClsid, CannotCreate };

// Creates each handler once, asking for the wide interface first and the ANSI
// one when the handler lacks it (or only the ANSI one). A handler that cannot
// be created is skipped, as the shell skips it, and reported to `skipped`
// (with the failure for CannotCreate); the result is false when any was.
bool CreateCopyHooks(std::vector<CopyHook>& hooks, bool ansiOnly,
                     const std::function<void(const CopyHook&, NotCreated, HRESULT)>& skipped);

// One question to every created handler, in order, until one does not say
// IDYES; `answered` hears each answer with the width asked ('W' or 'A').
// IDYES when none says otherwise.
UINT AskCopyHooks(const std::vector<CopyHook>& hooks, HWND owner, UINT func, UINT flags, const std::wstring& source,
                  const std::wstring* destination,
                  const std::function<void(const CopyHook&, wchar_t width, UINT answer)>& answered);

}  // namespace shell
