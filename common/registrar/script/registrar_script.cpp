/*
 * Turns registrar script text into a tree of roots and entries, or into the line and message of
 * the first error. Lexer cuts the text into words and quoted texts; Parser holds one token of
 * lookahead and descends from root to block to entry, calling itself for nested keys. Replacements
 * are applied to single names and values after the text is cut up, so their content cannot act as
 * quotes, braces or keywords. An error anywhere is thrown as a Failure and caught in Parse.
 */
#include "registrar_script.h"

#include <cctype>
#include <utility>

namespace registrar::script {

namespace {

struct Token {
  enum class Kind { End, Word, Quoted };
  Kind kind = Kind::End;
  std::string text;  // as written: quotes removed and '' undone, replacements not yet applied
  int line = 0;
};

// A failure carries its line and message up to Parse, which drops the tree.
struct Failure {
  int line;
  std::string message;
};

// Only these characters separate words. Braces and '=' do not, so "{a" is read as one word and a
// script has to set them apart.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for most negative values, which a byte of UTF-8 text can have as a
    // plain char, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Length in UTF-16 code units, as the registry counts names; npos when the
// bytes are not UTF-8.
size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    // The lead byte gives the length n and the first bits, and each byte after it adds 6 more. C3
    // A9 starts with 3 and becomes 3 * 64 + 0x29 = 0xE9, one unit.
    if (c < 0x80) {
      n = 1;
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    } else return std::string_view::npos;
    if (i + n > s.size()) return std::string_view::npos;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return std::string_view::npos;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. C0 80 would give 0 in two bytes,
    // which is below 0x80, so it is refused as overlong; surrogates and values above 0x10FFFF are
    // refused as well.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::string_view::npos;
    // Code points from 0x10000 up take a surrogate pair in UTF-16, so U+1F600 counts as 2.
    units += cp >= 0x10000 ? 2 : 1;
    i += n;
  }
  return units;
}

class Lexer {
public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    Token t;
    // Taken after the white space, so it is the line the token starts on. At the end of the text
    // the token stays End, however often Next is called.
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    if (text_[pos_] == '\'') {
      t.kind = Token::Kind::Quoted;
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) throw Failure{t.line, "a quoted text is not closed"};
        const char c = text_[pos_++];
        if (c == '\'') {
          // Two quotes in a row inside a text stand for one and do not close it: 'it''s' gives
          // it's, while '' alone is an empty text.
          if (pos_ < text_.size() && text_[pos_] == '\'') {
            t.text += '\'';
            ++pos_;
            continue;
          }
          break;
        }
        if (c == '\n') ++line_;
        t.text += c;
      }
      if (pos_ < text_.size() && !IsSpace(text_[pos_])) throw Failure{line_, "white space must follow a quoted text"};
      return t;
    }
    t.kind = Token::Kind::Word;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) {
      const char c = text_[pos_++];
      if (c == '\'') throw Failure{line_, "a quote inside a word"};
      t.text += c;
    }
    return t;
  }

private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
public:
  Parser(std::string_view text, const std::vector<Replacement>& replacements)
      : lexer_(text), replacements_(replacements) {
    // token_ is the token looked at but not yet used up, and every parse step expects it to be
    // filled.
    Advance();
  }

  Script Run() {
    Script script;
    while (token_.kind != Token::Kind::End) script.roots.push_back(ParseRoot());
    return script;
  }

