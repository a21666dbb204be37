// Editing the settings file as its owner's file: a value is changed where it
// takes effect and nothing else moves. Comments, blank lines, unknown keys,
// their order and every line end stay byte for byte, so a file edited with
// no change is the file it was. Works on the file's bytes (the ANSI code page
// of the machine); keys are ASCII, so a line's key is found without
// converting it, with the reader's rules (config_text.h). Portable: no
// Windows header, so it also builds natively for the sanitizer tests and the
// fuzzers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ambrix {

// Why a file cannot be edited as a settings file; the window says so and
// leaves the file alone.
enum class SettingsFileProblem {
  None,
  TooLarge,  // more than kMaxEditableSettingsBytes
  Utf16,     // a UTF-16 byte order mark, or the zero bytes of UTF-16 text
  Binary,    // other control bytes than tab, CR and LF, or a zero byte
};
// A UTF-8 byte order mark is no problem: the reader takes it for part of the
// first line's key, and so does the editor, so the window shows that line's
// setting as not in effect, as it is, and a change to it is added at the end.
// UTF-16 needs zero bytes in one of the two byte positions only, in at least
// a quarter of them; zero bytes elsewhere are binary. DEL (0x7F) counts as a
// control byte.
inline constexpr std::size_t kMaxEditableSettingsBytes = 1024 * 1024;
SettingsFileProblem CheckSettingsFileBytes(std::string_view bytes);

class SettingsFileEditor {
public:
  explicit SettingsFileEditor(std::string bytes);

  // The value bytes of the key's occurrence that takes effect (the last one),
  // trimmed as the reader trims; nothing when no line sets the key. `key` is
  // ASCII and matched as the reader matches it (trimmed of spaces, in lower
  // case); a key no line could set has no value.
  std::optional<std::string> Value(std::string_view key) const;

  // Sets the key's value, trimmed of spaces as the reader would trim it. The
  // occurrence that takes effect keeps its own spelling of the key and the
  // spaces around it; only the value's bytes change, and not even those when
  // they already say the same. A key no line sets is added at the end as
  // "key=value" with CR LF (a last line without a line end gets CR LF first),
  // and so is a new value for an occurrence whose value runs on over lone LFs
  // (what a person takes for further lines stays as it is; the new line
  // after it takes effect). Refused, changing nothing, with false: a key no
  // line could set (empty, not ASCII, holding "=" or a control byte, or
  // beginning with ";") and a value holding CR, LF or another control byte
  // than tab, which the file could not keep as one value. True when the file
  // then sets the key to the value, changed or not.
  bool Set(std::string_view key, std::string_view value);

  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
};

}  // namespace ambrix
