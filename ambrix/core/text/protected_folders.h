// The folder trees the guard can be limited to (protect=): a list of absolute
// folders separated by ";". A path lies in a tree when it is the listed folder
// or anything below it, compared component by component without regard to
// case, with "*" (any run) and "?" (any one character) within a listed
// component. Portable: no Windows header, so it also builds natively for the
// sanitizer tests and the fuzzers.
#pragma once

#include <vector>

#include "text.h"

namespace ambrix {

// Upper-cases a text in place, unit for unit, as the comparison of names
// does. The component passes the system's mapping; FoldAsciiCase is the
// portable stand-in.
using CaseFold = void (*)(Text& text);
void FoldAsciiCase(Text& text);

// Expands the environment variables of one entry (the component passes the
// system's expansion). Given the entry, returns it expanded; an entry that
// cannot be expanded is returned as it is.
using ExpandEntry = Text (*)(TextView entry, void* context);

// A path's form for comparison, or empty when it is not absolute (neither
// "X:\..." nor "\\server\share..."):
// - "\\?\X:\", "\\.\X:\" become "X:\", and "\\?\UNC\", "\\.\UNC\" become "\\";
// - "/" is "\", and a run of separators is one;
// - "." components are dropped and ".." takes away the one before it (never
//   the drive or the share);
// - no separator at the end, but "X:\" stays the root of its drive.
// Case is left as it is.
Text CanonicalFolderPath(TextView path);

// The entries of a list in their order, each trimmed of spaces (U+0020); empty
// entries are left out.
std::vector<Text> SplitFolderList(TextView list);

struct ProtectedFolders {
  // Each tree as its canonical path, upper-cased.
  std::vector<Text> trees;
  // Whether a tree is on a network share ("\\server\share..."): only then is
  // the share behind a mapped drive looked up.
  bool hasNetworkTrees = false;
  bool empty() const { return trees.empty(); }
};

// The trees of a protect= value: each entry expanded, then kept when it is
// absolute; the others are ignored. Never throws but std::bad_alloc.
ProtectedFolders ParseProtectedFolders(TextView list, ExpandEntry expand, void* context, CaseFold fold);

// The entries of a protect= value that ParseProtectedFolders ignores (as
// given, before expansion), for the settings window to name.
std::vector<Text> IgnoredFolderEntries(TextView list, ExpandEntry expand, void* context);

// Whether the path is one of the trees or lies below one. A path that is not
// absolute (such as "Recycle Bin") lies in none.
bool LiesInProtectedTree(const ProtectedFolders& folders, TextView path, CaseFold fold);

// Whether one component of a path matches one listed component, both
// upper-cased: "*" any run, "?" any one unit, everything else itself.
bool MatchesFolderComponent(TextView component, TextView pattern);

}  // namespace ambrix
