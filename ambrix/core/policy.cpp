#include "policy.h"

#include <optional>

#include "win32_raii.h"

namespace ambrix {

namespace {

// One value of the policy key: text or a 32-bit number; nothing when it is
// absent, of another type or cannot be read.
std::optional<PolicyValue> ReadPolicyValue(HKEY key, const Text& name) {
  // A value may change between the size query and the read: a few tries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type == REG_DWORD) {
      DWORD number = 0;
      size = sizeof number;
      const LSTATUS got =
          RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
      if (got == ERROR_MORE_DATA) continue;
      if (got != ERROR_SUCCESS || type != REG_DWORD || size != sizeof number) return std::nullopt;
      PolicyValue value;
      value.kind = PolicyValue::Kind::Number;
      value.number = number;
      return value;
    }
    if (type != REG_SZ) return std::nullopt;
    // A setting's text is short; a value beyond this is no setting.
    constexpr DWORD kMaxBytes = 64 * 1024;
    if (size > kMaxBytes) return std::nullopt;
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = size;
    const LSTATUS got =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &bytes);
    if (got == ERROR_MORE_DATA) continue;
    if (got != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    // Stored without its terminating NUL or with more than one: the text ends
    // at the first.
    buffer.resize(bytes / sizeof(wchar_t));
    PolicyValue value;
    value.text = buffer.substr(0, buffer.find(L'\0'));
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<TextView> ApplyPolicyKey(Settings& settings, const Text& keyPath) {
  std::vector<TextView> applied;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return applied;
  }
  raii::unique_hkey key(opened);
  for (const TextView name : kPolicySettingNames) {
    const auto value = ReadPolicyValue(key.get(), Text(name));
    if (value && ApplyPolicyValue(settings, name, *value)) applied.push_back(name);
  }
  return applied;
}

}  // namespace ambrix
