// The activity log.
#pragma once

#include "state.h"

namespace ambrix {

// Composes and writes the line of an operation that goes ahead.
void LogOperation(InterceptorState& state);
// With the logrefused setting: the line of a refused operation, its label
// saying whether the user cancelled or the dialog could not be shown.
void LogRefusal(InterceptorState& state);
// Appends one time-stamped line; nothing while the logfile setting is empty.
void WriteLogLine(InterceptorState& state, TextView text);

}  // namespace ambrix
