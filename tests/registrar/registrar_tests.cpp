// The registrar script interpreter of both DLLs on a throwaway key: each root
// of a script lands in a folder of its own under
// HKCU\Software\SwitchyardRegistrarTest-<pid>.
#include <gtest/gtest.h>

#include <map>

#include "registrar.h"
#include "switchyard_fixture.h"

using registrar::RegistrationJournal;
using registrar::RootMapping;
using registrar::script::RootKey;

namespace {

// The fixture reaches the interpreter through Resolve, which sends the roots of a script to
// folders below base_. Register and Unregister each parse the script text afresh, so a test can
// plant foreign data between the two calls. The reading helpers and Plant take paths relative to
// base_, such as HKCR\A.
class Registrar : public testing::Test {
protected:
  // Deletes before it creates: a run that ended before TearDown may have left a tree under the
  // same process id, and the tests count on an empty folder.
  void SetUp() override {
    base_ = L"Software\\SwitchyardRegistrarTest-" + std::to_wstring(GetCurrentProcessId());
    sy::DeleteTree(HKEY_CURRENT_USER, base_);
    sy::CreateKey(HKEY_CURRENT_USER, base_);
  }
  void TearDown() override { sy::DeleteTree(HKEY_CURRENT_USER, base_); }

  // Static, so that its address can be handed over as the callback; the fixture comes back through
  // self. Every root other than LocalMachine lands in the HKCR folder, so a test script that used
  // HKCU would mix its keys with those of HKCR.
  static RootMapping Resolve(RootKey root, void* self) {
    auto* t = static_cast<Registrar*>(self);
    return {HKEY_CURRENT_USER, t->base_ + (root == RootKey::LocalMachine ? L"\\HKLM" : L"\\HKCR")};
  }
  std::wstring Path(const std::wstring& below) const { return base_ + L"\\" + below; }

  // A script that fails to parse returns before a journal exists or a key is written. The journal
  // is local and ends with the call, yet the tests read the keys afterwards: a journal that goes
  // out of scope after a success has to leave them in place.
  HRESULT Register(const std::string& text, const std::wstring& module = L"C:\\dir\\Switchyard.dll") {
    registrar::script::Script s;
    if (HRESULT hr = registrar::ParseScript(text, module, s); FAILED(hr)) return hr;
    RegistrationJournal journal;
    return registrar::RegisterScript(s, &Resolve, this, journal);
  }
  // The module path here differs from the one Register uses by default, so removal must not depend
  // on the stored data matching what the script would write now. A null filter takes every entry.
  HRESULT Unregister(const std::string& text, registrar::EntryFilter take = nullptr) {
    registrar::script::Script s;
    if (HRESULT hr = registrar::ParseScript(text, L"C:\\x.dll", s); FAILED(hr)) return hr;
    return registrar::UnregisterScript(s, &Resolve, this, take);
  }
  bool Exists(const std::wstring& below) const { return sy::KeyExists(HKEY_CURRENT_USER, Path(below)); }
  std::wstring Text(const std::wstring& below, const wchar_t* name = nullptr) const {
    std::wstring out;
    return sy::ReadString(HKEY_CURRENT_USER, Path(below), name, out) ? out : L"<none>";
  }
  // Tests plant several levels at once, such as {X}\Old\Older\Oldest, and rely on the missing keys
  // along the path being created.
  void Plant(const std::wstring& below, const wchar_t* name, const std::wstring& value) const {
    sy::SetString(HKEY_CURRENT_USER, Path(below), name, value);
  }
  std::vector<std::wstring> Subkeys(const std::wstring& below) const {
    return sy::SubkeyNames(HKEY_CURRENT_USER, Path(below));
  }

  // Relative to HKEY_CURRENT_USER and without a trailing backslash; Path and Resolve add the
  // separator. SetUp must fill it before either is used.
  std::wstring base_;
};

}  // namespace

