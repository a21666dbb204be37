#include "ansi.h"

#include "text/ansi_convert.h"

namespace ambrix {

Text AnsiToText(const char* bytes, std::size_t count) {
  if (count == 0) return Text();
  return text::ToWide(std::string_view(bytes, count), text::CodePage::Ansi);
}

std::string TextToAnsi(TextView text) { return text::FromWide(text, text::CodePage::Ansi); }

}  // namespace ambrix
