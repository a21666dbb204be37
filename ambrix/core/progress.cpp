#include "progress.h"

#include "ansi.h"
#include "text/pattern.h"

namespace ambrix {

namespace {

// Titles and class names are read through ANSI buffers that hold at most 254
// characters and the NUL.
constexpr int kNameBuffer = 255;

Text WindowTitle(HWND window) {
  char buffer[kNameBuffer];
  const int n = GetWindowTextA(window, buffer, kNameBuffer);
  return AnsiToText(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

Text ClassName(HWND window) {
  char buffer[kNameBuffer];
  const int n = GetClassNameA(window, buffer, kNameBuffer);
  return AnsiToText(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

Text Lowered(TextView text) {
  Text out(text);
  if (!out.empty()) CharLowerBuffW(&out[0], static_cast<DWORD>(out.size()));
  return out;
}

// The predicate is given the child and reads only what it needs: a title read
// of a window of this process is a WM_GETTEXT sent to its owner.
template <typename Matches>
HWND FindChild(HWND parent, Matches matches) {
  if (!parent) parent = GetDesktopWindow();
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (matches(child)) return child;
  }
  return nullptr;
}

// The titles alone say nothing of who made a window: a folder window of a
// folder named "Copying tests", or a browser's "Downloads - 45% complete",
// carries a progress word as well. Only the classes of the shell's own
// progress windows count: OperationStatusWindow is the file-operation window
// of Windows Vista and later; the Windows XP and Server 2003 progress dialog
// is a plain dialog of the system's dialog class.
// Any program can make a dialog of that class with such a title, though, and
// so silence the question for every other program. The shell's progress
// window of an operation belongs to the process that performs it, which is
// the one asking its copy hooks: windows of other processes never count.
bool IsOwnProgressWindow(HWND window) {
  DWORD process = 0;
  if (!GetWindowThreadProcessId(window, &process) || process != GetCurrentProcessId()) return false;
  const Text cls = ClassName(window);
  return cls == L"OperationStatusWindow" || cls == L"#32770";
}

// The first top-level progress window of this process, in the system's
// order, whose title equals the text; FindWindowExA compares the title
// without regard to case.
HWND TopLevelProgressWindowTitled(TextView title) {
  const std::string ansi = TextToAnsi(title);
  for (HWND w = FindWindowExA(nullptr, nullptr, nullptr, ansi.c_str()); w;
       w = FindWindowExA(nullptr, w, nullptr, ansi.c_str())) {
    if (IsOwnProgressWindow(w)) return w;
  }
  return nullptr;
}

// The first top-level progress window of this process whose title contains
// the text, exact in case.
HWND TopLevelProgressWindowContaining(TextView text) {
  return FindChild(nullptr,
                   [&](HWND w) { return IsOwnProgressWindow(w) && WindowTitle(w).find(text) != Text::npos; });
}

}  // namespace

HWND FindChildWindowContaining(HWND parent, TextView text, TextView classPattern) {
  return FindChild(parent, [&](HWND child) {
    return WindowTitle(child).find(text) != Text::npos && MatchesPattern(ClassName(child), classPattern);
  });
}

HWND FindChildWindowLike(HWND parent, TextView titlePattern, TextView classPattern) {
  const Text title = Lowered(titlePattern);
  const Text cls = Lowered(classPattern);
  return FindChild(parent, [&](HWND child) {
    return MatchesPattern(Lowered(WindowTitle(child)), title) && MatchesPattern(Lowered(ClassName(child)), cls);
  });
}

bool OperationUnderWay(const TranslationTable& tr) {
  // An invalid pattern matches no title, so it could never tell that a window
  // is still preparing: the check then asks rather than waving operations
  // through.
  if (!IsValidPattern(Lowered(tr[Tr::Preparing]))) return false;
  const HWND found[] = {
      TopLevelProgressWindowTitled(tr[Tr::Copying]),      TopLevelProgressWindowContaining(tr[Tr::Copying2]),
      TopLevelProgressWindowContaining(tr[Tr::Copying3]), TopLevelProgressWindowTitled(tr[Tr::Moving]),
      TopLevelProgressWindowTitled(tr[Tr::Deleting]),
  };
  HWND candidate = nullptr;
  for (HWND window : found) {
    if (window) candidate = window;
  }
  // A window that closed meanwhile is not visible either.
  if (!candidate || !IsWindowVisible(candidate)) return false;
  return FindChildWindowLike(candidate, tr[Tr::Preparing], L"*") == nullptr;
}

}  // namespace ambrix
