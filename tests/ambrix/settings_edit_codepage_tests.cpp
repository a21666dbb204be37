// The settings file editor under the ANSI code pages of real systems, with
// the system's own conversion: in files made of the bytes that the line rules
// look at (ASCII keys, "=", blanks, ";", line ends) mixed with lead and trail
// bytes of the double-byte code pages and UTF-8, the editor finds a key where
// the interceptor's reader, converting each line with that code page, takes
// it from; after a value is set, the reader reads it and every other key as
// before. The native tests model a single-byte code page only.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>

#include "read_keys.h"
#include "settings_edit.h"

using namespace ambrix;

namespace {

Text Convert(UINT codePage, const char* bytes, std::size_t count) {
  if (count == 0) return Text();
  const int size = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), nullptr, 0);
  Text text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), &text[0], size);
  return text;
}

std::string Shown(const std::string& bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += (wsprintfA(hex, "\\x%02x", c), hex);
  }
  return out;
}

}  // namespace

TEST(SettingsEditCodePages, KeysAreFoundWhereTheReaderFindsThem) {
  // "\x81=" and "\x88=" put an "=" where a trail byte would stand, "\x83\x5C"
  // has a backslash for its trail byte, "\xE0" and "\xFE" are lone lead bytes.
  const char* const tokens[] = {"debug", "DeBug", "a",    "=",    "=",        " ",        " ",        ";",
                                "\r\n",  "\r",    "\n",   "on",   "\t",       "\x81",     "\x82\xA0", "\x83\x5C",
                                "\x88=", "\xE0",  "\xFE", "\xA0", "\xA4\x40", "\xC3\xA9", "\x81="};
  const UINT codePages[] = {932, 936, 949, 950, 1252, 65001};
  uint32_t state = 20;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int n = 0; n < 3000; ++n) {
    std::string file;
    for (uint32_t count = 1 + next() % 14; count > 0; --count) file += tokens[next() % std::size(tokens)];
    for (UINT codePage : codePages) {
      SCOPED_TRACE("code page " + std::to_string(codePage) + ": " + Shown(file));
      auto convert = [codePage](const char* bytes, std::size_t count) { return Convert(codePage, bytes, count); };
      const std::map<Text, Text> before = ReadKeys(file, convert, kConfigReadChunk);
      SettingsFileEditor editor(file);
      for (const char* key : {"debug", "a"}) {
        const auto read = before.find(Text(key, key + std::char_traits<char>::length(key)));
        const auto value = editor.Value(key);
        ASSERT_EQ(value.has_value(), read != before.end()) << key;
        if (value) {
          EXPECT_EQ(Convert(codePage, value->data(), value->size()), read->second) << key;
        }
      }
      ASSERT_TRUE(editor.Set("debug", "off"));
      std::map<Text, Text> expected = before;
      expected[L"debug"] = L"off";
      ASSERT_EQ(ReadKeys(editor.Bytes(), convert, kConfigReadChunk), expected) << Shown(editor.Bytes());
    }
  }
}
