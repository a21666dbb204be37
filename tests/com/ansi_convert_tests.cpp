// The common conversion gives what each of the conversions it replaces gave:
// the interceptor's ANSI edges (the same bytes and text for the same input,
// '?' for what the code page cannot hold), the registrar's exact UTF-8 (ill-
// formed input refused as a whole), msireg's lenient UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ansi.h"
#include "text/ansi_convert.h"

namespace {

using text::CodePage;

const std::vector<std::wstring>& WideCases() {
  static const std::vector<std::wstring> cases = {
      L"",
      L"C:\\plain\\ascii.txt",
      L"caf\u00E9 \u00FCber \u00C5ngstr\u00F6m",  // Latin-1
      L"\u20AC \u2018quoted\u2019 \u2026",        // the 0x80..0x9F of 1252
      L"\u0100 \u0141\u00F3d\u017A",              // other Latin letters
      L"\u4E2D\u6587 \u65E5\u672C\u8A9E",         // CJK
      L"\U0001F600 emoji",                        // a surrogate pair
      std::wstring(L"embedded\0nul", 12),
      std::wstring(300, L'\u00E9'),
  };
  return cases;
}

const std::vector<std::string>& ByteCases() {
  static const std::vector<std::string> cases = {
      "",
      "C:\\plain\\ascii.txt",
      "caf\xE9 \xFC"
      "ber",
      "\x80\x81\x8D\x8F\x90\x9D",  // 1252's euro and its unmapped bytes
      "\xA4\xB5\xFF",
      "\x82\xA0\x82\xA2",  // two-byte characters of 932, single bytes elsewhere
      std::string("embedded\0nul\xE9", 13),
      std::string(300, '\xE9'),
  };
  return cases;
}

TEST(AnsiConvert, AnsiGivesWhatTheInterceptorsConversionGives) {
  for (const std::wstring& text : WideCases()) {
    EXPECT_EQ(text::FromWide(text, CodePage::Ansi), ambrix::TextToAnsi(text)) << testing::PrintToString(text);
  }
  for (const std::string& bytes : ByteCases()) {
    EXPECT_EQ(text::ToWide(bytes, CodePage::Ansi), ambrix::AnsiToText(bytes.data(), bytes.size()))
        << testing::PrintToString(bytes);
  }
}

TEST(AnsiConvert, WhatTheCodePageCannotHoldIsAQuestionMark) {
  // No ANSI code page holds Georgian, nor a character beyond the BMP (each
  // half of the pair stands in for itself); a Latin letter with a best fit
  // becomes that.
  EXPECT_EQ(text::FromWide(L"a\u10D0b", CodePage::Ansi), "a?b");
  EXPECT_EQ(text::FromWide(L"a\U0001F600b", CodePage::Ansi), "a??b");
  EXPECT_EQ(text::FromWide(L"a\u0100b", CodePage::Ansi), "aAb");
  if (GetACP() == 1252) {  // the test prefix's, as made
    EXPECT_EQ(text::FromWide(L"caf\u00E9 \u20AC", CodePage::Ansi), "caf\xE9 \x80");
    EXPECT_EQ(text::FromWide(L"a\u4E2Db", CodePage::Ansi), "a?b");
    EXPECT_EQ(text::ToWide("caf\xE9 \x80", CodePage::Ansi), L"caf\u00E9 \u20AC");
  }
}

TEST(AnsiConvert, Utf8BothWays) {
  EXPECT_EQ(text::FromWide(L"caf\u00E9 \u4E2D \U0001F600", CodePage::Utf8),
            "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80");
  EXPECT_EQ(text::ToWide("caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", CodePage::Utf8),
            L"caf\u00E9 \u4E2D \U0001F600");
  // Lenient: a lone surrogate becomes U+FFFD (what msireg always wrote).
  EXPECT_EQ(text::FromWide(std::wstring(L"a\xD800"
                                        L"b"),
                           CodePage::Utf8),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(AnsiConvert, ExactUtf8RefusesIllFormedInputAsAWhole) {
  struct Case {
    std::string utf8;
    bool ok;
    std::wstring wide;
  };
  const Case cases[] = {
      {"", true, L""},
      {"plain", true, L"plain"},
      {"caf\xC3\xA9", true, L"caf\u00E9"},
      {"\xF0\x9F\x98\x80", true, L"\U0001F600"},
      {"caf\xE9", false, L""},       // a Latin-1 byte
      {"\xC3", false, L""},          // cut short
      {"\xC0\xAF", false, L""},      // overlong
      {"\xED\xA0\x80", false, L""},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    std::wstring out = L"stale";
    EXPECT_EQ(text::ToWideExact(c.utf8, out), c.ok) << testing::PrintToString(c.utf8);
    EXPECT_EQ(out, c.wide) << testing::PrintToString(c.utf8);
  }
  std::string bytes = "stale";
  EXPECT_TRUE(text::ToUtf8Exact(L"caf\u00E9", bytes));
  EXPECT_EQ(bytes, "caf\xC3\xA9");
  EXPECT_FALSE(text::ToUtf8Exact(std::wstring(L"a\xDC00"), bytes));
  EXPECT_EQ(bytes, "");
}

}  // namespace
