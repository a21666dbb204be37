#include "ansi_convert.h"

#include <windows.h>

#include <climits>

namespace text {

static_assert(static_cast<UINT>(CodePage::Ansi) == CP_ACP && static_cast<UINT>(CodePage::Utf8) == CP_UTF8);

namespace {

// Both directions as one: the length first, then the conversion into a
// buffer of that length. A result shorter than measured is a failure.
bool Widen(std::string_view bytes, UINT page, DWORD flags, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  if (bytes.size() > INT_MAX) return false;
  const int length = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(page, flags, bytes.data(), length, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(page, flags, bytes.data(), length, &out[0], n) == n) return true;
  out.clear();
  return false;
}

bool Narrow(std::wstring_view text, UINT page, DWORD flags, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() > INT_MAX) return false;
  const int length = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(page, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(page, flags, text.data(), length, &out[0], n, nullptr, nullptr) == n) return true;
  out.clear();
  return false;
}

}  // namespace

std::wstring ToWide(std::string_view bytes, CodePage page) {
  // Every code page of Windows (UTF-8 included) maps the bytes below 0x80 to
  // the characters of ASCII: such text, the bulk of what is converted (the
  // settings files, paths), is widened without two calls of the converter.
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == bytes.size()) return std::wstring(bytes.begin(), bytes.end());
  std::wstring out;
  Widen(bytes, static_cast<UINT>(page), 0, out);
  return out;
}

std::string FromWide(std::wstring_view text, CodePage page) {
  std::string out;
  Narrow(text, static_cast<UINT>(page), 0, out);
  return out;
}

bool ToWideExact(std::string_view utf8, std::wstring& out) { return Widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, out); }

bool ToUtf8Exact(std::wstring_view text, std::string& out) {
  return Narrow(text, CP_UTF8, WC_ERR_INVALID_CHARS, out);
}

}  // namespace text