private:
  void Advance() { token_ = lexer_.Next(); }

  bool IsWord(std::string_view word) const {
    // A quoted token does not match, so 'val' or '{' in quotes can serve as a plain name.
    return token_.kind == Token::Kind::Word && EqualsNoCase(token_.text, word);
  }

  [[noreturn]] void Fail(const std::string& message) const { throw Failure{token_.line, message}; }

  void Expect(std::string_view word, const char* what) {
    if (!(token_.kind == Token::Kind::Word && token_.text == word)) Fail(std::string("expected ") + what);
    Advance();
  }

  Root ParseRoot() {
    static const struct {
      const char* shortName;
      const char* longName;
      RootKey key;
    } kRoots[] = {
        {"HKCR", "HKEY_CLASSES_ROOT", RootKey::ClassesRoot},     {"HKCU", "HKEY_CURRENT_USER", RootKey::CurrentUser},
        {"HKLM", "HKEY_LOCAL_MACHINE", RootKey::LocalMachine},   {"HKU", "HKEY_USERS", RootKey::Users},
        {"HKCC", "HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
    };
    Root root;
    bool found = false;
    for (const auto& r : kRoots) {
      if (IsWord(r.shortName) || IsWord(r.longName)) {
        root.key = r.key;
        found = true;
      }
    }
    if (!found) Fail("expected a root key such as HKCR or HKLM");
    Advance();
    Expect("{", "'{' after the root key");
    root.entries = ParseBlock(/*depth=*/1);
    return root;
  }

  // Entries up to and including the closing brace.
  std::vector<Entry> ParseBlock(int depth) {
    // A root's block has depth 1 and each nested block adds one, so 64 levels pass and the 65th
    // fails. This bounds the recursion here and in the code that walks the tree later.
    if (depth > 64) Fail("keys nested too deeply");
    std::vector<Entry> entries;
    for (;;) {
      if (token_.kind == Token::Kind::End) Fail("a block is not closed with '}'");
      if (token_.kind == Token::Kind::Word && token_.text == "}") {
        Advance();
        return entries;
      }
      entries.push_back(ParseEntry(depth));
    }
  }

  Entry ParseEntry(int depth) {
    Entry e;
    e.line = token_.line;
    if (IsWord("val")) {
      e.namedValue = true;
      Advance();
    } else if (IsWord("NoRemove")) {
      e.removal = Removal::Never;
      Advance();
    } else if (IsWord("ForceRemove")) {
      e.removal = Removal::Always;
      Advance();
    } else if (IsWord("Delete")) {
      Fail("'Delete' is not supported");
    }
    e.name = ParseName(e.namedValue);
    // For a key, '=' and a value are optional and give its default value; for a named value they
    // are required.
    if (token_.kind == Token::Kind::Word && token_.text == "=") {
      Advance();
      e.value = ParseValue();
    } else if (e.namedValue) {
      Fail("a named value needs '=' and its data");
    }
    if (token_.kind == Token::Kind::Word && token_.text == "{") {
      if (e.namedValue) Fail("a named value cannot hold keys");
      Advance();
      e.children = ParseBlock(depth + 1);
    }
    return e;
  }

  std::string ParseName(bool valueName) {
    if (token_.kind == Token::Kind::End) Fail("expected a name");
    if (token_.kind == Token::Kind::Word) {
      static const char* const kReserved[] = {"{", "}", "=", "val", "NoRemove", "ForceRemove", "Delete"};
      for (const char* r : kReserved) {
        if (IsWord(r))
          Fail(std::string("expected a name, found '") + token_.text + "' (quote it to use it as a name)");
      }
      if (token_.text.find('=') != std::string::npos) Fail("'=' must stand apart, with white space around it");
    }
    // Replacing comes before the checks, so they hold for the final name. A module path put in for
    // %MODULE% therefore fails as a key name, because of its backslashes, but may be a value name.
    std::string name = Substitute(token_.text);
    const size_t length = Utf16Length(name);
    if (name.empty()) Fail("a name cannot be empty");
    // npos is the largest size_t, so it has to be caught before the length test, which would
    // otherwise blame the length.
    if (length == std::string_view::npos) Fail("a name is not UTF-8");
    if (name.find('\0') != std::string::npos) Fail("a name cannot hold a NUL character");
    if (!valueName && name.find('\\') != std::string::npos) Fail("a key name cannot hold a backslash: nest the keys");
    if (length > (valueName ? kMaxValueNameLength : kMaxKeyNameLength))
      Fail("a name is longer than the registry allows");
    // Moves on only after the checks, because Fail reports the line of the current token.
    Advance();
    return name;
  }

  Value ParseValue() {
    Value v;
    // IsWord ignores case, so the second comparison is what limits the types to lower case s and
    // d.
    if (IsWord("s") && token_.text == "s") v.type = Value::Type::String;
    else if (IsWord("d") && token_.text == "d") v.type = Value::Type::Number;
    else Fail("expected the value type s or d");
    Advance();
    if (token_.kind != Token::Kind::Quoted) Fail("a value's data must be quoted");
    std::string text = Substitute(token_.text);
    if (Utf16Length(text) == std::string_view::npos) Fail("a value is not UTF-8");
    if (text.find('\0') != std::string::npos) Fail("a value cannot hold a NUL character");
    if (v.type == Value::Type::String) {
      v.text = std::move(text);
    } else if (!ParseNumber(text, v.number)) {
      Fail("a d value must be a decimal or 0x hexadecimal number of 32 bits");
    }
    Advance();
    return v;
  }

  static bool ParseNumber(const std::string& text, uint32_t& out) {
    // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
    // x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t start = hex ? 2 : 0;
    if (text.size() <= start) return false;
    uint64_t n = 0;
    for (size_t i = start; i < text.size(); ++i) {
      const char c = text[i];
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      n = n * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
      // Tested after each digit, so n fits 32 bits before the next step and the 64-bit sum cannot
      // overflow: 4294967295 passes, 4294967296 does not.
      if (n > 0xFFFFFFFFull) return false;
    }
    out = static_cast<uint32_t>(n);
    return true;
  }

  // Replaces %NAME% and %% in a name or text.
  std::string Substitute(const std::string& in) const {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] != '%') {
        out += in[i];
        continue;
      }
      // In "%MODULE%,1" i is 0 and end is 7, so the name is MODULE and reading goes on at the
      // comma. In "100%%" the name is empty, which gives "100%".
      const size_t end = in.find('%', i + 1);
      if (end == std::string::npos) Fail("a '%' without its closing '%' (write %% for a percent sign)");
      const std::string name = in.substr(i + 1, end - i - 1);
      if (name.empty()) {
        out += '%';
      } else {
        const Replacement* found = nullptr;
        for (const auto& r : replacements_) {
          // The search does not stop at a match, so of several replacements with one name the last
          // wins.
          if (EqualsNoCase(r.name, name)) found = &r;
        }
        if (!found) Fail("no replacement for %" + name + "%");
        // The inserted value is not searched again, so a percent sign in a module path stays as it
        // is.
        out += found->value;
      }
      i = end;
    }
    return out;
  }

  Lexer lexer_;
  // Held by reference, so the caller's list must outlive the parser, as must the text the lexer
  // views.
  const std::vector<Replacement>& replacements_;
  Token token_;
};

}  // namespace

ParseResult Parse(std::string_view text, const std::vector<Replacement>& replacements) {
  ParseResult result;
  try {
    // The constructor already reads a token and may throw, so it belongs inside the try.
    Parser parser(text, replacements);
    result.script = parser.Run();
    result.ok = true;
  } catch (const Failure& f) {
    result.script = Script{};
    result.line = f.line;
    result.error = f.message;
  }
  return result;
}

}  // namespace registrar::script
