#include "settings_edit.h"

#include <utility>

namespace ambrix {

namespace {

// The bytes of text a settings file may hold besides tab, CR and LF. No
// ANSI code page has a trail byte below 0x40, so a control byte is one
// wherever it stands.
bool IsControlByte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F; }

std::string_view TrimSpaceBytes(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsLowered(std::string_view fileKey, std::string_view key) {
  if (fileKey.size() != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (LowerAscii(fileKey[i]) != key[i]) return false;
  }
  return true;
}

// The key as the reader would name it, or nothing for one that no line of
// a file could set as its only key: empty, with "=", a line end or another
// control byte, a byte outside ASCII (whose meaning depends on the code
// page), or a leading ";" (such a line would be a comment).
std::optional<std::string> ReaderKey(std::string_view key) {
  const std::string_view trimmed = TrimSpaceBytes(key);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  std::string lowered;
  for (char c : trimmed) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '=') return std::nullopt;
    lowered.push_back(LowerAscii(c));
  }
  return lowered;
}

// Where the occurrence of a key that takes effect holds its value: the
// trimmed value's bytes, or for an empty value the place after the spaces
// that follow "=".
struct ValueSpan {
  std::size_t begin;
  std::size_t end;
};

// The lines are those of the reader (LineSplitter): a line ends at CR, an LF
// right after it belongs to the line end, a lone LF stays in the line. Keys
// are ASCII, and every byte the key rules look at (";", "=", the space, the
// line ends) stands for itself in every ANSI code page and is never a trail
// byte, so a line whose bytes name `key` is one the reader takes for `key`
// after converting it, and the other way round.
std::optional<ValueSpan> FindLastOccurrence(const std::string& bytes, std::string_view key) {
  std::optional<ValueSpan> found;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\r', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string_view line(bytes.data() + pos, end - pos);
    if (!line.empty() && line.front() != ';') {
      const auto eq = line.find('=');
      if (eq != std::string_view::npos && eq != 0 && EqualsLowered(TrimSpaceBytes(line.substr(0, eq)), key)) {
        const std::string_view rest = line.substr(eq + 1);
        const std::string_view value = TrimSpaceBytes(rest);
        const std::size_t begin =
            value.empty() ? end : pos + eq + 1 + static_cast<std::size_t>(value.data() - rest.data());
        found = ValueSpan{begin, begin + value.size()};
      }
    }
    pos = end + 1;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return found;
}

// True when the file's last line has no line end of its own: the bytes do
// not end in CR, or in CR LF. A lone LF at the end is part of the last line.
bool LastLineIsOpen(const std::string& bytes) {
  if (bytes.empty()) return false;
  if (bytes.back() == '\r') return false;
  return !(bytes.back() == '\n' && bytes.size() >= 2 && bytes[bytes.size() - 2] == '\r');
}

}  // namespace

SettingsFileProblem CheckSettingsFileBytes(std::string_view bytes) {
  if (bytes.size() > kMaxEditableSettingsBytes) return SettingsFileProblem::TooLarge;
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return SettingsFileProblem::Utf16;
  // Zero bytes: UTF-16 text without a byte order mark has them in one of the
  // two byte positions of its units only (the high bytes of its ASCII
  // characters, the keys, "=" and the line ends), and then in at least a
  // quarter of those positions; zero bytes elsewhere mean binary data.
  std::size_t zeros[2] = {0, 0};
  bool control = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0) ++zeros[i % 2];
    else if (IsControlByte(c)) control = true;
  }
  if (zeros[0] != 0 || zeros[1] != 0) {
    for (std::size_t parity = 0; parity < 2; ++parity) {
      const std::size_t positions = (bytes.size() + 1 - parity) / 2;
      if (zeros[1 - parity] == 0 && zeros[parity] * 4 >= positions) return SettingsFileProblem::Utf16;
    }
    return SettingsFileProblem::Binary;
  }
  return control ? SettingsFileProblem::Binary : SettingsFileProblem::None;
}

SettingsFileEditor::SettingsFileEditor(std::string bytes) : bytes_(std::move(bytes)) {}

std::optional<std::string> SettingsFileEditor::Value(std::string_view key) const {
  const auto readerKey = ReaderKey(key);
  if (!readerKey) return std::nullopt;
  const auto span = FindLastOccurrence(bytes_, *readerKey);
  if (!span) return std::nullopt;
  return bytes_.substr(span->begin, span->end - span->begin);
}

bool SettingsFileEditor::Set(std::string_view key, std::string_view value) {
  const auto readerKey = ReaderKey(key);
  if (!readerKey) return false;
  value = TrimSpaceBytes(value);
  for (char c : value) {
    if (IsControlByte(static_cast<unsigned char>(c)) || c == '\r' || c == '\n') return false;
  }
  const auto span = FindLastOccurrence(bytes_, *readerKey);
  if (span) {
    const std::string_view old(bytes_.data() + span->begin, span->end - span->begin);
    // The same value is replaced by the same bytes. A value that runs on
    // over lone LFs holds what look like further lines to a person; they are
    // left as they are, and the new line after them takes effect instead.
    if (old.find('\n') == std::string_view::npos) {
      bytes_.replace(span->begin, span->end - span->begin, value.data(), value.size());
      return true;
    }
  }
  if (LastLineIsOpen(bytes_)) bytes_ += "\r\n";
  bytes_ += *readerKey;
  bytes_ += '=';
  bytes_.append(value.data(), value.size());
  bytes_ += "\r\n";
  return true;
}

}  // namespace ambrix
