// Conversion between the system's byte encodings (its ANSI code page, or
// UTF-8) and UTF-16, the one place of the code base that does it.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The encoding of the bytes; the numbers are the system's code page numbers.
enum class CodePage : unsigned { Ansi = 0, Utf8 = 65001 };

// The bytes as UTF-16. What the code page does not map becomes the system's
// stand-in for it (U+FFFD, or the code page's own); failure gives empty text.
std::wstring ToWide(std::string_view bytes, CodePage page);
// The text in the code page. A character that it cannot hold becomes the
// code page's best fit for it, else its default character ('?'); in UTF-8 a
// lone surrogate becomes U+FFFD. Failure gives empty bytes.
std::string FromWide(std::wstring_view text, CodePage page);

// UTF-8 that must be well formed, and UTF-16 that must be (no lone
// surrogates): false, with `out` empty, for anything else.
bool ToWideExact(std::string_view utf8, std::wstring& out);
bool ToUtf8Exact(std::wstring_view text, std::string& out);

}  // namespace text
