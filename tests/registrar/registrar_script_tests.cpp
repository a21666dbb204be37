// The registrar script parser, portable: built natively under ASan/UBSan.
// Tables of scripts it reads and of scripts it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "registrar_script.h"

using namespace registrar::script;

namespace {

const std::vector<Replacement> kModule = {{"MODULE", "C:\\Program Files\\Ambrix\\Switchyard.dll"}};

// A compact picture of a parsed tree: "[keyword]name=value{...}" per entry.
std::string Picture(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries) {
    if (!out.empty()) out += ' ';
    if (e.namedValue) out += "val ";
    if (e.removal == Removal::Never) out += "NoRemove ";
    if (e.removal == Removal::Always) out += "ForceRemove ";
    out += e.name;
    if (e.value.type == Value::Type::String) out += "=s:" + e.value.text;
    if (e.value.type == Value::Type::Number) out += "=d:" + std::to_string(e.value.number);
    if (!e.children.empty()) out += "{" + Picture(e.children) + "}";
  }
  return out;
}

std::string Picture(const Script& s) {
  static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
  std::string out;
  for (const Root& r : s.roots) {
    if (!out.empty()) out += " | ";
    out += std::string(kNames[static_cast<int>(r.key)]) + "{" + Picture(r.entries) + "}";
  }
  return out;
}

}  // namespace

TEST(RegistrarScript, ReadsWhatOurFormatAllows) {
  const struct {
    const char* script;
    const char* picture;
  } cases[] = {
      {"", ""},
      {"  \r\n\t ", ""},
      {"HKCR { }", "HKCR{}"},
      {"HKCR\r\n{\r\n\tA = s 'x'\r\n}\r\n", "HKCR{A=s:x}"},
      {"hkey_classes_root { a }", "HKCR{a}"},
      {"HKEY_LOCAL_MACHINE { A } HKLM { B } HKCU { C } HKU { D } HKCC { E } HKEY_CURRENT_USER { F }",
       "HKLM{A} | HKLM{B} | HKCU{C} | HKU{D} | HKCC{E} | HKCU{F}"},
      {"HKCR { NoRemove CLSID { ForceRemove {F30EC3AD-93AE-11D3-BB7D-00C0F045F61B} = s 'Factory Class' } }",
       "HKCR{NoRemove CLSID{ForceRemove {F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}=s:Factory Class}}"},
      {"HKCR { noremove A forceREMOVE B VAL c = s 'd' }", "HKCR{NoRemove A ForceRemove B val c=s:d}"},
      {"HKCR { 'Shell Extensions' { 'val' 'NoRemove' '{' } }", "HKCR{Shell Extensions{val NoRemove {}}"},
      {"HKCR { A = s 'it''s' B = s '' C = s '''' }", "HKCR{A=s:it's B=s: C=s:'}"},
      {"HKCR { A = s '%MODULE%' { val P = s '\"%module%\" 100%%' } }",
       "HKCR{A=s:C:\\Program Files\\Ambrix\\Switchyard.dll{val P=s:\"C:\\Program Files\\Ambrix\\Switchyard.dll\" 100%}}"},
      {"HKCR { A = d '0' B = d '4294967295' C = d '0x2a' D = d '0XFFFFFFFF' }",
       "HKCR{A=d:0 B=d:4294967295 C=d:42 D=d:4294967295}"},
      {"HKCR { A = s 'multi\nline' }", "HKCR{A=s:multi\nline}"},
      {"HKCR { A { B { C { D = s 'deep' } } } }", "HKCR{A{B{C{D=s:deep}}}}"},
      {"HKCR { val = = s 'x' }", nullptr},  // '=' as a name is refused (checked below)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ParseResult r = Parse(c.script, kModule);
    if (!c.picture) {
      EXPECT_FALSE(r.ok);
      continue;
    }
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    EXPECT_EQ(Picture(r.script), c.picture);
  }
}

TEST(RegistrarScript, RefusesWhatItCannotRead) {
  const struct {
    const char* script;
    int line;
  } cases[] = {
      {"HKCR", 1},                                                // no block
      {"HKCR {", 1},                                              // block not closed
      {"HKCR { A {\n B }", 2},                                    // inner closed, outer not
      {"HKCR { } }", 1},                                          // a stray brace where a root belongs
      {"{ A }", 1},                                               // no root
      {"HKXX { A }", 1},                                          // unknown root
      {"HKCR { A = x 'y' }", 1},                                  // unknown type
      {"HKCR { A = S 'y' }", 1},                                  // type letters are lower case
      {"HKCR { A = b '00' }", 1},                                 // binary: not in our format
      {"HKCR { A = m 'a' }", 1},                                  // multi-string: not in our format
      {"HKCR { A = e 'a' }", 1},                                  // expandable: not in our format
      {"HKCR { A = s y }", 1},                                    // unquoted data
      {"HKCR { A = s }", 1},                                      // no data
      {"HKCR { A = }", 1},                                        // no type
      {"HKCR { A=s 'x' }", 1},                                    // '=' glued to the name
      {"HKCR { A = s 'x'y }", 1},                                 // text glued to a word
      {"HKCR { A = s 'x }", 1},                                   // quote not closed
      {"HKCR {\n\n A = s 'x\n\n }", 3},                           // ... reported where it opened
      {"HKCR { it's }", 1},                                       // a quote inside a word
      {"HKCR { val A }", 1},                                      // named value without data
      {"HKCR { val A = s 'x' { B } }", 1},                        // named value with keys
      {"HKCR { val }", 1},                                        // keyword without name
      {"HKCR { NoRemove }", 1},                                   // keyword, then the block ends
      {"HKCR { NoRemove ForceRemove A }", 1},                     // two keywords
      {"HKCR { Delete A }", 1},                                   // Delete: not supported
      {"HKCR { '' }", 1},                                         // empty name
      {"HKCR { A\\B }", 1},                                       // backslash in a key name
      {"HKCR { A = s '%MODULE' }", 1},                            // % not closed
      {"HKCR { A = s '%OTHER%' }", 1},                            // unknown replacement
      {"HKCR { A = d '' }", 1},                                   // empty number
      {"HKCR { A = d '-1' }", 1},                                 // negative
      {"HKCR { A = d '4294967296' }", 1},                         // too large
      {"HKCR { A = d '0x100000000' }", 1},                        // too large
      {"HKCR { A = d '0x' }", 1},                                 // no digits
      {"HKCR { A = d '12ab' }", 1},                               // not a number
      {"HKCR {\n A\n =\n s\n 'x'\n B = s 'y'\n C = q 'z' }", 7},  // line of the bad token
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ParseResult r = Parse(c.script, kModule);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.script.roots.empty()) << "nothing of a refused script is kept";
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.line, c.line) << r.error;
  }
}

