// The clock of the Cancel arming: the local time of day.
#pragma once

namespace ambrix {

// Local time of day in seconds since midnight, with fraction.
double LocalSecondsOfDay();

}  // namespace ambrix
