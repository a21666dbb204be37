// Text conversion at the ANSI edges of the interceptor: the settings and
// language files, the shell's ANSI question, window titles, the log file.
#pragma once

#include <cstddef>
#include <string>

#include "text/text.h"

namespace ambrix {

Text AnsiToText(const char* bytes, std::size_t count);
std::string TextToAnsi(TextView text);

}  // namespace ambrix
