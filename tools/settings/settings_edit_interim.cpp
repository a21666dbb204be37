// Interim stand-in of ambrix/core/text/settings_edit.cpp until it lands: the
// header's rules, plainly. Deleted when the real one is merged.
#include "settings_edit.h"

#include <vector>

namespace ambrix {

namespace {

struct Line {
  std::size_t start, end;  // the line's bytes without its end
};

// Splits the bytes into offsets, not copies, so that Set can replace in place. A carriage return
// ends a line, together with a line feed right after it: "a=1\r\nb=2" gives 0 to 3 and 5 to 8. A
// last line without an end counts too, but no empty line is added after a final line end.
std::vector<Line> Lines(const std::string& b) {
  std::vector<Line> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b[i] != '\r') continue;
    lines.push_back({start, i});
    if (i + 1 < b.size() && b[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < b.size()) lines.push_back({start, b.size()});
  return lines;
}

// Changes ASCII letters only, so bytes of any code page above 0x7F stay as they are, whatever the
// locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The value's span of the line when its key is `key`.
bool ValueSpan(const std::string& b, const Line& l, std::string_view key, std::size_t& from, std::size_t& to) {
  // An empty line or one whose first byte is a semicolon holds no key.
  if (l.start == l.end || b[l.start] == ';') return false;
  const std::size_t eq = b.find('=', l.start);
  // The search runs on past the line, so an equals sign found in a later line has to be turned
  // down here.
  if (eq == std::string::npos || eq >= l.end || eq == l.start) return false;
  std::size_t ks = l.start, ke = eq;
  while (ks < ke && b[ks] == ' ') ++ks;
  while (ke > ks && b[ke - 1] == ' ') --ke;
  // Only the file's side is lowered, so callers must pass the key in lower case.
  if (Lower(std::string_view(b).substr(ks, ke - ks)) != key) return false;
  from = eq + 1;
  to = l.end;
  while (from < to && b[from] == ' ') ++from;
  while (to > from && b[to - 1] == ' ') --to;
  return true;
}

}  // namespace

SettingsFileProblem CheckSettingsFileBytes(std::string_view bytes) {
  if (bytes.size() > kMaxEditableSettingsBytes) return SettingsFileProblem::TooLarge;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return SettingsFileProblem::Utf16;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) {
      // ASCII text in UTF-16 has a zero beside each character and an even length: 61 00 62 00 is
      // reported as Utf16, while 61 00 62, or zeros alone, is Binary.
      const bool neighbourText = (i > 0 && bytes[i - 1] != 0) || (i + 1 < bytes.size() && bytes[i + 1] != 0);
      return neighbourText && bytes.size() % 2 == 0 ? SettingsFileProblem::Utf16 : SettingsFileProblem::Binary;
    }
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return SettingsFileProblem::Binary;
  }
  return SettingsFileProblem::None;
}

SettingsFileEditor::SettingsFileEditor(std::string bytes) : bytes_(std::move(bytes)) {}

std::optional<std::string> SettingsFileEditor::Value(std::string_view key) const {
  std::optional<std::string> found;
  for (const Line& l : Lines(bytes_)) {
    std::size_t from, to;
    // A later line overrides an earlier one with the same key. "key=" gives an empty string, which
    // differs from no value at all.
    if (ValueSpan(bytes_, l, key, from, to)) found = bytes_.substr(from, to - from);
  }
  return found;
}

void SettingsFileEditor::Set(std::string_view key, std::string_view value) {
  std::optional<std::pair<std::size_t, std::size_t>> last;
  for (const Line& l : Lines(bytes_)) {
    std::size_t from, to;
    if (ValueSpan(bytes_, l, key, from, to)) last = std::make_pair(from, to);
  }
  // Replaces the occurrence that Value would return, and just the value's bytes: setting "x" to
  // "2" in "X = 1" gives "X = 2", with the key's case and blanks kept.
  if (last) {
    if (std::string_view(bytes_).substr(last->first, last->second - last->first) != value)
      bytes_.replace(last->first, last->second - last->first, value);
    return;
  }
  if (!bytes_.empty() && bytes_.back() != '\r' && bytes_.back() != '\n') bytes_ += "\r\n";
  bytes_.append(key).append("=").append(value).append("\r\n");
}

}  // namespace ambrix
