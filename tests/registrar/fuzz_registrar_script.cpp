// Registrar scripts of arbitrary bytes: the parser never crashes, and what it
// accepts obeys its rules and reads back the same when written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "registrar_script.h"

using namespace registrar::script;

namespace {

// Doubles the two characters that mean something inside a quoted word: a lone quote would end it
// and a lone % would open a replacement. The text it's 100% becomes 'it''s 100%%' and parses back
// to itself.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "''";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out + "'";
}

void Write(const std::vector<Entry>& entries, std::string& out, int depth) {
  // A root's entries start at depth 1, so a tree that the parser let nest more than 64 levels deep
  // aborts here.
  if (depth > 64) abort();
  for (const Entry& e : entries) {
    if (e.name.empty()) abort();
    if (e.namedValue) {
      if (!e.children.empty() || e.value.type == Value::Type::None) abort();
      out += "val ";
    } else {
      // The limit counts UTF-16 units while size() counts bytes. One unit takes at most three
      // bytes of UTF-8, so four times the limit is a loose bound.
      if (e.name.find('\\') != std::string::npos || e.name.size() > 4 * kMaxKeyNameLength) abort();
      if (e.removal == Removal::Never) out += "NoRemove ";
      if (e.removal == Removal::Always) out += "ForceRemove ";
    }
    out += Quote(e.name);
    if (e.value.type == Value::Type::String) out += " = s " + Quote(e.value.text);
    if (e.value.type == Value::Type::Number) out += " = d '" + std::to_string(e.value.number) + "'";
    if (!e.children.empty()) {
      out += " {\n";
      Write(e.children, out, depth + 1);
      out += "}";
    }
    out += "\n";
  }
}

std::string Write(const Script& s) {
  static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
  std::string out;
  for (const Root& r : s.roots) {
    out += std::string(kNames[static_cast<int>(r.key)]) + " {\n";
    Write(r.entries, out, 1);
    out += "}\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The first value carries a quote, a percent sign and backslashes into the tree; the second
  // expands to nothing.
  const std::vector<Replacement> replacements = {{"MODULE", "C:\\It's 100%\\Switchyard.dll"}, {"X", ""}};
  const ParseResult r = Parse(text, replacements);
  if (!r.ok) {
    if (!r.script.roots.empty() || r.error.empty() || r.line < 1) abort();
    return 0;
  }
  const std::string written = Write(r.script);
  // No replacements are passed, because the written text is already expanded and its percent signs
  // are doubled.
  const ParseResult again = Parse(written, {});
  if (!again.ok || Write(again.script) != written) abort();
  return 0;
}
