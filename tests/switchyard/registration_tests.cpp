// DllRegisterServer / DllUnregisterServer of a copy of Switchyard.dll,
// checked in the registry of the test prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "switchyard_fixture.h"

using sy::kApprovedKey;
using sy::kClsidText;
using sy::KeyExists;
using sy::SubkeyNames;
using sy::ValueNames;

namespace {

// Both paths are relative to HKEY_CLASSES_ROOT and take their GUID texts from the fixture's
// header, so a changed GUID is corrected there and not in each expectation.
const std::wstring kClsidKey = std::wstring(L"CLSID\\") + kClsidText;
const std::wstring kTypeLibKey = std::wstring(L"TypeLib\\") + sy::kLibidText;

// A key's values (name -> text; "" is the default) and subkeys, as a test sees them.
struct KeyContent {
  std::map<std::wstring, std::wstring> values;
  std::vector<std::wstring> subkeys;
};

// Gathers a key's values and subkeys through the fixture's readers. A missing key yields the same
// empty content as a key that holds nothing, so the caller has to check for existence first.
KeyContent Content(HKEY root, const std::wstring& path) {
  KeyContent c;
  for (const auto& name : ValueNames(root, path)) {
    std::wstring text;
    // ReadString accepts REG_SZ alone, so a value of another type fails the test here and enters
    // the map with empty text. The name "" reads the default value.
    EXPECT_TRUE(sy::ReadString(root, path, name.c_str(), text)) << ts::Narrow(path) << " " << ts::Narrow(name);
    c.values[name] = text;
  }
  c.subkeys = SubkeyNames(root, path);
  // Enumeration order should not matter to a test. The comparison must stay the same as the one in
  // ExpectKey, or two equal sets could end up in different orders and compare unequal.
  std::sort(c.subkeys.begin(), c.subkeys.end(),
            [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
  return c;
}

// The key holds exactly these values and (when given) exactly these subkeys.
void ExpectKey(HKEY root, const std::wstring& path, const std::map<std::wstring, std::wstring>& values,
               std::vector<std::wstring> subkeys, bool checkSubkeys = true) {
  SCOPED_TRACE(ts::Narrow(path));
  // Without this check a missing key would pass wherever no values and no subkeys are expected, as
  // for Programmable below. A failed ASSERT leaves this helper only; the calling test goes on with
  // its next check.
  ASSERT_TRUE(KeyExists(root, path));
  const KeyContent c = Content(root, path);
  EXPECT_EQ(c.values, values);
  if (checkSubkeys) {
    std::sort(subkeys.begin(), subkeys.end(),
              [](const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) < 0; });
    // Sorting ignores case but this comparison does not: a subkey written as "Clsid" would fail
    // against "CLSID".
    EXPECT_EQ(c.subkeys, subkeys);
  }
}

// Everything the registration writes, with exactly its texts.
void ExpectRegistered(const std::wstring& module) {
  const HKEY cr = HKEY_CLASSES_ROOT;
  ExpectKey(cr, L"Switchyard.Factory.1", {{L"", L"Factory Class"}}, {L"CLSID"});
  ExpectKey(cr, L"Switchyard.Factory.1\\CLSID", {{L"", kClsidText}}, {});
  // Exactly two subkeys are allowed here. A handler list would be a third, SwitchyardHandlers, so
  // a test that calls this function has to make the list missing first.
  ExpectKey(cr, L"Switchyard.Factory", {{L"", L"Factory Class"}}, {L"CLSID", L"CurVer"});
  ExpectKey(cr, L"Switchyard.Factory\\CLSID", {{L"", kClsidText}}, {});
  ExpectKey(cr, L"Switchyard.Factory\\CurVer", {{L"", L"Switchyard.Factory.1"}}, {});
  // The order of this list is free, since ExpectKey sorts it: ProgID, for example, ends up between
  // InprocServer32 and Programmable.
  ExpectKey(cr, kClsidKey, {{L"", L"Factory Class"}},
            {L"ProgID", L"VersionIndependentProgID", L"Programmable", L"InprocServer32", L"TypeLib"});
  ExpectKey(cr, kClsidKey + L"\\ProgID", {{L"", L"Switchyard.Factory.1"}}, {});
  ExpectKey(cr, kClsidKey + L"\\VersionIndependentProgID", {{L"", L"Switchyard.Factory"}}, {});
  ExpectKey(cr, kClsidKey + L"\\Programmable", {}, {});
  ExpectKey(cr, kClsidKey + L"\\InprocServer32", {{L"", module}, {L"ThreadingModel", L"Both"}}, {});
  ExpectKey(cr, kClsidKey + L"\\TypeLib", {{L"", sy::kLibidText}}, {});
  // Only the handler's own subkey is compared in full. The CopyHookHandlers key above it is
  // shared, and other hooks may stand there.
  for (const wchar_t* owner : {L"Directory", L"Printers"}) {
    const std::wstring hooks = std::wstring(owner) + L"\\shellex\\CopyHookHandlers";
    ExpectKey(cr, hooks + L"\\SwitchyardFactory", {{L"", kClsidText}}, {});
  }
  std::wstring approved;
  // Approved holds one value per shell extension, named by its CLSID, so this one value is read
  // instead of comparing the whole key.
  EXPECT_TRUE(sy::ReadString(HKEY_LOCAL_MACHINE, kApprovedKey, kClsidText, approved));
  EXPECT_EQ(approved, L"Switchyard Factory");
  // The type library, under its LIBID, version 1.0, neutral locale.
  std::wstring path;
  EXPECT_TRUE(sy::ReadString(cr, kTypeLibKey + L"\\1.0\\0\\" + ts::kTypeLibPlatform, nullptr, path));
  EXPECT_EQ(path, module);
  std::wstring helpString;
  EXPECT_TRUE(sy::ReadString(cr, kTypeLibKey + L"\\1.0", nullptr, helpString));
  EXPECT_EQ(helpString, L"Switchyard 1.0 Type Library");
}

// Switchyard.Factory is left out on purpose: it outlives unregistration while the handler list is
// under it, so each test states its own expectation for that key.
void ExpectNothingOfOurs() {
  const HKEY cr = HKEY_CLASSES_ROOT;
  EXPECT_FALSE(KeyExists(cr, L"Switchyard.Factory.1"));
  EXPECT_FALSE(KeyExists(cr, kClsidKey));
  EXPECT_FALSE(KeyExists(cr, L"Directory\\shellex\\CopyHookHandlers\\SwitchyardFactory"));
  EXPECT_FALSE(KeyExists(cr, L"Printers\\shellex\\CopyHookHandlers\\SwitchyardFactory"));
  EXPECT_FALSE(sy::ValueExists(HKEY_LOCAL_MACHINE, kApprovedKey, kClsidText));
  EXPECT_FALSE(KeyExists(cr, kTypeLibKey));
  // The interface ID is that of kIidFactory, so this entry belongs to the type library's
  // registration and has to go with it.
  EXPECT_FALSE(KeyExists(cr, std::wstring(L"Interface\\{F30EC3AC-93AE-11D3-BB7D-00C0F045F61B}")));
  // Guards against a removal that goes too far up: the parent CLSID key holds every other class as
  // well.
  EXPECT_TRUE(KeyExists(cr, L"CLSID"));
}

}  // namespace

TEST(Registration, WritesTheLayoutWithTheModulePath) {
  // Declared first so that it records the shared keys before Register touches them. Destruction
  // runs in reverse: the copy is unloaded, the handler list is put back, and the shared keys are
  // restored last.
  sy::SharedKeys shared;
  sy::HandlerList none({}, sy::HandlerList::kMissing);
  sy::SwitchyardCopy copy(false);
  ASSERT_EQ(copy.Register(), S_OK);
  ExpectRegistered(copy.dllPath());
  // And COM finds the registered class by its ProgIDs.
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(L"Switchyard.Factory", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, sy::kClsidFactory));
  EXPECT_EQ(CLSIDFromProgID(L"Switchyard.Factory.1", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, sy::kClsidFactory));

