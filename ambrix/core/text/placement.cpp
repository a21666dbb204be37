#include "placement.h"

#include <cmath>

namespace ambrix {

int64_t RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  int64_t result = static_cast<int64_t>(floor);
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
  return result;
}

int32_t CentreOffset(int32_t outer, int32_t inner) {
  const int64_t twice = static_cast<int64_t>(outer) - inner;
  // twice/2 is either whole or a half; a half goes to the even neighbour.
  int64_t half = twice >= 0 ? twice / 2 : -((-twice) / 2);
  if (twice % 2 != 0 && half % 2 != 0) half += twice > 0 ? 1 : -1;
  return static_cast<int32_t>(half);
}

int32_t SecondsOfDayPlusAt(double secondsOfDay, int32_t offset) {
  int64_t r = RoundHalfEven(secondsOfDay) + offset;
  if (r >= kSecondsPerDay) r -= kSecondsPerDay;
  return static_cast<int32_t>(r);
}

int32_t KeepWithin(int32_t pos, int32_t size, int32_t lo, int32_t hi) {
  int64_t start = pos;
  if (start + size > hi) start = static_cast<int64_t>(hi) - size;
  if (start < lo) start = lo;
  return static_cast<int32_t>(start);
}

int32_t Scaled(int32_t figure, double dpiScale) { return static_cast<int32_t>(figure * dpiScale); }

}  // namespace ambrix
