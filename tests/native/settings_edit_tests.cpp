// The settings file editor against the reader: a value changes where the
// reader takes it from and nothing else of the file moves; files the window
// must not edit are told apart.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "read_keys.h"
#include "settings_edit.h"

using namespace ambrix;
using namespace std::string_literals;

namespace {

std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

TEST(SettingsEdit, ChangesOnlyTheValueThatTakesEffect) {
  struct Case {
    std::string file;
    const char* key;
    const char* value;
    std::string edited;
  } cases[] = {
      // Comments, blank lines, unknown keys and their order stay.
      {"; Ambrix\r\n\r\nintercept=1\r\nunknown = x\r\ndebug=off\r\n; end\r\n", "debug", "on",
       "; Ambrix\r\n\r\nintercept=1\r\nunknown = x\r\ndebug=on\r\n; end\r\n"},
      // Each line keeps its own line end: CR alone, CR LF, none at the end.
      {"a=1\rdebug=off\rb=2\r\nc=3", "debug", "on", "a=1\rdebug=on\rb=2\r\nc=3"},
      {"a=1\r\nc=3", "c", "45", "a=1\r\nc=45"},
      // A lone LF stays in its line, whose value it is part of.
      {"note=a\nb\r\ndebug=off\r\n", "debug", "on", "note=a\nb\r\ndebug=on\r\n"},
      {"debug=off\n\r\nx=1\r\n", "x", "2", "debug=off\n\r\nx=2\r\n"},
      // A key written twice changes at its last occurrence.
      {"debug=on\r\nx=1\r\nDEBUG=on\r\n;debug=on\r\n", "debug", "off",
       "debug=on\r\nx=1\r\nDEBUG=off\r\n;debug=on\r\n"},
      // The key's spelling and the spaces around the value stay; the value
      // given is trimmed as the reader would trim it.
      {"  DeBug  =  ON  \r\n", "debug", " off ", "  DeBug  =  off  \r\n"},
      {"website = https://a.example/?x=1\r\n", "website", "https://b.example/?y=2=3",
       "website = https://b.example/?y=2=3\r\n"},
      {"logfile=\r\n", "logfile", "act.log", "logfile=act.log\r\n"},
      {"logfile =  \r\n", "logfile", "act.log", "logfile =  act.log\r\n"},
      {"fpx=\t5\t\r\n", "fpx", "7", "fpx=7\r\n"},  // tabs are part of the value
      {"logfile=act.log\r\n", "logfile", "", "logfile=\r\n"},
      // The same value changes nothing.
      {"debug = on \r\n", "debug", "on", "debug = on \r\n"},
      {"debug=on\r\n", "DEBUG", "on", "debug=on\r\n"},
      // A key no line sets is added with CR LF, after CR LF for an open last line.
      {"a=1\r\n", "debug", "on", "a=1\r\ndebug=on\r\n"},
      {"a=1", "debug", "on", "a=1\r\ndebug=on\r\n"},
      {"a=1\r", "debug", "on", "a=1\rdebug=on\r\n"},
      {"a=1\n", "debug", "on", "a=1\n\r\ndebug=on\r\n"},
      {"", "Debug", "on", "debug=on\r\n"},
      // Lines the reader ignores, or takes for another key, are never the key.
      {";debug=off\r\n", "debug", "on", ";debug=off\r\ndebug=on\r\n"},
      {"=debug=off\r\ndebug\r\n", "debug", "on", "=debug=off\r\ndebug\r\ndebug=on\r\n"},
      {" ;debug=off\r\n", "debug", "on", " ;debug=off\r\ndebug=on\r\n"},
      {"debug\t=off\r\n", "debug", "on", "debug\t=off\r\ndebug=on\r\n"},
      {"\xA0"
       "debug=off\r\n",
       "debug", "on",
       "\xA0"
       "debug=off\r\ndebug=on\r\n"},
      {"\xEF\xBB\xBF"
       "debug=off\r\n",
       "debug", "on",
       "\xEF\xBB\xBF"
       "debug=off\r\ndebug=on\r\n"},
      {"debugx=off\r\n", "debug", "on", "debugx=off\r\ndebug=on\r\n"},
      // A file of LF line ends is one line to the reader: its first key holds
      // the rest as its value. A new value goes to a line of its own, and what
      // a person takes for lines stays.
      {"debug=on\nintercept=1\n", "intercept", "2", "debug=on\nintercept=1\n\r\nintercept=2\r\n"},
      {"debug=on\nintercept=1\n", "debug", "off", "debug=on\nintercept=1\n\r\ndebug=off\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.file) + " with " + c.key + "=" + c.value);
    SettingsFileEditor editor(c.file);
    ASSERT_TRUE(editor.Set(c.key, c.value));
    EXPECT_EQ(Shown(editor.Bytes()), Shown(c.edited));
    // The reader reads the value for the key, and every other key as before.
    std::map<Text, Text> expected = ReadKeys(c.file);
    const std::string trimmed = NarrowText(TrimSpaces(WidenBytes(c.value, std::char_traits<char>::length(c.value))));
    expected[ToLowerAscii(WidenBytes(c.key, std::char_traits<char>::length(c.key)))] =
        WidenBytes(trimmed.data(), trimmed.size());
    EXPECT_EQ(ReadKeys(editor.Bytes(), 3), expected);
    EXPECT_EQ(editor.Value(c.key), trimmed);
  }
}

TEST(SettingsEdit, ValueIsWhatTheReaderReads) {
  struct Case {
    std::string file;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"intercept=1\r\nintercept = 23 \r\n", "intercept", "23"},
      {" DeBug = On \r\n", "debug", "On"},
      {"debug=on\r\n", " DEBUG ", "on"},
      {"debug=\r\n", "debug", ""},
      {"fpx=\t1 2\t\r\n", "fpx", "\t1 2\t"},
      {"debug=on\nintercept=1\n", "debug", "on\nintercept=1\n"},
      {"debug=on\nintercept=1\n", "intercept", std::nullopt},
      {";debug=on\r\n=debug\r\ndebug\r\n", "debug", std::nullopt},
      {"debug=on\r\n", "", std::nullopt},
      {"a=b=c\r\n", "a=b", std::nullopt},
      {"\xEF\xBB\xBF"
       "debug=on\r\nb=\xE9t\xE9\r",
       "b", "\xE9t\xE9"},
      {std::string("k=v\0w\r\n", 7), "k", std::string("v\0w", 3)},
      {" =x\r\nk = y", "k", "y"},  // the reader's empty key is no key of the editor
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Shown(c.file) + " for " + c.key);
    const SettingsFileEditor editor(c.file);
    EXPECT_EQ(editor.Value(c.key), c.value);
    for (const auto& [key, value] : ReadKeys(c.file)) {
      const std::string k = NarrowText(key);
      const bool named = EditorNamesKey(k);
      EXPECT_EQ(editor.Value(k), named ? std::optional<std::string>(NarrowText(value)) : std::nullopt) << k;
    }
  }
}

