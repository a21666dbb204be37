// The registrar script that each component DLL carries as resource "REGISTRY",
// read into a tree before anything is written. Portable: no Windows header, so
// it also builds natively for the sanitizer tests.
//
// The format is the COM registrar's script format, as far as our scripts use it:
//
//   script  := root*
//   root    := ROOTKEY '{' entry* '}'
//   entry   := [ 'NoRemove' | 'ForceRemove' ] name [ '=' type text ] [ '{' entry* '}' ]
//            | 'val' name '=' type text
//   type    := 's' (string) | 'd' (32-bit number, decimal or 0x hexadecimal)
//   ROOTKEY := HKCR | HKCU | HKLM | HKU | HKCC or their HKEY_... spellings
//
// Tokens are separated by white space. A name is a bare word or a quoted text
// ('...', with '' for a quote); a text is always quoted. Keywords, root names
// and the type letter are recognised as bare words only, case-insensitively,
// so 'val' in quotes is an ordinary key name. "%NAME%" inside names and texts
// is replaced from the replacement table, "%%" gives "%". Anything else (other
// value types, Delete, an unknown replacement, a key name with a backslash, a
// block left open) is refused: the whole script is rejected, nothing is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace registrar::script {

enum class RootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// What unregistration does with a key (registration creates all of them).
enum class Removal {
  WhenEmpty,  // no keyword: deleted only when no subkey and no value besides the default is left
  Never,      // NoRemove
  Always,     // ForceRemove: also deleted with everything under it before registration writes it
};

struct Value {
  enum class Type { None, String, Number };
  Type type = Type::None;
  std::string text;     // Type::String (UTF-8)
  uint32_t number = 0;  // Type::Number
};

struct Entry {
  bool namedValue = false;  // `val`: a named value of the enclosing key, not a key
  Removal removal = Removal::WhenEmpty;
  std::string name;  // UTF-8, never empty
  Value value;       // a key's default value, or the named value's data
  std::vector<Entry> children;
  int line = 0;  // where it stands in the script
};

struct Root {
  RootKey key = RootKey::ClassesRoot;
  std::vector<Entry> entries;
};

struct Script {
  std::vector<Root> roots;
};

struct Replacement {
  std::string name;   // without the percent signs, e.g. "MODULE"
  std::string value;  // UTF-8
};

struct ParseResult {
  bool ok = false;
  Script script;      // empty unless ok
  int line = 0;       // where the first error stands (1-based)
  std::string error;  // what is wrong
};

ParseResult Parse(std::string_view text, const std::vector<Replacement>& replacements);

// Registry limits that the parser enforces on names.
inline constexpr size_t kMaxKeyNameLength = 255;  // characters of one key name
inline constexpr size_t kMaxValueNameLength = 16383;

}  // namespace registrar::script
