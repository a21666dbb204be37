// The classification of the shell's operation codes and option flags, and the
// reading of the "intercept" setting. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "config_text.h"

namespace ambrix {

struct Classification {
  Tr actionText;         // which tr-act key describes the operation
  const wchar_t* label;  // the fixed English label of the log
  bool voidDestination;  // the destination becomes "Void"
};

// The row for an exact (wFunc, wFlags) pair; flags are compared as whole
// numbers, never as bits.
std::optional<Classification> Classify(uint32_t wFunc, uint32_t wFlags);

// "Unknown: Func: <wFunc> / Flags: <wFlags>", numbers as signed decimals.
Text UnknownOperationLabel(uint32_t wFunc, uint32_t wFlags);

// True when wFunc is 1..4 and its digit occurs anywhere in the setting.
bool IsIntercepted(TextView intercept, uint32_t wFunc);

}  // namespace ambrix
