// Decimal text of whole numbers, as the log and the dialog show them: no
// locale, no group separators, no plus sign. Portable.
#pragma once

#include <cstdint>

#include "text.h"

namespace ambrix {

Text Decimal(int64_t value);
// Signed decimal text of a 32-bit value as the shell passed it.
Text SignedDecimal(uint32_t value);

}  // namespace ambrix