TEST(SettingsEdit, RefusesWhatNoLineCouldHoldAndChangesNothing) {
  struct Case {
    std::string key;
    std::string value;
  } cases[] = {
      {"debug", "on\r\nintercept=123"},
      {"debug", "on\nx"},
      {"logfile", "a\0b"s},
      {"logfile", "a\x1b"},
      {"", "on"},
      {" ", "on"},
      {";debug", "on"},
      {"a=b", "on"},
      {"d\xE9", "on"},
      {"de\tbug", "on"},
  };
  const std::string file = "debug=off\r\n;comment\r\nlogfile=x";
  for (const auto& c : cases) {
    SettingsFileEditor editor(file);
    EXPECT_FALSE(editor.Set(c.key, c.value)) << Shown(c.key) << "=" << Shown(c.value);
    EXPECT_EQ(editor.Bytes(), file);
  }
}

TEST(SettingsEdit, TellsFilesThatAreNoSettingsText) {
  const std::string utf16le =
      "i\0n\0t\0e\0r\0c\0e\0p\0t\0=\0"
      "1\0\r\0\n\0"s;
  const std::string utf16be =
      "\0i\0n\0t\0e\0r\0c\0e\0p\0t\0=\0"
      "1\0\r\0\n"s;
  struct Case {
    std::string bytes;
    SettingsFileProblem problem;
  } cases[] = {
      {"", SettingsFileProblem::None},
      {"; Ambrix\r\nintercept=1\r\n\tfpx = 3\n", SettingsFileProblem::None},
      {"\xEF\xBB\xBF"
       "debug=on\r\n",
       SettingsFileProblem::None},
      {"logfile=C:\\Prot\xE9g\xE9\\\x80\x81\x9F\xFF.log\r\n", SettingsFileProblem::None},
      {std::string(kMaxEditableSettingsBytes, 'a'), SettingsFileProblem::None},
      {std::string(kMaxEditableSettingsBytes + 1, 'a'), SettingsFileProblem::TooLarge},
      {std::string(10 * kMaxEditableSettingsBytes, '\0'), SettingsFileProblem::TooLarge},
      {"\xFF\xFE" + utf16le, SettingsFileProblem::Utf16},
      {"\xFE\xFF" + utf16be, SettingsFileProblem::Utf16},
      {"\xFF\xFE", SettingsFileProblem::Utf16},
      {utf16le, SettingsFileProblem::Utf16},
      {utf16be, SettingsFileProblem::Utf16},
      {utf16le.substr(0, 7), SettingsFileProblem::Utf16},
      {"intercept=1\r\ndebug=\0on\r\n"s, SettingsFileProblem::Binary},
      {"\x7F"
       "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0"s,
       SettingsFileProblem::Binary},
      {"debug=on\x1A", SettingsFileProblem::Binary},
      {"a\x1b[0m=1", SettingsFileProblem::Binary},
      {"a=\x7F", SettingsFileProblem::Binary},
      {"\x01", SettingsFileProblem::Binary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckSettingsFileBytes(c.bytes), c.problem) << Shown(c.bytes.substr(0, 40));
  }
}