TEST(RegistrarScript, NamesWithinTheRegistryLimits) {
  const std::string longest(kMaxKeyNameLength, 'k');
  EXPECT_TRUE(Parse("HKCR { " + longest + " }", {}).ok);
  EXPECT_FALSE(Parse("HKCR { " + longest + "k }", {}).ok);
  // Counted in UTF-16 units: U+00E9 is one, U+1F600 two.
  std::string accented;
  for (size_t i = 0; i < kMaxKeyNameLength; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(Parse("HKCR { '" + accented + "' }", {}).ok);
  std::string emoji;
  for (size_t i = 0; i < kMaxKeyNameLength / 2; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_TRUE(Parse("HKCR { '" + emoji + "' }", {}).ok);
  EXPECT_FALSE(Parse("HKCR { '" + emoji + "\xF0\x9F\x98\x80' }", {}).ok);
  // A value name may be longer than a key name; a value may hold backslashes.
  const std::string longValueName(kMaxKeyNameLength + 1, 'v');
  EXPECT_TRUE(Parse("HKCR { A { val " + longValueName + " = s 'x' val 'a\\b' = s 'c\\d' } }", {}).ok);
  // Not UTF-8, or a NUL character: refused.
  EXPECT_FALSE(Parse("HKCR { '\xC3' }", {}).ok);
  EXPECT_FALSE(Parse("HKCR { '\xED\xA0\x80' }", {}).ok);  // an encoded surrogate
  EXPECT_FALSE(Parse(std::string("HKCR { 'a\0b' }", 14), {}).ok);
  EXPECT_FALSE(Parse(std::string("HKCR { A = s 'a\0b' }", 20), {}).ok);
  // A replacement that would make a key name too long, or a path, is refused too.
  EXPECT_FALSE(Parse("HKCR { '%M%' }", {{"M", longest + "x"}}).ok);
  EXPECT_FALSE(Parse("HKCR { '%M%' }", {{"M", ""}}).ok);
  EXPECT_FALSE(Parse("HKCR { '%MODULE%' }", kModule).ok) << "a key name cannot become a path";
}

TEST(RegistrarScript, DeepNestingIsRefusedNotOverflowed) {
  std::string deep = "HKCR {";
  for (int i = 0; i < 10000; ++i) deep += " A {";
  EXPECT_FALSE(Parse(deep, {}).ok);
}

TEST(RegistrarScript, TheShippedScript) {
  std::ifstream in(SWITCHYARD_RGS, std::ios::binary);
  ASSERT_TRUE(in) << SWITCHYARD_RGS;
  std::stringstream text;
  text << in.rdbuf();
  const ParseResult r = Parse(text.str(), {{"MODULE", "Z:\\b\\Switchyard.dll"}});
  ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
  const std::string clsid = "{F30EC3AD-93AE-11D3-BB7D-00C0F045F61B}";
  const std::string hook = "shellex{CopyHookHandlers{SwitchyardFactory=s:" + clsid + "}}";
  EXPECT_EQ(Picture(r.script),
            "HKCR{Switchyard.Factory.1=s:Factory Class{CLSID=s:" + clsid +
                "} Switchyard.Factory=s:Factory Class{CLSID=s:" + clsid +
                " CurVer=s:Switchyard.Factory.1} NoRemove CLSID{ForceRemove " + clsid +
                "=s:Factory Class{ProgID=s:Switchyard.Factory.1 VersionIndependentProgID=s:Switchyard.Factory "
                "ForceRemove Programmable InprocServer32=s:Z:\\b\\Switchyard.dll{val ThreadingModel=s:Both} "
                "TypeLib=s:{F30EC3A0-93AE-11D3-BB7D-00C0F045F61B}}} Directory{" +
                hook + "} Printers{" + hook +
                "}} | HKLM{Software{Microsoft{Windows{CurrentVersion{Shell Extensions{Approved{val " + clsid +
                "=s:Switchyard Factory}}}}}}}");
}
