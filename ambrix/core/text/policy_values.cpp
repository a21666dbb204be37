#include "policy_values.h"

#include <limits>

namespace ambrix {

using namespace std::literals;

const std::array<TextView, kPolicySettingCount> kPolicySettingNames = {
    L"intercept"sv, L"donotshow"sv, L"logfile"sv, L"maxlogfilesize"sv, L"cancelonly"sv, L"debug"sv,  L"logrefused"sv,
    L"fpx"sv,       L"fpy"sv,       L"website"sv, L"logencoding"sv,    L"eventlog"sv,   L"protect"sv};

namespace {

int32_t* NumberField(Settings& s, TextView key) {
  if (key == L"maxlogfilesize"sv) return &s.maxlogfilesize;
  if (key == L"fpx"sv) return &s.fpx;
  if (key == L"fpy"sv) return &s.fpy;
  return nullptr;
}

bool* OnOffField(Settings& s, TextView key) {
  if (key == L"donotshow"sv) return &s.donotshow;
  if (key == L"cancelonly"sv) return &s.cancelonly;
  if (key == L"debug"sv) return &s.debug;
  if (key == L"logrefused"sv) return &s.logrefused;
  if (key == L"eventlog"sv) return &s.eventlog;
  return nullptr;
}

bool IsPolicySetting(TextView key) {
  for (const TextView name : kPolicySettingNames) {
    if (key == name) return true;
  }
  return false;
}

}  // namespace

bool ApplyPolicyValue(Settings& settings, TextView name, const PolicyValue& value) {
  const Text key = ToLowerAscii(name);
  if (!IsPolicySetting(key)) return false;
  if (value.kind == PolicyValue::Kind::Text) {
    const Text text = TrimSpaces(value.text);
    // A number that does not fit leaves its field as it is, as in the file.
    if (NumberField(settings, key) && !ParseNumber(text)) return false;
    TranslationTable unused;
    AssignSetting(settings, unused, key, text, /*settingsFile=*/true);
    return true;
  }
  if (int32_t* field = NumberField(settings, key)) {
    if (value.number > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
    *field = static_cast<int32_t>(value.number);
    return true;
  }
  if (bool* field = OnOffField(settings, key)) {
    if (value.number > 1) return false;
    *field = value.number == 1;
    return true;
  }
  return false;
}

}  // namespace ambrix