  ASSERT_EQ(copy.Unregister(), S_OK);
  ExpectNothingOfOurs();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Switchyard.Factory"));
  // Keys that only the registration had made go with it.
  if (!shared.directory) {
    // The flag was taken before Register. If Directory was already there, nothing is claimed about
    // it, because it may hold entries of others.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Directory"));
  }
  if (!shared.printers) {
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Printers"));
  }
  EXPECT_EQ(copy.Unregister(), S_OK) << "unregistering what is gone is success";
}

TEST(Registration, TwiceLeavesOneSetAndNothingExtraUnderTheClassKey) {
  sy::SharedKeys shared;
  sy::HandlerList none({}, sy::HandlerList::kMissing);
  sy::SwitchyardCopy copy(false);
  ASSERT_EQ(copy.Register(), S_OK);
  // Leftovers of some older registration under the class's key go with it.
  sy::SetString(HKEY_CLASSES_ROOT, kClsidKey + L"\\LocalServer32", nullptr, L"C:\\old.exe");
  // The leftovers sit at three places: a subkey, a value on the class key itself, and a nested
  // key. LocalServer32, for example, would be a sixth subkey where ExpectRegistered allows five.
  sy::SetString(HKEY_CLASSES_ROOT, kClsidKey, L"AppID", L"{00000000-0000-0000-0000-000000000001}");
  // Programmable is expected to be empty, so this catches a registration that clears the class key
  // but leaves the contents of the subkeys it writes again.
  sy::SetString(HKEY_CLASSES_ROOT, kClsidKey + L"\\Programmable\\Old", nullptr, L"x");
  ASSERT_EQ(copy.Register(), S_OK);
  ExpectRegistered(copy.dllPath());
  ASSERT_EQ(copy.Unregister(), S_OK);
  ExpectNothingOfOurs();
}

