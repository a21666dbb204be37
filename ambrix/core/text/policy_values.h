// Settings enforced by policy: one registry value per setting, named as the
// settings file names the key, which takes precedence over the files key by
// key. How a value the registry holds sets its field. Portable: no Windows
// header, so it also builds natively for the sanitizer tests and the fuzzers.
#pragma once

#include <array>
#include <cstdint>

#include "config_text.h"

namespace ambrix {

// The settings a policy may set, by their value names.
inline constexpr std::size_t kPolicySettingCount = 13;
extern const std::array<TextView, kPolicySettingCount> kPolicySettingNames;

// A policy value as the registry gives it: text (REG_SZ) or a 32-bit number
// (REG_DWORD). Values of any other type are not read.
struct PolicyValue {
  enum class Kind { Text, Number };
  Kind kind = Kind::Text;
  Text text;
  uint32_t number = 0;
};

// Sets the field the name gives (a name of kPolicySettingNames, compared in
// lower case). Text sets it as the same value on a line of the settings file
// would (spaces trimmed; a number that does not fit leaves the field as it
// is). A number sets a number field when it fits the signed 32-bit range, and
// an on/off field when it is 0 (off) or 1 (on). Anything else, a number for a
// text field among it, leaves the field as it is. True when the field was set.
bool ApplyPolicyValue(Settings& settings, TextView name, const PolicyValue& value);

}  // namespace ambrix
