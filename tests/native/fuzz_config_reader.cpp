// The reader loop of the settings and language files with arbitrary bytes in
// chunks of arbitrary sizes: the lines and everything they set are the same
// as when the whole file arrives at once, and the lines are those that a plain
// reading of the line rules gives.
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

struct Outcome {
  std::vector<std::string> lines;
  Settings settings;  // as the settings file
  TranslationTable table;
  Settings languageSettings;  // as a language file
  TranslationTable languageTable;
};

bool Same(const Settings& a, const Settings& b) {
  return a.intercept == b.intercept && a.donotshow == b.donotshow && a.logfile == b.logfile &&
         a.maxlogfilesize == b.maxlogfilesize && a.cancelonly == b.cancelonly && a.debug == b.debug &&
         a.fpx == b.fpx && a.fpy == b.fpy && a.website == b.website;
}

bool Same(const Outcome& a, const Outcome& b) {
  return a.lines == b.lines && Same(a.settings, b.settings) && a.table.texts == b.table.texts &&
         Same(a.languageSettings, b.languageSettings) && a.languageTable.texts == b.languageTable.texts;
}

// `piece(capacity)` says how many bytes one read delivers, at most capacity.
template <typename Piece>
Outcome Read(const std::string& file, std::size_t bufferSize, Piece&& piece) {
  Outcome out;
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
      read,
      [&](const std::string& line) {
        out.lines.push_back(line);
        ApplyConfigLine(line, Widen, out.settings, out.table, true);
        ApplyConfigLine(line, Widen, out.languageSettings, out.languageTable, false);
      },
      bufferSize);
  if (pos != file.size()) abort();  // the reader stops only at the end
  return out;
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

  // The whole file in one read, as the reader's own buffer takes any file of
  // the fuzzer's lengths.
  const Outcome whole = Read(file, file.size() + 1, [](std::size_t capacity) { return capacity; });
  if (whole.lines != PlainLines(file)) abort();
  const Outcome pieces = Read(file, bufferSize, [&](std::size_t capacity) {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 8) % capacity;
  });
  if (!Same(whole, pieces)) abort();
  return 0;
}