TEST_F(Registrar, WritesKeysDefaultValuesNamedValuesAndNumbers) {
  ASSERT_EQ(Register("HKCR { 'Two Words' = s 'it''s %MODULE%' { val Model = s 'Apartment' val Count = d '0x2A' "
                     "Empty } NoRemove Shared { Inner = s '100%%' } }\n"
                     "HKLM { Software { val Approved = s 'yes' } }"),
            S_OK);
  EXPECT_EQ(Text(L"HKCR\\Two Words"), L"it's C:\\dir\\Switchyard.dll");
  EXPECT_EQ(Text(L"HKCR\\Two Words", L"Model"), L"Apartment");
  raii::unique_hkey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Path(L"HKCR\\Two Words").c_str(), 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
  // The query reads size as the room in the buffer, so it has to hold the four bytes of n before
  // the call.
  DWORD type = 0, n = 0, size = sizeof n;
  ASSERT_EQ(RegQueryValueExW(key.get(), L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(n, 42u);
  EXPECT_TRUE(Exists(L"HKCR\\Two Words\\Empty"));
  // The null name asks for the default value. Empty has to exist as a key without one, which is
  // not the same as a default value holding an empty string.
  EXPECT_FALSE(sy::ValueExists(HKEY_CURRENT_USER, Path(L"HKCR\\Two Words\\Empty"), nullptr))
      << "no value given, none written";
  EXPECT_EQ(Text(L"HKCR\\Shared\\Inner"), L"100%");
  EXPECT_EQ(Text(L"HKLM\\Software", L"Approved"), L"yes");
}

TEST_F(Registrar, PlainKeysGoAtUnregistrationOnlyWhenNothingElseIsInThem) {
  const std::string script = "HKCR { A = s 'a' { B = s 'b' } C { D { E = s 'e' } } F = s 'f' G { val V = s 'v' } }";
  ASSERT_EQ(Register(script), S_OK);
  Plant(L"HKCR\\A", L"Foreign", L"named value");   // A keeps a value of its own
  Plant(L"HKCR\\C\\Other", nullptr, L"subkey");    // C keeps a subkey of its own
  Plant(L"HKCR\\F", nullptr, L"changed default");  // F holds only its default value: it goes
  Plant(L"HKCR\\G", L"W", L"w");                   // G's own value V goes, W keeps G
  ASSERT_EQ(Unregister(script), S_OK);
  EXPECT_TRUE(Exists(L"HKCR\\A"));
  EXPECT_EQ(Text(L"HKCR\\A", L"Foreign"), L"named value");
  EXPECT_EQ(Text(L"HKCR\\A"), L"a") << "a kept key keeps its default value";
  // Children go before their parent is judged. B is empty and goes, while A still holds Foreign
  // and stays, default value included.
  EXPECT_FALSE(Exists(L"HKCR\\A\\B"));
  // E goes first, which empties D, so D goes too. C is then left with Other alone, and that keeps
  // it.
  EXPECT_EQ(Subkeys(L"HKCR\\C"), std::vector<std::wstring>{L"Other"});
  EXPECT_FALSE(Exists(L"HKCR\\F"));
  EXPECT_TRUE(Exists(L"HKCR\\G"));
  EXPECT_EQ(Text(L"HKCR\\G", L"V"), L"<none>");
  EXPECT_EQ(Text(L"HKCR\\G", L"W"), L"w");
  // A, C and G are still there on this second pass, while B, D, E and F are not; neither case may
  // turn into an error.
  EXPECT_EQ(Unregister(script), S_OK) << "again: what is gone is success";
}

TEST_F(Registrar, NoRemoveKeysStayAndOnlyWhatIsNamedBelowThemGoes) {
  const std::string script = "HKCR { NoRemove CLSID { Ours = s 'x' { Deeper = s 'y' } } }";
  ASSERT_EQ(Register(script), S_OK);
  ASSERT_EQ(Unregister(script), S_OK);
  EXPECT_TRUE(Exists(L"HKCR\\CLSID")) << "kept although empty";
  // Ours is a plain key with a subkey, so it can only go once Deeper has gone.
  EXPECT_TRUE(Subkeys(L"HKCR\\CLSID").empty());
  // NoRemove creates the key when it is missing.
  sy::DeleteTree(HKEY_CURRENT_USER, Path(L"HKCR"));
  ASSERT_EQ(Register(script), S_OK);
  EXPECT_EQ(Text(L"HKCR\\CLSID\\Ours\\Deeper"), L"y");
}

TEST_F(Registrar, ForceRemoveReplacesAndRemovesWholeTrees) {
  const std::string script =
      "HKCR { NoRemove CLSID { ForceRemove {X} = s 'class' { ForceRemove Programmable Inproc = s 'p' } } }";
  // Three levels deep, so replacing {X} has to delete a whole tree: RegDeleteKeyW alone refuses a
  // key that has subkeys.
  Plant(L"HKCR\\CLSID\\{X}\\Old\\Older\\Oldest", nullptr, L"from before");
  Plant(L"HKCR\\CLSID\\{X}", L"Stale", L"value");
  Plant(L"HKCR\\CLSID\\Neighbour", nullptr, L"stays");
  ASSERT_EQ(Register(script), S_OK);
  EXPECT_EQ(Subkeys(L"HKCR\\CLSID\\{X}"), (std::vector<std::wstring>{L"Inproc", L"Programmable"}));
  // The default value is listed under an empty name. It is the one the script wrote; Stale went
  // with the old key.
  EXPECT_EQ(sy::ValueNames(HKEY_CURRENT_USER, Path(L"HKCR\\CLSID\\{X}")), std::vector<std::wstring>{L""});
  // At unregistration the key goes with everything under it, foreign or not.
  Plant(L"HKCR\\CLSID\\{X}\\Inproc\\Foreign\\Deep", L"v", L"w");
  ASSERT_EQ(Unregister(script), S_OK);
  EXPECT_FALSE(Exists(L"HKCR\\CLSID\\{X}"));
  EXPECT_EQ(Text(L"HKCR\\CLSID\\Neighbour"), L"stays");
}

TEST_F(Registrar, AFilterChoosesTheTopEntriesOfEachRootThatUnregistrationTakes) {
  const std::string script =
      "HKCR { NoRemove CLSID { ForceRemove {X} = s 'class' } ForceRemove ProgId = s 'p' Plain { val V = s 'v' } }\n"
      "HKLM { Software { val Listed = s 'yes' } Shared { val Listed = s 'yes' } }";
  // Each root's top entries are offered to the filter by name: here CLSID
  // under HKCR and Software under HKLM go, with everything below them.
  const registrar::EntryFilter take = [](RootKey root, const std::string& name) {
    return (root == RootKey::ClassesRoot && name == "CLSID") || (root == RootKey::LocalMachine && name == "Software");
  };
  ASSERT_EQ(Register(script), S_OK);
  ASSERT_EQ(Unregister(script, take), S_OK);
  // CLSID is marked NoRemove, so taking it removes what the script names below it and not the key
  // itself. That is why {X} is checked here.
  EXPECT_FALSE(Exists(L"HKCR\\CLSID\\{X}"));
  EXPECT_FALSE(sy::ValueExists(HKEY_CURRENT_USER, Path(L"HKLM\\Software"), L"Listed"));
  EXPECT_EQ(Text(L"HKCR\\ProgId"), L"p");
  EXPECT_EQ(Text(L"HKCR\\Plain", L"V"), L"v");
  // The value name Listed also occurs under Software, where it was taken. Shared keeps its own
  // because the choice is made by top entry.
  EXPECT_EQ(Text(L"HKLM\\Shared", L"Listed"), L"yes");
  // Without a filter the rest goes as always.
  ASSERT_EQ(Unregister(script), S_OK);
  EXPECT_FALSE(Exists(L"HKCR\\ProgId"));
  EXPECT_FALSE(Exists(L"HKCR\\Plain"));
  EXPECT_FALSE(Exists(L"HKLM\\Shared"));
}

TEST_F(Registrar, AScriptThatCannotBeParsedIsRefusedWhole) {
  // In the first row a complete root comes before the bad one. An interpreter that wrote while it
  // parsed would leave Good behind.
  for (const char* bad : {
           "HKCR { Good = s 'x' } HKCR { Bad = b '00' }",  // an unsupported type after good entries
           "HKCR { Good = s 'x' { }",                      // a block not closed
           "HKCR { Good = s '%UNKNOWN%' }",                // no such replacement
           "HKCR { Delete Good }",                         // not supported
           "HKCR { val = s 'x' }",                         // a keyword where a name belongs
           "HKCR { A\\B = s 'x' }",                        // a path instead of one key name
           "HKXX { A }",                                   // no such root
       }) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Register(bad), registrar::kScriptRejected);
    // The empty path lists base_ itself, where an HKCR folder would show up if any entry had been
    // written.
    EXPECT_TRUE(Subkeys(L"").empty()) << "nothing written";
  }
}

