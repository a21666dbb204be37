// The portable text core, natively under ASan/UBSan: the settings language,
// classification, patterns, log line composition and the small arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "placement.h"
#include "classify_table.h"
#include "config_reader.h"
#include "config_text.h"
#include "log_text.h"
#include "pattern.h"

using namespace ambrix;

namespace {

std::vector<std::string> SplitLines(const std::string& bytes, size_t chunk) {
  std::vector<std::string> lines;
  LineSplitter s;
  auto on = [&](const std::string& l) { lines.push_back(l); };
  for (size_t i = 0; i < bytes.size(); i += chunk) s.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i), on);
  s.Finish(on);
  return lines;
}

struct Parsed {
  Settings settings;
  TranslationTable table;
};

// Reads a file's text the way the interceptor does, as the given file kind.
Parsed Read(const std::string& bytes, bool settingsFile, Parsed start = {}) {
  for (const auto& line : SplitLines(bytes, 7)) {
    Text wide(line.begin(), line.end());
    if (auto kv = SplitSettingLine(wide)) {
      AssignSetting(start.settings, start.table, kv->first, kv->second, settingsFile);
    }
  }
  return start;
}

}  // namespace

TEST(LineSplitter, EndsLinesAtCrOnly) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\nc", {"a\nb\nc"}},    // LF alone stays in the line
      {"a\r\n\nb", {"a", "\nb"}},  // only the LF right after CR belongs to the line end
      {"\r\n\r\nx", {"", "", "x"}},
      {"", {}},
      {std::string("k=\0v\r", 5), {std::string("k=\0v", 4)}},
      {"\r", {""}},
      {"a\r\r\nb\r", {"a", "", "b"}},
      {"\n\r\n\n", {"\n", "\n"}},
      {"x\r\n\r\n", {"x", ""}},
  };
  for (const auto& c : cases) {
    for (size_t chunk : {1u, 2u, 3u, 64u}) {
      EXPECT_EQ(SplitLines(c.bytes, chunk), c.lines) << "chunk " << chunk;
    }
  }
}

TEST(ConfigReader, ReadsOfAnySizeGiveTheSameLinesAndAReadErrorEndsTheFile) {
  const std::string file = "a=1\r\n\r\nb\n=2\r\n;c\rlast";
  const std::vector<std::string> lines = {"a=1", "", "b\n=2", ";c", "last"};
  struct Case {
    size_t buffer;  // the reader's buffer
    size_t piece;   // what one read delivers at most
    size_t failAt;  // a read from here on fails
    std::vector<std::string> lines;
  } cases[] = {
      {kConfigReadChunk, SIZE_MAX, SIZE_MAX, lines},
      {1, SIZE_MAX, SIZE_MAX, lines},
      {4, 3, SIZE_MAX, lines},
      {64, 5, SIZE_MAX, lines},
      {64, 64, 0, {}},
      {3, 3, 6, {"a=1", ""}},             // the LF after the second CR never came
      {64, 4, 12, {"a=1", "", "b\n=2"}},  // ends after that line's CR
      {64, 64, 20, lines},                // failing after the last byte changes nothing
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    std::vector<std::string> got;
    ReadConfigLines(
        [&](char* buffer, size_t capacity) -> size_t {
          EXPECT_EQ(capacity, c.buffer);
          if (pos >= c.failAt) return 0;
          const size_t n = file.copy(buffer, std::min({capacity, c.piece, c.failAt - pos}), pos);
          pos += n;
          return n;
        },
        [&](const std::string& line) { got.push_back(line); }, c.buffer);
    EXPECT_EQ(got, c.lines) << c.buffer << " " << c.piece << " " << c.failAt;
  }
}

TEST(ConfigReader, OnlyLinesThatCanSetAKeyAreConverted) {
  Settings settings;
  TranslationTable table;
  std::vector<std::string> converted;
  auto convert = [&](const char* bytes, size_t count) {
    converted.emplace_back(bytes, count);
    return Text(bytes, bytes + count);
  };
  for (const char* line : {"", ";fpx=1", " ;fpx=2", "fpx=3", "tr-title=T", "x"}) {
    ApplyConfigLine(line, convert, settings, table, true);
  }
  EXPECT_EQ(converted, (std::vector<std::string>{" ;fpx=2", "fpx=3", "tr-title=T", "x"}));
  EXPECT_EQ(settings.fpx, 3);
  EXPECT_EQ(table[Tr::Title], L"");
  ApplyConfigLine("tr-title=T", convert, settings, table, false);
  EXPECT_EQ(table[Tr::Title], L"T");
}

