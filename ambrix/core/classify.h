// The first step of a question: what the shell asks for.
#pragma once

#include "state.h"

namespace ambrix {

// Names the operation of state.request: the action text the dialog shows, the
// label of the log, and "Void" as the destination of a deletion that has none.
// The decision comes next (decide.h).
void ClassifyOperation(InterceptorState& state);

}  // namespace ambrix
