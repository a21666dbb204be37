// What the reader makes of a file's bytes, for the tests of the settings
// file editor: every key that a line sets, with the value of its last
// occurrence, read by the interceptor's own line reader and line rules in
// reads of `chunk` bytes. The file's bytes stand for the characters of the
// same numbers (a single-byte code page).
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

#include "config_reader.h"

namespace ambrix {

inline Text WidenBytes(const char* bytes, std::size_t count) {
  Text t;
  for (std::size_t i = 0; i < count; ++i) t.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
  return t;
}

inline std::string NarrowText(const Text& text) {
  std::string s;
  for (wchar_t c : text) s.push_back(static_cast<char>(c));
  return s;
}

// A key the editor names: printable ASCII without "=", not beginning with
// ";" (a line of it would be a comment). Other bytes mean different
// characters in different code pages.
inline bool EditorNamesKey(const std::string& key) {
  return !key.empty() && key.front() != ';' &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= ' ' && c < 0x7F && c != '='; });
}

inline std::map<Text, Text> ReadKeys(const std::string& bytes, std::size_t chunk = kConfigReadChunk) {
  std::map<Text, Text> keys;
  Settings settings;
  TranslationTable table;
  std::size_t pos = 0;
  ReadConfigLines(
      [&](char* buffer, std::size_t capacity) {
        const std::size_t n = std::min(capacity, bytes.size() - pos);
        bytes.copy(buffer, n, pos);
        pos += n;
        return n;
      },
      [&](const std::string& line) {
        // The reader converts only the lines that can set a key.
        auto convert = [&](const char* data, std::size_t count) {
          Text text = WidenBytes(data, count);
          if (auto kv = SplitSettingLine(text)) keys[kv->first] = kv->second;
          return text;
        };
        ApplyConfigLine(line, convert, settings, table, true);
      },
      chunk);
  return keys;
}

}  // namespace ambrix
