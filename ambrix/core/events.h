// The events of the Application event log, for collectors: with eventlog on,
// each operation that is logged is also reported under the source "Ambrix".
#pragma once

#include "state.h"

namespace ambrix {

// Reports the operation with its label, both paths as the text log gives
// them (with their network shares), the user as DOMAIN\name and the asking
// program's file name; a refusal as a warning. Nothing with eventlog off. A
// report that fails is dropped: it never holds up or changes the answer.
void ReportOperationEvent(InterceptorState& state, TextView label, TextView source, TextView destination,
                          bool refused);

}  // namespace ambrix
