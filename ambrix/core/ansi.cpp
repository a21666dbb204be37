#include "ansi.h"

#include <windows.h>

namespace ambrix {

Text AnsiToText(const char* bytes, std::size_t count) {
  if (count == 0) return Text();
  // Every ANSI code page of Windows (UTF-8 included) maps the bytes below 0x80
  // to the characters of ASCII: such text, the bulk of the settings files, is
  // widened without two calls of the converter for every line.
  std::size_t ascii = 0;
  while (ascii < count && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == count) return Text(bytes, bytes + count);
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), nullptr, 0);
  if (n <= 0) return Text();
  Text out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(count), &out[0], n);
  return out;
}

std::string TextToAnsi(TextView text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace ambrix
