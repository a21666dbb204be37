// The text rules of the settings file and the language files: line ends,
// comments, key/value splitting, booleans, numbers, and which file may set
// which key. Portable: no Windows header, so it also builds natively for the
// sanitizer tests and the fuzzers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text.h"

namespace ambrix {

struct Settings {
  Text intercept;
  bool donotshow = false;
  Text logfile;
  int32_t maxlogfilesize = 102400;
  bool cancelonly = false;
  bool debug = false;
  // Also log each refused operation, saying why (settings file only).
  bool logrefused = false;
  int32_t fpx = 0;
  int32_t fpy = 0;
  // The address the dialog's website link opens (settings file only).
  Text website = L"https://www.example.org/ambrix/";
  // The text log's encoding: "utf-8" in any case writes UTF-8 without a byte
  // order mark, anything else the ANSI code page (settings file only).
  Text logencoding;
  // Also report each logged operation to the Application event log (settings
  // file only).
  bool eventlog = false;
  // The folder trees the guard is limited to, separated by ";" (see
  // protected_folders.h); empty: every folder (settings file only).
  Text protect;
};

// Whether the text log is written in UTF-8 (logencoding).
bool LogsInUtf8(const Settings& settings);

// The eighteen language-file keys, in the order of kTranslationKeys.
enum class Tr : std::size_t {
  Title,
  Source,
  Destination,
  Copying,
  Copying2,
  Copying3,
  Moving,
  Deleting,
  Preparing,
  CmdOk,
  CmdCancel,
  Act01,
  Act02,
  Act03,
  Act04,
  Act05,
  Act06,
  Act07,
  Count
};
inline constexpr std::size_t kTranslationCount = static_cast<std::size_t>(Tr::Count);
extern const std::array<TextView, kTranslationCount> kTranslationKeys;

struct TranslationTable {
  std::array<Text, kTranslationCount> texts;
  const Text& operator[](Tr key) const { return texts[static_cast<std::size_t>(key)]; }
  Text& operator[](Tr key) { return texts[static_cast<std::size_t>(key)]; }
};

// Splits a byte stream into lines. A line ends at CR; an LF right after the CR
// belongs to the line end; an LF on its own stays in the line. The last line
// needs no line end. Feed chunks in order, then Finish.
class LineSplitter {
public:
  template <typename OnLine>
  void Feed(const char* data, std::size_t size, OnLine&& onLine) {
    const char* p = data;
    const char* const end = data + size;
    if (p != end && afterCr_) {
      afterCr_ = false;
      if (*p == '\n') ++p;
    }
    // Whole runs up to the next CR at a time: a file of one 10 MB line costs
    // one pass over its bytes, not a call for each of them.
    while (p != end) {
      const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
      if (!cr) {
        line_.append(p, end);
        return;
      }
      line_.append(p, cr);
      onLine(line_);
      line_.clear();
      p = cr + 1;
      if (p == end) {
        afterCr_ = true;
        return;
      }
      if (*p == '\n') ++p;
    }
  }
  template <typename OnLine>
  void Finish(OnLine&& onLine) {
    if (!line_.empty()) onLine(line_);
    line_.clear();
    afterCr_ = false;
  }

private:
  std::string line_;
  bool afterCr_ = false;
};

// Only U+0020 is trimmed; tabs stay.
Text TrimSpaces(TextView text);
Text ToLowerAscii(TextView text);

// Key (lower-cased, trimmed) and value (trimmed) of a line, or nothing for a
// comment, an empty line, a line without "=" or one that begins with "=".
std::optional<std::pair<Text, Text>> SplitSettingLine(TextView line);

// "on" in any case is true; anything else is false.
bool ParseBoolean(TextView value);

// The leading number of a value, rounded half to even; nothing when the result
// does not fit a signed 32-bit field (the field then keeps its value).
std::optional<int32_t> ParseNumber(TextView value);

// The settings file is the one named "ambrix.ini" (compared in lower case).
bool IsSettingsFileName(TextView fileName);

// True for an absolute http:// or https:// address with a host, made of the
// characters a web address may hold and nothing else: the address is handed
// to a browser's command line and to the shell, so anything else (a program
// path, another scheme, a quote or a blank that would add arguments) must
// never reach them.
bool IsWebAddress(TextView address);

// Applies one key/value pair as the file kind allows.
void AssignSetting(Settings& settings, TranslationTable& table, TextView key, TextView value, bool settingsFile);

}  // namespace ambrix
