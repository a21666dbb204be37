#include "clock.h"

#include <windows.h>

#include "seams.h"

namespace ambrix {

double LocalSecondsOfDay() {
  if (const auto clock = CurrentSeams().clock) return clock();
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
}

}  // namespace ambrix
