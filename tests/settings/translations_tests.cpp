// The window's texts in the language files beside the interceptor: every
// shipped language has each of them, and the interceptor, whose reader passes
// over keys it does not know, reads from each file exactly what it read from
// the file without them.
#include <gtest/gtest.h>

#include "config_text.h"
#include "settings_texts.h"
#include "test_support.h"
#include "text/ansi_convert.h"

namespace {

const wchar_t* const kLanguages[] = {L"English", L"French", L"German", L"Spanish"};

// The keys and values of a language file, read with the interceptor's rules,
// and the interceptor's own tables from its lines.
struct Read {
  std::vector<std::pair<ambrix::Text, ambrix::Text>> pairs;
  ambrix::Settings settings;
  ambrix::TranslationTable table;
};

Read ReadLanguageFile(const std::string& bytes) {
  Read read;
  ambrix::LineSplitter splitter;
  auto onLine = [&](const std::string& line) {
    if (line.empty() || line.front() == ';') return;
    if (auto kv = ambrix::SplitSettingLine(text::ToWide(line, text::CodePage::Ansi))) {
      read.pairs.push_back(*kv);
      ambrix::AssignSetting(read.settings, read.table, kv->first, kv->second, false);
    }
  };
  splitter.Feed(bytes.data(), bytes.size(), onLine);
  splitter.Finish(onLine);
  return read;
}

// The file without the lines of the window's keys.
std::string WithoutWindowKeys(const std::string& bytes) {
  std::string out;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    end = end == std::string::npos ? bytes.size() : end + 2;
    const std::string line = bytes.substr(start, end - start);
    if (line.rfind("tr-set-", 0) != 0) out += line;
    start = end;
  }
  return out;
}

}  // namespace

TEST(Translations, EveryShippedLanguageHasEveryTextOfTheWindow) {
  for (const wchar_t* language : kLanguages) {
    SCOPED_TRACE(ts::Narrow(language));
    const Read read = ReadLanguageFile(ts::SourceFile(std::wstring(L"translations\\") + language + L".txt"));
    for (const settings::TextEntry& entry : settings::kTexts) {
      const auto found =
          std::find_if(read.pairs.begin(), read.pairs.end(), [&](const auto& kv) { return kv.first == entry.key; });
      EXPECT_TRUE(found != read.pairs.end() && !found->second.empty()) << ts::Narrow(entry.key);
    }
  }
}

TEST(Translations, TheInterceptorReadsTheSameWithTheWindowsTexts) {
  for (const wchar_t* language : kLanguages) {
    SCOPED_TRACE(ts::Narrow(language));
    const std::string bytes = ts::SourceFile(std::wstring(L"translations\\") + language + L".txt");
    const Read with = ReadLanguageFile(bytes), without = ReadLanguageFile(WithoutWindowKeys(bytes));
    EXPECT_EQ(with.table.texts, without.table.texts);
    EXPECT_EQ(with.settings.debug, without.settings.debug);
    EXPECT_EQ(with.settings.fpx, without.settings.fpx);
    EXPECT_EQ(with.settings.fpy, without.settings.fpy);
    // The window's keys are none of the interceptor's.
    for (const settings::TextEntry& entry : settings::kTexts) {
      EXPECT_EQ(std::count(ambrix::kTranslationKeys.begin(), ambrix::kTranslationKeys.end(), entry.key), 0);
    }
  }
}
