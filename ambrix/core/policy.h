// Settings enforced by policy: the values of the policy key, read from the
// registry over the settings the files gave. The interceptor applies them at
// a thread's start-up; the settings window shows the settings they lock.
#pragma once

#include <windows.h>

#include <vector>

#include "text/policy_values.h"

namespace ambrix {

// Where Group Policy writes them, under HKEY_LOCAL_MACHINE.
inline constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Ambrix";

// Each value of the key under HKEY_LOCAL_MACHINE (in the caller's own
// registry view) that is named as a setting and of a fitting type and range
// replaces that setting (ApplyPolicyValue). The names of those that did, in
// the order of kPolicySettingNames; none when the key is absent.
std::vector<TextView> ApplyPolicyKey(Settings& settings, const Text& keyPath);

}  // namespace ambrix
