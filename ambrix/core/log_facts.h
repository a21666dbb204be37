// The facts that a line of the activity log states besides the operation: the
// network share behind a drive, the user's name and the local time.
#pragma once

#include <windows.h>

#include "state.h"

namespace ambrix {

// The remote name of the network share that a local device ("Z:") is
// connected to, or the device itself when there is none. When the network
// library cannot be loaded, says so in an information message box.
// *asked (when given) tells whether the share was looked up at all.
Text GetRemoteName(TextView device, bool* asked = nullptr);

// Sets UserName: the Windows user name, or "Unknown" when it cannot be read.
void GetWindowsUserName(InterceptorState& state);

// "YYYYMMDD HH:MM:SS" of the local time now, with the user's time separator.
Text LogTimestamp();

}  // namespace ambrix
