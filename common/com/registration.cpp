#include <windows.h>
#include <oleauto.h>

#include <cstring>
#include <string>

#include "../registrar/registrar.h"
#include "../registrar/registry.h"
#include "../win32_raii.h"
#include "module.h"
#include "server.h"

namespace com {

namespace {

HRESULT LastError() {
  const DWORD e = GetLastError();
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

HRESULT LoadScriptText(WORD id, std::string& out) {
  const HINSTANCE module = ModuleInstance();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
  if (!info) return LastError();
  HGLOBAL data = LoadResource(module, info);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return LastError();
  out.assign(static_cast<const char*>(bytes), SizeofResource(module, info));
  return S_OK;
}

// On 64-bit Windows each width has a registry view of its own for the
// classes and the machine's software settings (the shell's Approved list
// among them); the other keys our scripts write (the ProgIDs, the shell's
// handler lists, the dispatcher's handler list) are one for both widths.
bool IsPerViewEntry(registrar::script::RootKey root, const std::string& name) {
  using registrar::script::RootKey;
  return (root == RootKey::ClassesRoot && _stricmp(name.c_str(), "CLSID") == 0) ||
         (root == RootKey::LocalMachine && _stricmp(name.c_str(), "Software") == 0);
}

// Whether the DLL of the other width has the class registered in the other
// registry view. A 32-bit process has one only under WoW64.
bool OtherWidthHasClass(const CLSID& clsid) {
  REGSAM view = KEY_WOW64_32KEY;
  if (sizeof(void*) == 4) {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    view = KEY_WOW64_64KEY;
  }
  wchar_t text[40] = {};
  if (!StringFromGUID2(clsid, text, 40)) return false;
  const std::wstring path = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
  raii::unique_hkey key;
  return RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS;
}

// Applies (registering) or removes one class's registrar script; `perViewOnly`
// removes just the entries of this width's registry view.
HRESULT UpdateClassRegistry(const ClassEntry& entry, const std::wstring& modulePath, bool registering,
                            bool perViewOnly, registrar::RegistrationJournal& journal) {
  std::string text;
  if (HRESULT hr = LoadScriptText(entry.registryScript, text); FAILED(hr)) return hr;
  registrar::script::Script parsed;
  // A script that cannot be parsed is refused as a whole: nothing is written.
  if (HRESULT hr = registrar::ParseScript(text, modulePath, parsed); FAILED(hr)) return hr;
  if (registering) return registrar::RegisterScript(parsed, &registrar::RealRoot, nullptr, journal);
  return registrar::UnregisterScript(parsed, &registrar::RealRoot, nullptr, perViewOnly ? &IsPerViewEntry : nullptr);
}

// A type library's version numbers as its registry key names them.
std::wstring Hex(WORD n) {
  std::wstring out;
  do {
    out.insert(out.begin(), L"0123456789abcdef"[n & 0xF]);
    n = static_cast<WORD>(n >> 4);
  } while (n);
  return out;
}

// The path a type library is loaded and registered under.
std::wstring TypeLibraryPath(const std::wstring& modulePath, const TypeLibrary& library) {
  if (library.resource == 1) return modulePath;
  return modulePath + L"\\" + std::to_wstring(library.resource);
}

HRESULT RegisterTypeLibrary(const std::wstring& path, const std::wstring& folder) {
  // RegisterTypeLib with the exact path: LoadTypeLibEx(REGKIND_REGISTER)
  // would record it with a "\\?\" prefix under Wine, and without the index
  // of a library that is not the DLL's first one. The help folder is the
  // DLL's, which is what the registration derives from a plain path anyway.
  raii::com_ptr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.put());
  if (FAILED(hr)) return hr;
  std::wstring exact = path;  // RegisterTypeLib takes non-const paths
  std::wstring helpFolder = folder;
  return RegisterTypeLib(lib.get(), &exact[0], &helpFolder[0]);
}

HRESULT UnregisterTypeLibrary(const TypeLibrary& library) {
  // Not registered (any more) is what unregistration wants. UnRegisterTypeLib
  // reports that as TYPE_E_REGISTRYACCESS on Windows but E_INVALIDARG under
  // Wine, so this width's key is looked for first. The TypeLib key is shared
  // by both registry views: the other width's registration, beside ours under
  // the same version and locale, is no reason to call it.
  wchar_t libid[40] = {};
  if (!StringFromGUID2(*library.libid, libid, 40)) return E_UNEXPECTED;
  const std::wstring localeKey = std::wstring(L"TypeLib\\") + libid + L"\\" + Hex(library.major) + L"." +
                                 Hex(library.minor) + L"\\" + Hex(static_cast<WORD>(library.lcid));
  const std::wstring platformKey = localeKey + L"\\" + kTypeLibPlatform;
  raii::unique_hkey key;
  const LSTATUS rc = RegOpenKeyExW(HKEY_CLASSES_ROOT, platformKey.c_str(), 0, KEY_READ, key.put());
  if (registrar::IsNotFound(rc)) return S_OK;
  key.reset();
  // While the other width has the library registered too, only our platform
  // key goes: UnRegisterTypeLib would also take the interfaces' keys out of
  // both registry views, which the other width's registration still needs.
  const std::wstring otherKey = localeKey + L"\\" + kOtherTypeLibPlatform;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, otherKey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
    key.reset();
    return HRESULT_FROM_WIN32(registrar::DeleteTree(HKEY_CLASSES_ROOT, platformKey.c_str()));
  }
  const HRESULT hr = UnRegisterTypeLib(*library.libid, library.major, library.minor, library.lcid, kTypeLibSysKind);
  if (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED) return S_OK;
  return hr;
}

}  // namespace

HRESULT RegisterServer(const Server& server) {
  const std::wstring path = ModulePath(ModuleInstance());
  if (path.empty()) return LastError();
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  registrar::RegistrationJournal journal;
  for (std::size_t i = 0; i < server.classCount; ++i) {
    if (HRESULT hr = UpdateClassRegistry(server.classes[i], path, true, false, journal); FAILED(hr)) {
      journal.Rollback();
      return hr;
    }
  }
  for (std::size_t i = 0; i < server.typeLibraryCount; ++i) {
    const TypeLibrary& library = server.typeLibraries[i];
    if (HRESULT hr = RegisterTypeLibrary(TypeLibraryPath(path, library), folder); FAILED(hr)) {
      while (i-- > 0) UnregisterTypeLibrary(server.typeLibraries[i]);  // best effort, as the rollback
      journal.Rollback();
      return hr;
    }
  }
  return S_OK;
}

HRESULT UnregisterServer(const Server& server) {
  HRESULT typeLibraries = S_OK;
  for (std::size_t i = server.typeLibraryCount; i-- > 0;) {
    const HRESULT hr = UnregisterTypeLibrary(server.typeLibraries[i]);
    if (FAILED(hr) && SUCCEEDED(typeLibraries)) typeLibraries = hr;
  }
  const std::wstring path = ModulePath(ModuleInstance());
  if (path.empty()) return LastError();
  registrar::RegistrationJournal unused;
  HRESULT entries = S_OK;
  for (std::size_t i = 0; i < server.classCount; ++i) {
    // The other width's registration of the class shares all but the keys
    // of each registry view with ours: those stay while it is there.
    const bool perViewOnly = OtherWidthHasClass(*server.classes[i].clsid);
    const HRESULT hr = UpdateClassRegistry(server.classes[i], path, false, perViewOnly, unused);
    if (FAILED(hr) && SUCCEEDED(entries)) entries = hr;
  }
  return FAILED(entries) ? entries : typeLibraries;
}

}  // namespace com
