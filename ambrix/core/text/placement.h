// The arithmetic of the dialog placement, of its DPI scaling and of the Cancel
// arming time. Portable.
#pragma once

#include <cstdint>

namespace ambrix {

inline constexpr int32_t kSecondsPerDay = 86400;

// Nearest whole number, a fraction of exactly one half to the even neighbour.
int64_t RoundHalfEven(double value);

// (a - b) / 2 rounded half to even: the centring rule of the dialog.
int32_t CentreOffset(int32_t outer, int32_t inner);

// Seconds since midnight (with fraction), rounded, plus offset, wrapped once at 86400.
int32_t SecondsOfDayPlusAt(double secondsOfDay, int32_t offset);

// The start of a span of `size` at `pos`, moved into [lo, hi) so that it lies
// wholly inside; a span larger than the range starts at lo.
int32_t KeepWithin(int32_t pos, int32_t size, int32_t lo, int32_t hi);

// Truncated DPI scaling of a 96-DPI figure.
int32_t Scaled(int32_t figure, double dpiScale);

}  // namespace ambrix
