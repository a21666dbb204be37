// The reader loop of the settings and language files, apart from the file
// system: the bytes come in chunks of whatever size the source delivers, the
// lines are ended across chunk borders, and each line's key and value are
// applied as the file's kind allows. Portable: no Windows header, so the
// fuzzers can check that the chunking never changes what is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config_text.h"

namespace ambrix {

// The size of one read from a file.
inline constexpr std::size_t kConfigReadChunk = 64 * 1024;

// Applies one line's bytes. Empty lines and comments are known by their first
// byte (";" is no lead byte in any ANSI code page), without converting them;
// `convert(bytes, count)` turns any other line into text.
template <typename Convert>
void ApplyConfigLine(const std::string& bytes, Convert&& convert, Settings& settings, TranslationTable& table,
                     bool settingsFile) {
  if (bytes.empty() || bytes.front() == ';') return;
  if (auto kv = SplitSettingLine(convert(bytes.data(), bytes.size()))) {
    AssignSetting(settings, table, kv->first, kv->second, settingsFile);
  }
}

// Reads a file to its end: `read(buffer, capacity)` puts up to `capacity`
// bytes into the buffer and answers how many, 0 at the end of the file or on
// a read error (which ends the file as its end would). Every line goes to
// `onLine(bytes)`, the last one also without a line end.
template <typename Read, typename OnLine>
void ReadConfigLines(Read&& read, OnLine&& onLine, std::size_t chunkSize = kConfigReadChunk) {
  LineSplitter splitter;
  std::vector<char> chunk(chunkSize);
  for (;;) {
    const std::size_t got = read(chunk.data(), chunk.size());
    if (got == 0) break;
    splitter.Feed(chunk.data(), got, onLine);
  }
  splitter.Finish(onLine);
}

}  // namespace ambrix