TEST_F(Registrar, AFailedRegistrationTakesBackWhatItWrote) {
  // A volatile key cannot hold a lasting one: writing below it fails midway.
  sy::CreateKey(HKEY_CURRENT_USER, Path(L"HKCR"));  // lasting itself
  raii::unique_hkey v;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Path(L"HKCR\\Volatile").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_WRITE, nullptr, v.put(), nullptr),
            ERROR_SUCCESS);
  // A volatile key outlives its handle, so closing it leaves the key in place for Register to run
  // into.
  v.reset();
  Plant(L"HKCR\\Existing", nullptr, L"old default");
  Plant(L"HKCR\\Existing", L"Named", L"old named");
  Plant(L"HKCR\\Existing\\Foreign", nullptr, L"not ours");
  // Volatile comes last on purpose: by the time Lasting fails, Existing has been overwritten and
  // Fresh created, so there is something to take back.
  const std::string script =
      "HKCR { Existing = s 'new default' { val Named = s 'new named' val Added = s 'added' Child = s 'c' } "
      "Fresh = s 'f' { Below = s 'b' } Volatile { Lasting = s 'x' } }";
  const HRESULT hr = Register(script);
  ASSERT_TRUE(FAILED(hr));
  // The caller gets the error of the write that failed; taking the changes back must not replace
  // it.
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE));
  EXPECT_EQ(Text(L"HKCR\\Existing"), L"old default");
  EXPECT_EQ(Text(L"HKCR\\Existing", L"Named"), L"old named");
  EXPECT_EQ(Text(L"HKCR\\Existing", L"Added"), L"<none>");
  // Child was created by this run and goes. Foreign was there before and stays, so undoing cannot
  // simply delete Existing and write it again from the script.
  EXPECT_EQ(Subkeys(L"HKCR\\Existing"), std::vector<std::wstring>{L"Foreign"});
  EXPECT_FALSE(Exists(L"HKCR\\Fresh"));
  // The script names Volatile too, but the key existed before the run, so rollback has to leave
  // it.
  EXPECT_TRUE(Exists(L"HKCR\\Volatile"));
  EXPECT_TRUE(Subkeys(L"HKCR\\Volatile").empty());
}

