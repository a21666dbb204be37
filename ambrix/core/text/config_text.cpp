#include "config_text.h"

#include <algorithm>
#include <limits>

namespace ambrix {

using namespace std::literals;

// Views that know their lengths: every line of a settings file is compared
// with all of these, and measuring the names again for each comparison was
// most of the reader's work on a file of millions of lines.
const std::array<TextView, kTranslationCount> kTranslationKeys = {
    L"tr-title"sv,  L"tr-source"sv,   L"tr-destination"sv, L"tr-copying"sv, L"tr-copying2"sv,  L"tr-copying3"sv,
    L"tr-moving"sv, L"tr-deleting"sv, L"tr-preparing"sv,   L"tr-cmdok"sv,   L"tr-cmdcancel"sv, L"tr-act01"sv,
    L"tr-act02"sv,  L"tr-act03"sv,    L"tr-act04"sv,       L"tr-act05"sv,   L"tr-act06"sv,     L"tr-act07"sv};

Text TrimSpaces(TextView text) {
  const auto first = text.find_first_not_of(L' ');
  if (first == TextView::npos) return Text();
  const auto last = text.find_last_not_of(L' ');
  return Text(text.substr(first, last - first + 1));
}

Text ToLowerAscii(TextView text) {
  Text out(text);
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

std::optional<std::pair<Text, Text>> SplitSettingLine(TextView line) {
  if (line.empty() || line.front() == L';') return std::nullopt;
  const auto eq = line.find(L'=');
  if (eq == TextView::npos || eq == 0) return std::nullopt;
  return std::make_pair(ToLowerAscii(TrimSpaces(line.substr(0, eq))), TrimSpaces(line.substr(eq + 1)));
}

bool ParseBoolean(TextView value) { return ToLowerAscii(value) == L"on"; }

namespace {

bool IsSkipped(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

std::optional<int32_t> InRange(int64_t v) {
  if (v < kMin || v > kMax) return std::nullopt;
  return static_cast<int32_t>(v);
}

// "&H" hexadecimal or "&O" octal digits, read as a non-negative magnitude.
std::optional<int32_t> ParseRadix(const Text& s, std::size_t pos, int radix) {
  int64_t v = 0;
  for (; pos < s.size(); ++pos) {
    const wchar_t c = s[pos];
    int d;
    if (IsDigit(c)) d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else break;
    if (d >= radix) break;
    v = v * radix + d;
    if (v > kMax) return std::nullopt;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

std::optional<int32_t> ParseNumber(TextView value) {
  Text s;
  s.reserve(value.size());
  for (wchar_t c : value) {
    if (!IsSkipped(c)) s.push_back(c);
  }
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == L'&') {
    if (s[1] == L'h' || s[1] == L'H') return ParseRadix(s, 2, 16);
    if (s[1] == L'o' || s[1] == L'O') return ParseRadix(s, 2, 8);
  }
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';

  // Mantissa digits without the point; `point` counts the digits before it.
  // Leading zeros are dropped as they come, so the digit string stays short
  // in front even for a value of millions of zeros.
  std::string digits;
  int64_t point = 0;
  bool any = false;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    any = true;
    if (digits.empty() && s[i] == L'0') continue;
    digits.push_back(static_cast<char>(s[i]));
    ++point;
  }
  if (i < s.size() && s[i] == L'.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) {
      any = true;
      if (digits.empty() && s[i] == L'0') {
        --point;
        continue;
      }
      digits.push_back(static_cast<char>(s[i]));
    }
  }
  if (!any) return 0;
  if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
    std::size_t j = i + 1;
    bool expNegative = false;
    if (j < s.size() && (s[j] == L'+' || s[j] == L'-')) expNegative = s[j++] == L'-';
    if (j < s.size() && IsDigit(s[j])) {
      int64_t e = 0;
      for (; j < s.size() && IsDigit(s[j]); ++j) {
        e = std::min<int64_t>(e * 10 + (s[j] - L'0'), 1000000000);
      }
      point += expNegative ? -e : e;
    }
  }
  if (digits.empty()) return 0;
  // digits is d1 d2 ... with d1 != 0 and the value 0.d1d2... x 10^point.
  if (point > 10) return std::nullopt;
  int64_t whole = 0;
  for (int64_t k = 0; k < point; ++k) {
    whole = whole * 10 + (k < static_cast<int64_t>(digits.size()) ? digits[k] - '0' : 0);
  }
  // Rounding: the first fraction digit decides, a 5 followed only by zeros is a tie.
  bool up = false;
  if (point >= 0 && point < static_cast<int64_t>(digits.size())) {
    const char first = digits[static_cast<std::size_t>(point)];
    if (first > '5') up = true;
    else if (first == '5') {
      const bool more = digits.find_first_not_of('0', static_cast<std::size_t>(point) + 1) != std::string::npos;
      up = more || (whole % 2 != 0);
    }
  }
  if (up) ++whole;
  return InRange(negative ? -whole : whole);
}

bool IsWebAddress(TextView address) {
  const Text lower = ToLowerAscii(address);
  std::size_t start;
  if (lower.rfind(L"http://", 0) == 0) start = 7;
  else if (lower.rfind(L"https://", 0) == 0) start = 8;
  else return false;
  // RFC 3986: unreserved, reserved and percent characters only.
  constexpr TextView kAllowed =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  if (address.find_first_not_of(kAllowed) != TextView::npos) return false;
  // The host: from after the scheme to the first path, query or fragment mark,
  // without a user part, not empty and not starting with a port colon.
  const std::size_t end = address.find_first_of(L"/?#", start);
  TextView authority = address.substr(start, end == TextView::npos ? TextView::npos : end - start);
  if (const std::size_t at = authority.rfind(L'@'); at != TextView::npos) authority.remove_prefix(at + 1);
  return !authority.empty() && authority.front() != L':';
}

bool LogsInUtf8(const Settings& settings) { return ToLowerAscii(settings.logencoding) == L"utf-8"; }

bool IsSettingsFileName(TextView fileName) { return ToLowerAscii(fileName) == L"ambrix.ini"; }

void AssignSetting(Settings& settings, TranslationTable& table, TextView key, TextView value, bool settingsFile) {
  auto number = [&](int32_t& field) {
    if (auto n = ParseNumber(value)) field = *n;
  };
  // These three may come from any file.
  if (key == L"debug"sv) settings.debug = ParseBoolean(value);
  else if (key == L"fpx"sv) number(settings.fpx);
  else if (key == L"fpy"sv) number(settings.fpy);

  if (settingsFile) {
    if (key == L"intercept"sv) settings.intercept = Text(value);
    else if (key == L"donotshow"sv) settings.donotshow = ParseBoolean(value);
    else if (key == L"logfile"sv) settings.logfile = Text(value);
    else if (key == L"maxlogfilesize"sv) number(settings.maxlogfilesize);
    else if (key == L"cancelonly"sv) settings.cancelonly = ParseBoolean(value);
    else if (key == L"website"sv) settings.website = Text(value);
    else if (key == L"logrefused"sv) settings.logrefused = ParseBoolean(value);
    else if (key == L"logencoding"sv) settings.logencoding = Text(value);
    else if (key == L"eventlog"sv) settings.eventlog = ParseBoolean(value);
    else if (key == L"protect"sv) settings.protect = Text(value);
    // "excldrv" is accepted and has no effect.
    return;
  }
  for (std::size_t k = 0; k < kTranslationCount; ++k) {
    if (key == kTranslationKeys[k]) {
      table.texts[k] = Text(value);
      return;
    }
  }
}

}  // namespace ambrix
