// The interceptor's per-thread state and the shared types of one question.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "dialog.h"
#include "text/config_text.h"
#include "text/protected_folders.h"

namespace ambrix {

struct LogWaitBudget;

// One question of the shell as the interceptor keeps it.
struct CopyRequest {
  uint32_t wFunc = 0;
  uint32_t wFlags = 0;
  Text SourcePath;       // at most 255 code units
  Text DestinationPath;  // "Recycle Bin" when the shell gives none, "Void" after some deletions
  int32_t SequenceNumber = 0;
};

// Lives once per thread that creates Handler objects; never shared between
// threads, so nothing in it is locked.
struct InterceptorState {
  InterceptorState();
  ~InterceptorState();
  InterceptorState(const InterceptorState&) = delete;
  InterceptorState& operator=(const InterceptorState&) = delete;

  Text AppFolder;  // ends in a backslash
  Text VersionText;
  Text LanguageName;
  Settings settings;
  // The trees of settings.protect, expanded when the settings were read.
  ProtectedFolders protectedFolders;
  TranslationTable translations;
  bool Proceed = false;
  // Whether the last question's dialog was on screen (the user could answer).
  bool DialogShown = false;
  int32_t CancelArmTime = 0;

  CopyRequest request;

  Text ActionText;
  Text ActionLabel;

  // Where the thread's dialog was last placed, and the work area that placed
  // it (the debug lines give both).
  ui::DialogPlacement Placement;

  Text UserName;
  // The user and the program that the events name, looked up once.
  Text EventUserName;
  std::vector<BYTE> EventUserSid;
  Text ProgramName;
  // The log's wait budget of the question under way (see QuestionLogBudget);
  // null outside a question.
  LogWaitBudget* logBudget = nullptr;

  // The thread's dialog: created when a question first needs it, released
  // after it has been shown, kept hidden when it was not.
  ui::DialogOwner Dialog;

  // Bookkeeping of the process-wide list of states (see state.cpp).
  InterceptorState* next = nullptr;
  InterceptorState* prev = nullptr;
  DWORD threadId = 0;
};

// Module set-up and tear-down, from DllMain (or a test program's main).
void InitializeModule(HINSTANCE instance);
void ShutdownModule(bool processTerminating);
// Whether DllCanUnloadNow would let the module go: nothing holds the COM
// kit's module lock (live objects, server locks, dialog windows).
bool ModuleCanUnload();
// Frees the calling thread's state (thread detach).
void ReleaseThreadState();

// The calling thread's state, created and started up when it has none. A
// state becomes the thread's only once its start-up has completed; a start-up
// that fails (out of memory) leaves nothing behind and the result is null, so
// that the thread's next question tries again. Never throws.
InterceptorState* AcquireState();
// The calling thread's state, or null.
InterceptorState* CurrentState();

}  // namespace ambrix