TEST_F(Registrar, TheJournalCanBeTakenBackAfterASuccess) {
  Plant(L"HKCR\\Existing", nullptr, L"old");
  registrar::script::Script s;
  ASSERT_EQ(registrar::ParseScript("HKCR { Existing = s 'new' New { val N = d '7' } }", L"C:\\x.dll", s), S_OK);
  // Held by the test and not by the Register helper, whose journal is gone by the time it returns.
  RegistrationJournal journal;
  ASSERT_EQ(registrar::RegisterScript(s, &Resolve, this, journal), S_OK);
  EXPECT_EQ(Text(L"HKCR\\Existing"), L"new");
  EXPECT_TRUE(Exists(L"HKCR\\New"));
  journal.Rollback();  // as when the type library registration fails afterwards
  // Bringing back "old" needs the data as it stood before the write, since the script knows only
  // "new".
  EXPECT_EQ(Text(L"HKCR\\Existing"), L"old");
  EXPECT_FALSE(Exists(L"HKCR\\New"));
}

TEST_F(Registrar, ModulePathWithQuotesAndNonAsciiCharacters) {
  // The quote would end a quoted word if the path were pasted into the script text before parsing.
  // The accented and Chinese characters must also survive the way through the parsed tree, which
  // holds narrow strings.
  const std::wstring module = L"C:\\It's \u00C9t\u00E9 \u4E2D\\Switchyard.dll";
  // Spelled in two ways because replacement names match whatever their case.
  ASSERT_EQ(Register("HKCR { Server = s '%MODULE%' { val Path = s '%Module%' } }", module), S_OK);
  EXPECT_EQ(Text(L"HKCR\\Server"), module);
  EXPECT_EQ(Text(L"HKCR\\Server", L"Path"), module);
}

