// Which of the intercepted operations the guard asks about: all of them, or,
// with a protect= list, those that touch a listed folder tree.
#pragma once

#include <windows.h>

#include "state.h"

namespace ambrix {

// The trees of the settings' protect= list, each entry's environment
// variables expanded with the host's environment: once per start-up, after
// the policies have had their say.
void ReadProtectedFolders(InterceptorState& state);

// Whether an operation whose digit is intercepted is asked about: always
// without a list; with one, when its source lies in a listed tree or, for a
// move or a copy, its destination does. A path on a mapped network drive also
// lies in the trees of its share ("\\server\share\...") when the list names a
// share: the drive's share is looked up as the log looks it up.
bool TouchesProtectedFolders(const InterceptorState& state, const CopyRequest& request);

// A text upper-cased unit for unit by the invariant locale's simple mapping,
// which is how CompareStringOrdinal and the file systems compare names
// without regard to case. A text the mapping would change in length (it never
// does for names) is upper-cased in ASCII only.
void UpcaseAsFileNames(Text& text);

}  // namespace ambrix