TEST(SettingLine, SplitsTrimsAndSkips) {
  struct Case {
    const wchar_t* line;
    std::optional<std::pair<Text, Text>> kv;
  } cases[] = {
      {L"  DeBug  =  ON  ", std::make_pair(Text(L"debug"), Text(L"ON"))},
      {L"tr-title=A=B", std::make_pair(Text(L"tr-title"), Text(L"A=B"))},
      {L"key\t=v", std::make_pair(Text(L"key\t"), Text(L"v"))},  // tabs are not trimmed
      {L"k=", std::make_pair(Text(L"k"), Text(L""))},
      {L" ;debug=on", std::make_pair(Text(L";debug"), Text(L"on"))},
      {L";debug=on", std::nullopt},
      {L"=value", std::nullopt},
      {L"no equals sign", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSettingLine(c.line), c.kv) << std::wstring(c.line).size();
}

TEST(SettingValues, Booleans) {
  EXPECT_TRUE(ParseBoolean(L"on"));
  EXPECT_TRUE(ParseBoolean(L"ON"));
  EXPECT_TRUE(ParseBoolean(L"oN"));
  for (const wchar_t* v : {L"yes", L"1", L"", L"true", L"on ", L"o n", L"off"}) EXPECT_FALSE(ParseBoolean(v)) << v;
}

TEST(SettingValues, NumbersRoundHalfToEvenAndRespectTheRange) {
  struct Case {
    const wchar_t* value;
    std::optional<int32_t> result;
  } cases[] = {
      {L"abc", 0},
      {L"", 0},
      {L"-", 0},
      {L".", 0},
      {L"2.5", 2},
      {L"3.5", 4},
      {L"-2.5", -2},
      {L"-3.5", -4},
      {L"0.5", 0},
      {L"1.5", 2},
      {L"2.5000001", 3},
      {L"2.4999999", 2},
      {L"1 2", 12},
      {L"\t1\n2 3", 123},
      {L"-40", -40},
      {L"+7", 7},
      {L"12abc", 12},
      {L"1e3", 1000},
      {L"1E+2", 100},
      {L"25e-1", 2},
      {L"1e", 1},
      {L"1e-x", 1},
      {L"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000001", 0},
      {L"000000000000000000000000000000000000000000000000000000000000000000000000000000000042", 42},
      {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"2147483647.4", 2147483647},
      {L"2147483647.5", std::nullopt},
      {L"2147483648", std::nullopt},
      {L"-2147483649", std::nullopt},
      {L"99999999999999999999", std::nullopt},
      {L"1e999999999999999999", std::nullopt},
      {L"1e-999999999999999999", 0},
      {L"&H10", 16},
      {L"&hff", 255},
      {L"&O17", 15},
      {L"&H7FFFFFFF", 2147483647},
      {L"&H80000000", std::nullopt},
      {L"&Hzz", 0},
      {L"&", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseNumber(c.value), c.result) << std::string(c.value, c.value + wcslen(c.value));
}

TEST(SettingsFile, WhichFileMaySetWhichKey) {
  const std::string ini =
      "intercept=13\r\ndonotshow=on\r\nlogfile=act\r\nmaxlogfilesize=2.5\r\ncancelonly=ON\r\n"
      "excldrv=C\r\nfpx=100\r\nfpy=-40\r\ntr-title=ignored here\r\nprotect= D:\\P ; %X%\\Q \r\n";
  Parsed p = Read(ini, true);
  EXPECT_EQ(p.settings.intercept, L"13");
  EXPECT_TRUE(p.settings.donotshow);
  EXPECT_EQ(p.settings.logfile, L"act");
  EXPECT_EQ(p.settings.maxlogfilesize, 2);
  EXPECT_TRUE(p.settings.cancelonly);
  EXPECT_EQ(p.settings.fpx, 100);
  EXPECT_EQ(p.settings.fpy, -40);
  EXPECT_EQ(p.settings.protect, L"D:\\P ; %X%\\Q");  // split and expanded when the list is parsed
  EXPECT_EQ(p.table[Tr::Title], L"");

  // The language file is read second: debug, fpx and fpy override; the rest is ignored.
  Parsed q =
      Read("fpx=7\r\ndebug=on\r\nlogfile=elsewhere\r\nprotect=C:\\\r\nintercept=4\r\ntr-title=A&&B\r\ntr-act07=Empty\r\n", false, p);
  EXPECT_EQ(q.settings.fpx, 7);
  EXPECT_TRUE(q.settings.debug);
  EXPECT_EQ(q.settings.logfile, L"act");
  EXPECT_EQ(q.settings.protect, p.settings.protect);
  EXPECT_EQ(q.settings.intercept, L"13");
  EXPECT_EQ(q.table[Tr::Title], L"A&&B");
  EXPECT_EQ(q.table[Tr::Act07], L"Empty");
}

TEST(SettingsFile, LastOccurrenceWinsAndBadNumbersKeepTheField) {
  Parsed p = Read("debug=on\r\ndebug=off\r\nmaxlogfilesize=99999999999\r\nfpx=3\r\nfpx=x\r\n", true);
  EXPECT_FALSE(p.settings.debug);
  EXPECT_EQ(p.settings.maxlogfilesize, 102400);
  EXPECT_EQ(p.settings.fpx, 0);
}

TEST(SettingsFile, LastOccurrenceWinsForEveryKindOfValue) {
  // Each key twice with different values, the later line winning: a reader
  // that kept the first value, or only replaced an empty one, fails here.
  struct Case {
    const char* file;
    bool settingsFile;
    Text (*read)(const Parsed& p);
    const wchar_t* value;
  } cases[] = {
      {"logfile=first\r\nlogfile=second\r\n", true, [](const Parsed& p) { return p.settings.logfile; }, L"second"},
      {"intercept=1\r\nintercept=23\r\n", true, [](const Parsed& p) { return p.settings.intercept; }, L"23"},
      {"maxlogfilesize=500\r\nmaxlogfilesize=700\r\n", true,
       [](const Parsed& p) { return std::to_wstring(p.settings.maxlogfilesize); }, L"700"},
      {"fpy=5\r\nfpy=9\r\n", false, [](const Parsed& p) { return std::to_wstring(p.settings.fpy); }, L"9"},
      {"tr-moving=Moving...\r\ntr-moving=Verschieben...\r\n", false,
       [](const Parsed& p) { return p.table[Tr::Moving]; }, L"Verschieben..."},
      {"tr-title=A\r\ntr-title=\r\n", false, [](const Parsed& p) { return p.table[Tr::Title]; }, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(Read(c.file, c.settingsFile)), c.value) << c.file;
}

TEST(SettingsFile, LfOnlyFileIsOneLineAndBomHidesTheFirstKey) {
  Parsed lf = Read("debug=on\nintercept=1\n", true);
  EXPECT_FALSE(lf.settings.debug);  // the value is "on\nintercept=1\n"
  Parsed bom = Read(
      "\xEF\xBB\xBF"
      "debug=on\r\nintercept=2\r\n",
      true);
  EXPECT_FALSE(bom.settings.debug);
  EXPECT_EQ(bom.settings.intercept, L"2");
}

TEST(SettingsFile, WebsiteComesFromTheSettingsFileOnly) {
  EXPECT_TRUE(IsWebAddress(Settings{}.website));
  Parsed p = Read("website = https://ambrix.example.net/help?x=1 \r\n", true);
  EXPECT_EQ(p.settings.website, L"https://ambrix.example.net/help?x=1");
  Parsed q = Read("website=http://elsewhere.example/\r\n", false, p);
  EXPECT_EQ(q.settings.website, L"https://ambrix.example.net/help?x=1");
}

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsAddressesAreLaunched) {
  struct Case {
    const wchar_t* address;
    bool launched;
  } cases[] = {
      {L"http://www.example.org/", true},
      {L"HTTPS://Example.org", true},
      {L"https://user@example.org:8443/a/b?c=d&e=f#g", true},
      {L"http://[2001:db8::1]/", true},
      {L"https://example.org/%20space", true},
      {L"", false},
      {L"www.example.org", false},
      {L"ftp://example.org/", false},
      {L"file:///C:/Windows/System32/calc.exe", false},
      {L"C:\\Windows\\System32\\calc.exe", false},
      {L"javascript:alert(1)", false},
      {L"http:example.org", false},
      {L"http://", false},
      {L"https:///path", false},
      {L"http://user@/", false},
      {L"http://:80/", false},
      {L"http://example.org/ --new-tab", false},    // a blank would add an argument
      {L"http://example.org/\" --flag \"", false},  // so would a quote
      {L"http://example.org/\tx", false},
      {L"http://example.org\\share", false},
      {L"http://ex\u00e4mple.org/", false},  // not converted to punycode here
      {L" http://example.org/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWebAddress(c.address), c.launched) << std::string(c.address, c.address + wcslen(c.address));
  }
}

TEST(SettingsFile, KindIsChosenByName) {
  EXPECT_TRUE(IsSettingsFileName(L"ambrix.ini"));
  EXPECT_TRUE(IsSettingsFileName(L"AMBRIX.INI"));
  EXPECT_FALSE(IsSettingsFileName(L"Translations\\English.txt"));
  EXPECT_FALSE(IsSettingsFileName(L"ambrix.ini "));
}

TEST(Classification, EveryRowAndTheFallThrough) {
  struct Case {
    uint32_t func, flags;
    std::optional<Tr> text;
    const wchar_t* label;
    bool voidDest;
  } cases[] = {
      {1, 96, Tr::Act01, L"Move", false},
      {1, 576, Tr::Act01, L"Move", false},
      {1, 608, Tr::Act01, L"Move", false},
      {1, 2656, Tr::Act01, L"Move", false},
      {2, 96, Tr::Act02, L"Copy", false},
      {2, 576, Tr::Act02, L"Copy", false},
      {2, 608, Tr::Act02, L"Copy", false},
      {2, 1044, Tr::Act02, L"Copy", false},
      {2, 584, Tr::Act03, L"Copy and auto change folder name", false},
      {2, 616, Tr::Act03, L"Copy and auto change folder name", false},
      {3, 0, Tr::Act05, L"Delete to void", true},
      {3, 64, Tr::Act04, L"Delete to Recycle Bin", false},
      {3, 1044, Tr::Act04, L"Delete to Recycle Bin", false},
      {3, 272, Tr::Act07, L"Empty Recycle Bin", true},
      {4, 68, Tr::Act06, L"Create/Rename folder", false},
      {1, 64, std::nullopt, nullptr, false},  // flags compare as whole numbers
      {1, 2657, std::nullopt, nullptr, false},
      {4, 69, std::nullopt, nullptr, false},
      {5, 96, std::nullopt, nullptr, false},
  };
  for (const auto& c : cases) {
    auto row = Classify(c.func, c.flags);
    ASSERT_EQ(row.has_value(), c.text.has_value()) << c.func << "/" << c.flags;
    if (!row) continue;
    EXPECT_EQ(row->actionText, *c.text);
    EXPECT_EQ(Text(row->label), c.label);
    EXPECT_EQ(row->voidDestination, c.voidDest);
  }
  EXPECT_EQ(UnknownOperationLabel(1, 64), L"Unknown: Func: 1 / Flags: 64");
  EXPECT_EQ(UnknownOperationLabel(0xFFFFFFFFu, 0x80000000u), L"Unknown: Func: -1 / Flags: -2147483648");
}

TEST(Classification, InterceptDigits) {
  struct Case {
    const wchar_t* intercept;
    uint32_t func;
    bool intercepted;
  } cases[] = {
      {L"1", 1, true}, {L"1", 2, false},    {L"x3y2", 2, true}, {L"x3y2", 3, true},   {L"4321", 4, true},
      {L"", 1, false}, {L"1234", 5, false}, {L"0", 0, false},   {L"12345", 5, false}, {L"1234", 0x10001, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIntercepted(c.intercept, c.func), c.intercepted) << c.func;
}

TEST(Pattern, Matching) {
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    bool matches;
  } cases[] = {
      {L"preparing to copy...", L"*preparing*", true},
      {L"copying", L"*preparing*", false},
      {L"", L"*", true},
      {L"", L"", true},
      {L"a", L"", false},
      {L"abc", L"a?c", true},
      {L"ac", L"a?c", false},
      {L"a1c", L"a#c", true},
      {L"abc", L"a#c", false},
      {L"b", L"[a-c]", true},
      {L"d", L"[a-c]", false},
      {L"d", L"[!a-c]", true},
      {L"b", L"[!a-c]", false},
      {L"-", L"[a-]", true},
      {L"-", L"[-a]", true},
      {L"!", L"[a!]", true},
      {L"?", L"[?]", true},
      {L"x", L"[?]", false},
      {L"*", L"[*]", true},
      {L"#", L"[#]", true},
      {L"[", L"[[]", true},
      {L"]", L"]", true},
      {L"x", L"[]", false},
      {L"x", L"[!]", true},
      {L"aXbXc", L"a*b*c", true},
      {L"abcabd", L"*abd", true},
      {L"abcabc", L"*abd", false},
      {L"a", L"[a", false},     // unclosed list: invalid, matches nothing
      {L"b", L"[c-a]", false},  // reversed range: invalid
      {L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*a*a*a*a*a*ac", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.text, c.pattern), c.matches) << std::string(c.text, c.text + wcslen(c.text)) << " / "
                                                            << std::string(c.pattern, c.pattern + wcslen(c.pattern));
  }
  EXPECT_FALSE(IsValidPattern(L"[abc"));
  EXPECT_FALSE(IsValidPattern(L"[z-a]"));
  EXPECT_TRUE(IsValidPattern(L"[a-z]*#?"));
}

TEST(LogText, AmpersandsTimestampAndLine) {
  EXPECT_EQ(ReplaceDoubleAmpersands(L"a&&b"), L"a&b");
  EXPECT_EQ(ReplaceDoubleAmpersands(L"&&&"), L"&&");
  EXPECT_EQ(ReplaceDoubleAmpersands(L"&&&&"), L"&&");
  EXPECT_EQ(ReplaceDoubleAmpersands(L"&"), L"&");
  EXPECT_EQ(FormatTimestamp(2026, 1, 2, 3, 4, 5, L":"), L"20260102 03:04:05");
  EXPECT_EQ(FormatTimestamp(2026, 12, 31, 23, 59, 59, L"."), L"20261231 23.59.59");
  EXPECT_EQ(LoggedPath(L"Z:\\dir", L"Z:", L"\\\\srv\\share"), L"[Z:=\\\\srv\\share] Z:\\dir");
  EXPECT_EQ(LoggedPath(L"C:\\dir", L"C:", L"C:"), L"C:\\dir");
  EXPECT_EQ(OperationLine(L"ann", L"Move", L"C:\\a", L"C:\\b"), L"User: ann | Move | C:\\a ---> C:\\b");
  EXPECT_EQ(TrimApiText(Text(L"  name") + L'\0' + L"   "), L"name");
  EXPECT_EQ(TrimApiText(L"   "), L"");
  EXPECT_TRUE(IsAbsoluteLogPath(L"C:\\logs\\a"));
  EXPECT_TRUE(IsAbsoluteLogPath(L"\\\\srv\\share\\a"));
  EXPECT_FALSE(IsAbsoluteLogPath(L"activity"));
  EXPECT_FALSE(IsAbsoluteLogPath(L"\\logs\\a"));
}

TEST(LogText, ControlCharactersOfThePathsBecomeQuestionMarks) {
  struct Case {
    Text path, logged;
  } cases[] = {
      {L"C:\\a\rb\nc\td", L"C:\\a?b?c?d"},
      {L"C:\\x\r\n20260102 03:04:05 User: forged", L"C:\\x??20260102 03:04:05 User: forged"},
      {Text(L"a") + L'\0' + L"b\x01\x1f", L"a?b??"},
      {L"\x20~\x7f", L" ~?"},
      {L"\x80\x85\x9f\xa0\xe4", L"???\xa0\xe4"},  // C1 too; from U+00A0 on printable
      {L"\x2027\x2028\x2029\x202a", L"\x2027??\x202a"},
      {L"D:\\\x65e5\x672c", L"D:\\\x65e5\x672c"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceControlCharacters(c.path), c.logged);
    EXPECT_EQ(OperationLine(L"ann", L"Copy", c.path, c.path),
              L"User: ann | Copy | " + c.logged + L" ---> " + c.logged);
  }
  EXPECT_EQ(OperationLine(L"ann", L"Move", L"C:\\from\r\nx", L"D:\\to\tend"),
            L"User: ann | Move | C:\\from??x ---> D:\\to?end");
}

TEST(LogText, PathLineAndDevice) {
  // Relative names are taken from the folder once; absolute ones stay.
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", L"activity"), L"C:\\app\\activity");
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", L"logs\\activity"), L"C:\\app\\logs\\activity");
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", L"\\logs\\a"), L"C:\\app\\\\logs\\a");  // one backslash is not absolute
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", L"D:\\logs\\a"), L"D:\\logs\\a");
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", L"\\\\srv\\share\\a"), L"\\\\srv\\share\\a");
  EXPECT_EQ(AbsoluteLogPath(L"C:\\app\\", AbsoluteLogPath(L"C:\\app\\", L"x")), L"C:\\app\\x");
  // The replacement is made in the text only, before the time stamp goes on.
  EXPECT_EQ(LogLine(L"20260102 03&&04&&05", L"a&&&b"), L"20260102 03&&04&&05 a&&b");
  EXPECT_EQ(LogLine(L"T", L""), L"T ");
  EXPECT_EQ(DeviceOf(L"Z:\\dir"), L"Z:");
  EXPECT_EQ(DeviceOf(L"Z"), L"Z");
  EXPECT_EQ(DeviceOf(L""), L"");
}

TEST(Arithmetic, RoundingCentringArmingAndScaling) {
  EXPECT_EQ(RoundHalfEven(100.5), 100);
  EXPECT_EQ(RoundHalfEven(101.5), 102);
  EXPECT_EQ(RoundHalfEven(100.4), 100);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
  EXPECT_EQ(CentreOffset(728, 244), 242);
  EXPECT_EQ(CentreOffset(768, 305), 232);  // 231.5 to even
  EXPECT_EQ(CentreOffset(1024, 550), 237);
  EXPECT_EQ(CentreOffset(769, 244), 262);   // 262.5 to even
  EXPECT_EQ(CentreOffset(100, 305), -102);  // -102.5 to even
  EXPECT_EQ(SecondsOfDayPlusAt(86399.6, 1), 1);
  EXPECT_EQ(SecondsOfDayPlusAt(86398.7, 1), 0);
  EXPECT_EQ(SecondsOfDayPlusAt(100.5, 1), 101);
  EXPECT_EQ(SecondsOfDayPlusAt(0.0, 1), 1);
  EXPECT_EQ(Scaled(31, 1.25), 38);
  EXPECT_EQ(Scaled(206, 1.25), 257);
  EXPECT_EQ(Scaled(440, 1.25), 550);
  EXPECT_EQ(Scaled(244, 1.25), 305);
}

TEST(Arithmetic, KeepWithinBringsASpanIntoItsRange) {
  struct Case {
    int32_t pos, size, lo, hi, start;
  } cases[] = {
      {100, 440, 0, 1024, 100},  // inside: unchanged
      {584, 440, 0, 1024, 584},  // touching the far edge
      {585, 440, 0, 1024, 584},  // one past it
      {32767, 440, 0, 1024, 584},
      {INT32_MAX, 440, 0, 1024, 584},  // no overflow at the top of the range
      {INT32_MIN, 440, 0, 1024, 0},
      {-5, 440, 0, 1024, 0},
      {50, 5000, 0, 1024, 0},         // larger than the range: starts at its beginning
      {3000, 440, 1024, 2304, 1864},  // a second monitor to the right
      {-3000, 440, -1280, 0, -1280},  // one to the left
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeepWithin(c.pos, c.size, c.lo, c.hi), c.start) << c.pos << " " << c.size << " " << c.lo << " " << c.hi;
  }
}