TEST_F(Registrar, TheShippedScriptParses) {
  // The empty wide literal joins with the narrow one from the macro, which makes the whole path a
  // wide string.
  const std::string text = ts::ReadFileBytes(L"" SWITCHYARD_RGS);
  ASSERT_FALSE(text.empty());
  registrar::script::Script s;
  ASSERT_EQ(registrar::ParseScript(text, L"C:\\x.dll", s), S_OK);
  ASSERT_EQ(s.roots.size(), 2u);
  // Register and unregister it here: nothing of it is left in the folder.
  ASSERT_EQ(Register(text), S_OK);
  EXPECT_EQ(Text(L"HKCR\\CLSID\\{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}\\InprocServer32"), L"C:\\dir\\Switchyard.dll");
  ASSERT_EQ(Unregister(text), S_OK);
  EXPECT_TRUE(Subkeys(L"HKLM").empty()) << "the path down to Approved went: nothing else was in it";
  // CLSID is marked NoRemove and stays; the other top keys were emptied and went.
  EXPECT_EQ(Subkeys(L"HKCR"), std::vector<std::wstring>{L"CLSID"});
}

TEST_F(Registrar, TheInterceptorsScriptWritesItsClassAndTakesBothTreesWhole) {
  // The same interpreter registers Ambrix.dll from ambrix.rgs: its class key
  // and ProgID key are written anew, and removed with everything under them.
  const std::string text = ts::ReadFileBytes(L"" AMBRIX_RGS);
  ASSERT_FALSE(text.empty());
  const std::wstring cls = L"HKCR\\CLSID\\{E5335CFF-AE96-40E8-85AF-65BAF412FE51}";
  Plant(cls + L"\\Stale", nullptr, L"an older registration");
  ASSERT_EQ(Register(text, L"C:\\dir\\Ambrix.dll"), S_OK);
  // Stale is missing from the list, which shows that the class key was replaced and not merged
  // into.
  EXPECT_EQ(Subkeys(cls), (std::vector<std::wstring>{L"InprocServer32", L"ProgID", L"TypeLib", L"VERSION"}));
  EXPECT_EQ(Text(cls), L"Ambrix.Handler");
  EXPECT_EQ(Text(cls + L"\\InprocServer32"), L"C:\\dir\\Ambrix.dll");
  EXPECT_EQ(Text(cls + L"\\InprocServer32", L"ThreadingModel"), L"Both");
  EXPECT_EQ(Text(cls + L"\\ProgID"), L"Ambrix.Handler");
  EXPECT_EQ(Text(cls + L"\\TypeLib"), L"{5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1}");
  EXPECT_EQ(Text(cls + L"\\VERSION"), L"1.0");
  EXPECT_EQ(Text(L"HKCR\\Ambrix.Handler"), L"Ambrix.Handler");
  EXPECT_EQ(Text(L"HKCR\\Ambrix.Handler\\CLSID"), L"{E5335CFF-AE96-40E8-85AF-65BAF412FE51}");
  // Foreign data goes into both trees. A plain key would be kept because of it, so the checks
  // below pass only if both are removed whole.
  Plant(cls + L"\\Foreign", nullptr, L"x");
  Plant(L"HKCR\\Ambrix.Handler\\Foreign", L"v", L"x");
  ASSERT_EQ(Unregister(text), S_OK);
  EXPECT_EQ(Subkeys(L"HKCR"), std::vector<std::wstring>{L"CLSID"});
  EXPECT_TRUE(Subkeys(L"HKCR\\CLSID").empty()) << "CLSID itself stays";
}
