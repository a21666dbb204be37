#include "decimal.h"

namespace ambrix {

Text Decimal(int64_t value) {
  // Built by hand, so that no locale can reach it.
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  wchar_t buffer[24];
  wchar_t* end = buffer + 24;
  wchar_t* p = end;
  do {
    *--p = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = L'-';
  return Text(p, end);
}

Text SignedDecimal(uint32_t value) { return Decimal(static_cast<int32_t>(value)); }

}  // namespace ambrix
