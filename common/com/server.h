// An in-process COM server described as data: its class table and its
// embedded type libraries. One class object kind serves every class, and one
// registration applies each class's registrar script and registers the type
// libraries, taking everything back when a step fails.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <cstddef>

namespace com {

// The instance maker of a class. `outer` is null, or set with riid
// IID_IUnknown (aggregation); a class that cannot be aggregated answers
// CLASS_E_NOAGGREGATION.
using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID riid, void** ppv);

struct ClassEntry {
  const CLSID* clsid;
  CreateInstanceFn createInstance;
  WORD registryScript;    // the "REGISTRY" resource that holds the class's registrar script
  IUnknown* classObject;  // made on the first request, kept until the module ends
};

// Type libraries are written and registered for the module's own width: the
// "win32" or "win64" subkey under a library's version and locale.
inline constexpr SYSKIND kTypeLibSysKind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
inline constexpr const wchar_t* kTypeLibPlatform = sizeof(void*) == 8 ? L"win64" : L"win32";
// The subkey the DLL of the other width registers beside it.
inline constexpr const wchar_t* kOtherTypeLibPlatform = sizeof(void*) == 8 ? L"win32" : L"win64";

// A type library embedded in the DLL. Resource 1 is registered under the
// DLL's path, any other one n under "<path>\n".
struct TypeLibrary {
  const GUID* libid;
  WORD major;
  WORD minor;
  LCID lcid;
  WORD resource;  // "TYPELIB" resource id
};

struct Server {
  ClassEntry* classes;
  std::size_t classCount;
  // Registered in this order (a library that refers to another comes after
  // it), unregistered in the reverse order.
  const TypeLibrary* typeLibraries;
  std::size_t typeLibraryCount;
};

// The DLL's own description, defined beside its DllMain. common/com/exports.cpp,
// linked into the DLL through its .def file, serves the four exports from it.
extern const Server kServer;

// The module's part of DllMain, after the DLL's own: process attach sets up
// the module state; process detach gives up the class objects and ends it,
// except at process termination (reserved set), when other DLLs' threads and
// locks may be gone and memory goes with the process. Returns TRUE.
BOOL ModuleMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// DllGetClassObject: the class object of clsid, as riid; CLASS_E_CLASSNOTAVAILABLE
// for a class the table does not have. The class table's own reference to a
// class object does not lock the module; any other reference does.
HRESULT GetClassObject(const Server& server, REFCLSID clsid, REFIID riid, void** ppv);
// Process detach: gives up the table's references.
void ReleaseClassObjects(const Server& server);

// DllCanUnloadNow: S_OK while the module lock count is 0, else S_FALSE.
HRESULT CanUnloadNow();

// DllRegisterServer: every class's registrar script, "%MODULE%" standing for
// the DLL's path, then the type libraries. A failure takes back what this
// registration wrote and is returned.
HRESULT RegisterServer(const Server& server);
// DllUnregisterServer: the type libraries, then every class's script entries.
// While the DLL of the other width is registered too (64-bit Windows), only
// what each registry view has for itself goes: the class keys, the Approved
// value and this width's type library paths; the keys both share stay for it.
// Goes on after a failure and returns the first one (the scripts' before the
// type libraries'); what is not registered is success.
HRESULT UnregisterServer(const Server& server);

}  // namespace com
