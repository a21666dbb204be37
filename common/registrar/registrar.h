// Applies a parsed registrar script to the registry: our own interpreter,
// because the platform's registrar under Wine differs from the documented
// keyword semantics (it keeps `val` entries at unregistration, leaves
// ForceRemove trees half deleted, deletes plain keys that still hold foreign
// values, and undoes a failed registration by unregistering the whole script).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "script/registrar_script.h"

namespace registrar {

// Where each root of a script lands: the real root keys, or (for tests) a
// throwaway key below which each root gets a folder of its own.
struct RootMapping {
  HKEY base;
  std::wstring path;  // below base, no leading or trailing backslash; may be empty
};
using RootResolver = RootMapping (*)(script::RootKey root, void* context);
RootMapping RealRoot(script::RootKey root, void* context);

// Registration that can be taken back: the keys it created and the values it
// replaced, so that a failure later on (in this script or in the type library
// registration after it) leaves the registry as it was. What ForceRemove
// deleted before writing anew is not brought back: it is the class's own
// earlier registration.
class RegistrationJournal {
public:
  RegistrationJournal() = default;
  RegistrationJournal(const RegistrationJournal&) = delete;
  RegistrationJournal& operator=(const RegistrationJournal&) = delete;
  void Rollback();

  void KeyCreated(HKEY base, const std::wstring& path);
  void ValueReplaced(HKEY base, const std::wstring& path, const std::wstring& name, bool existed, DWORD type,
                     std::vector<BYTE> data);

private:
  struct Step {
    bool key;  // a created key, else a replaced value
    HKEY base;
    std::wstring path;
    std::wstring name;
    bool existed = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
  };
  std::vector<Step> steps_;
};

// Writes every entry of the script. On failure everything written so far is
// rolled back through the journal, which the caller may also roll back later.
HRESULT RegisterScript(const script::Script& script, RootResolver resolve, void* context,
                       RegistrationJournal& journal);

// Says whether unregistration takes an entry at the top of a root (and
// everything below it) or leaves it alone.
using EntryFilter = bool (*)(script::RootKey root, const std::string& name);

// Removes the script's entries by their keywords, those at the top of a root
// that `take` (when given) chooses. Goes on after a failure and returns the
// first one; keys and values that are already gone are success.
HRESULT UnregisterScript(const script::Script& script, RootResolver resolve, void* context,
                         EntryFilter take = nullptr);

// Parses the script text (UTF-8 or ASCII) with "%MODULE%" standing for
// modulePath. A script that cannot be parsed gives kScriptRejected.
HRESULT ParseScript(const std::string& text, const std::wstring& modulePath, script::Script& out);
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
inline constexpr HRESULT kScriptRejected = static_cast<HRESULT>(0x8007000D);

}  // namespace registrar
