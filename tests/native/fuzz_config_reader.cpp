// The reader loop of the settings and language files with arbitrary bytes in
// chunks of arbitrary sizes: the lines are the same as when the whole file
// arrives at once, and they are those that a plain reading of the line rules
// gives; every line is applied to both kinds of file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config_reader.h"

using namespace ambrix;

namespace {

Text Widen(const char* bytes, std::size_t count) {
  Text t;
  for (std::size_t i = 0; i < count; ++i) t.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
  return t;
}

// The lines of the file when one read delivers `piece(capacity)` bytes, at
// most capacity.
template <typename Piece>
std::vector<std::string> Read(const std::string& file, std::size_t bufferSize, Piece&& piece) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  auto read = [&](char* buffer, std::size_t capacity) -> std::size_t {
    if (capacity != bufferSize) abort();
    std::size_t n = std::min(piece(capacity), file.size() - pos);
    if (n > capacity) abort();
    file.copy(buffer, n, pos);
    pos += n;
    return n;
  };
  ReadConfigLines(
      read, [&](const std::string& line) { lines.push_back(line); }, bufferSize);
  if (pos != file.size()) abort();  // the reader stops only at the end
  return lines;
}

// The line rules read plainly, a byte at a time: CR ends a line, an LF right
// after a CR belongs to that line end, and a last line needs no line end.
std::vector<std::string> PlainLines(const std::string& file) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r') {
      lines.push_back(line);
      line.clear();
      if (i + 1 < file.size() && file[i + 1] == '\n') ++i;
    } else {
      line.push_back(file[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // The first byte picks the buffer size, the next two seed the sizes of the
  // reads, which deliver anything from one byte to a full buffer.
  const std::size_t bufferSize = 1 + data[0] % 64;
  uint32_t state = (static_cast<uint32_t>(data[1]) << 8 | data[2]) * 2654435761u + 1;
  const std::string file(reinterpret_cast<const char*>(data) + 3, size - 3);

  // The whole file in one read, into a buffer larger than the file.
  const std::vector<std::string> whole = Read(file, file.size() + 1, [](std::size_t capacity) { return capacity; });
  if (whole != PlainLines(file)) abort();
  const std::vector<std::string> pieces = Read(file, bufferSize, [&](std::size_t capacity) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % capacity;
  });
  if (pieces != whole) abort();

  // What a line sets depends on the line alone. The lines that the reader
  // skips without converting them are those that could set nothing.
  Settings settings, languageSettings;
  TranslationTable table, languageTable;
  for (const std::string& line : whole) {
    bool converted = false;
    auto convert = [&](const char* bytes, std::size_t count) {
      converted = true;
      return Widen(bytes, count);
    };
    ApplyConfigLine(line, convert, settings, table, true);
    ApplyConfigLine(line, Widen, languageSettings, languageTable, false);
    if (!converted && SplitSettingLine(Widen(line.data(), line.size()))) abort();
  }
  return 0;
}
