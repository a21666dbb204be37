// The environment variables of a text expanded with the calling process's
// environment, for the folder lists that name them (%USERPROFILE%\...).
#pragma once

#include <string>
#include <string_view>

namespace text {

// "%NAME%" replaced by the variable's value; a variable that is not set stays
// as written. A text that cannot be expanded is returned as it is.
std::wstring ExpandEnvironment(std::wstring_view text);

}  // namespace text
