// The number reader of the settings file against a second reader written
// straight from the rules of a numeric value: blanks (space, tab, line feed)
// anywhere are skipped; an optional sign, digits, an optional decimal point
// and fraction, an optional exponent; reading stops at the first character
// that does not fit; no number reads as 0; the value is rounded to the nearest
// whole number, half to even; a result outside the signed 32-bit range is
// refused. Values that begin with a radix prefix ("&H", "&O") have rules of
// their own and are left out of the comparison.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "config_text.h"

using namespace ambrix;

namespace {

bool Digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The reference: the value written out in full as a decimal digit string with
// the point moved by the exponent, then its whole part and its rounding read
// off that string. Exponents too large to write out decide the result alone.
std::optional<int32_t> Reference(const std::wstring& value) {
  std::wstring s;
  for (wchar_t c : value) {
    if (c != L' ' && c != L'\t' && c != L'\n') s.push_back(c);
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  std::string whole, fraction;
  while (i < s.size() && Digit(s[i])) whole.push_back(static_cast<char>(s[i++]));
  if (i < s.size() && s[i] == L'.') {
    ++i;
    while (i < s.size() && Digit(s[i])) fraction.push_back(static_cast<char>(s[i++]));
  }
  if (whole.empty() && fraction.empty()) return 0;
  // The exponent counts only with at least one digit.
  bool expNegative = false;
  std::string exp;
  if (i < s.size() && (s[i] == L'e' || s[i] == L'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == L'+' || s[j] == L'-')) expNegative = s[j++] == L'-';
    while (j < s.size() && Digit(s[j])) exp.push_back(static_cast<char>(s[j++]));
  }
  std::string digits = whole + fraction;
  if (digits.find_first_not_of('0') == std::string::npos) return 0;
  exp.erase(0, exp.find_first_not_of('0'));
  long long e = 0;
  if (exp.size() > 9) {
    // 10^1000000000 and more: too large, or too small to reach one half.
    if (!expNegative) return std::nullopt;
    return 0;
  }
  for (char c : exp) e = e * 10 + (c - '0');
  if (expNegative) e = -e;
  // The point stands after `point` digits of `digits`.
  long long point = static_cast<long long>(whole.size()) + e;
  const long long lead = static_cast<long long>(digits.find_first_not_of('0'));
  if (point - lead > 10) return std::nullopt;  // at least 10^10
  if (point < lead) return 0;                  // below 0.1
  // Now 0 <= point <= digits.size() + 10: write the value out.
  while (static_cast<long long>(digits.size()) < point) digits.push_back('0');
  const std::string intPart = digits.substr(0, static_cast<std::size_t>(point));
  const std::string rest = digits.substr(static_cast<std::size_t>(point));
  long long n = 0;
  for (char c : intPart) n = n * 10 + (c - '0');  // at most 10 significant digits
  if (!rest.empty()) {
    const bool above = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
    const bool half = rest[0] == '5' && !above;
    if (above || (half && n % 2 != 0)) ++n;
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(n);
}

bool RadixPrefixed(const std::wstring& value) {
  std::wstring s;
  for (wchar_t c : value) {
    if (c != L' ' && c != L'\t' && c != L'\n') s.push_back(c);
  }
  return s.size() >= 2 && s[0] == L'&' && (s[1] == L'h' || s[1] == L'H' || s[1] == L'o' || s[1] == L'O');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::wstring value;
  for (size_t i = 0; i < size; ++i) value.push_back(static_cast<wchar_t>(data[i]));
  const std::optional<int32_t> product = ParseNumber(value);
  if (RadixPrefixed(value)) return 0;
  const std::optional<int32_t> reference = Reference(value);
  if (product != reference) {
    std::fprintf(stderr, "number reader %s%d, reference %s%d\n", product ? "" : "refused ", product.value_or(0),
                 reference ? "" : "refused ", reference.value_or(0));
    abort();
  }
  return 0;
}
