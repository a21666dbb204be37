// The interceptor's text: UTF-16, as the system's wide calls take it. Portable.
#pragma once

#include <string>
#include <string_view>

namespace ambrix {

using Text = std::wstring;
using TextView = std::wstring_view;

}  // namespace ambrix