TEST(Registration, UnregistrationKeepsSharedKeysThatHoldOtherEntries) {
  sy::SharedKeys shared;
  sy::HandlerList list({"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"});
  const HKEY cr = HKEY_CLASSES_ROOT;
  const std::wstring otherClsid = L"{0A1B2C3D-0000-4000-8000-00000000C0DE}";
  sy::SwitchyardCopy copy(false);
  ASSERT_EQ(copy.Register(), S_OK);
  // Other software's entries beside ours.
  sy::SetString(cr, L"Directory\\shellex\\CopyHookHandlers\\OtherHook", nullptr, otherClsid);
  // Removal must treat a key as in use when it has a value but no subkeys; counting subkeys alone
  // would delete this one.
  sy::SetString(cr, L"Printers\\shellex", L"Foreign", L"value");  // a named value only
  sy::SetString(HKEY_LOCAL_MACHINE, kApprovedKey, otherClsid.c_str(), L"Other Extension");

  ASSERT_EQ(copy.Unregister(), S_OK);
  ExpectNothingOfOurs();
  ExpectKey(cr, L"Directory\\shellex\\CopyHookHandlers", {}, {L"OtherHook"});
  ExpectKey(cr, L"Directory\\shellex\\CopyHookHandlers\\OtherHook", {{L"", otherClsid}}, {});
  ExpectKey(cr, L"Printers\\shellex", {{L"Foreign", L"value"}}, {});  // CopyHookHandlers went: it was empty
  EXPECT_TRUE(KeyExists(cr, L"Printers"));
  std::wstring other;
  EXPECT_TRUE(sy::ReadString(HKEY_LOCAL_MACHINE, kApprovedKey, otherClsid.c_str(), other));
  EXPECT_EQ(other, L"Other Extension");
  // Switchyard.Factory still holds the handler list: it stays with it.
  ExpectKey(cr, L"Switchyard.Factory", {{L"", L"Factory Class"}}, {L"SwitchyardHandlers"});
  EXPECT_EQ(sy::HandlerList::Enumerated(), (std::vector<std::string>{"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"}));

  // What the test planted goes again.
  sy::DeleteValue(HKEY_LOCAL_MACHINE, kApprovedKey, otherClsid.c_str());
  // If Directory did not exist before the test, the whole tree is the test's own and can go.
  // Otherwise only the planted hook is removed.
  if (!shared.directory) sy::DeleteTree(cr, L"Directory");
  else sy::DeleteTree(cr, L"Directory\\shellex\\CopyHookHandlers\\OtherHook");
  if (!shared.printers) sy::DeleteTree(cr, L"Printers");
  else sy::DeleteValue(cr, L"Printers\\shellex", L"Foreign");
}

TEST(Registration, RegistrationWithTheHandlerListInPlaceLeavesIt) {
  sy::SharedKeys shared;
  sy::HandlerList list({"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"});
  // The empty subkey name addresses the list key itself, so the test covers a value on the list as
  // well as a subkey in it.
  list.SetValue("", L"Note", L"installer");
  sy::SwitchyardCopy copy(false);
  ASSERT_EQ(copy.Register(), S_OK);
  ExpectKey(HKEY_CLASSES_ROOT, L"Switchyard.Factory", {{L"", L"Factory Class"}},
            {L"CLSID", L"CurVer", L"SwitchyardHandlers"});
  ExpectKey(HKEY_CLASSES_ROOT, sy::kHandlerListKey, {{L"Note", L"installer"}},
            {L"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"});
  ASSERT_EQ(copy.Unregister(), S_OK);
  ExpectKey(HKEY_CLASSES_ROOT, sy::kHandlerListKey, {{L"Note", L"installer"}},
            {L"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}"});
}

TEST(Registration, AScriptThatCannotBeParsedWritesNothing) {
  sy::SharedKeys shared;
  sy::HandlerList none({}, sy::HandlerList::kMissing);
  // Good entries first, then one the interpreter does not read: nothing of
  // the good ones may be written either.
  const std::string broken =
      "HKCR\r\n{\r\n\tSwitchyard.Factory.1 = s 'Factory Class'\r\n\t{\r\n\t\tCLSID = s '{F30EC3AD-93AE-11D3-BB7D-"
      "00C0F045F61B}'\r\n\t}\r\n\tSwitchyard.Factory = b '00FF'\r\n}\r\n";
  // The script must be passed as a std::string. A bare string literal would convert to bool and
  // pick the other constructor, which loads the copy with its script unchanged.
  sy::SwitchyardCopy copy(broken);
  const HRESULT hr = copy.Register();
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
  // Switchyard.Factory.1 precedes the unreadable entry in the script, so an interpreter that wrote
  // while it parsed would leave that key behind and fail here.
  ExpectNothingOfOurs();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Switchyard.Factory"));
  EXPECT_EQ(copy.Unregister(), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << "nor is anything removed by it";
}
