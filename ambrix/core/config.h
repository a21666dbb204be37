// Start-up of a thread's state and the reader of the settings and language files.
#pragma once

#include <windows.h>

#include "state.h"

namespace ambrix {

// Interactive: the reader lets the thread's pending messages be processed and
// a missing language file is reported in a message box. Quiet: neither, for a
// start-up that runs inside another start-up of the same thread (which shows
// the message, if any).
enum class StartupMode { Interactive, Quiet };

// Fills a state that nobody else sees yet; may throw std::bad_alloc.
void Startup(InterceptorState& state, StartupMode mode = StartupMode::Interactive);
void ReadConfigFile(InterceptorState& state, TextView name, StartupMode mode = StartupMode::Interactive);
// The values under HKEY_LOCAL_MACHINE\Software\Policies\Ambrix, in the
// component's own registry view, over the settings the files gave: each
// present value of a setting's name and of a fitting type and range
// replaces that setting.
void ApplyPolicies(InterceptorState& state);
bool FileExists(TextView fullPath);
Text GetLocaleText(LCID locale, LCTYPE item);
Text GetSystemLanguageName(InterceptorState& state);
int32_t SecondsOfDayPlus(int32_t offset);
// Folder of a module, ending in a backslash.
Text ModuleFolder(HINSTANCE module);
// major.minor.revision of the component's own file version.
Text ReadVersionText(HINSTANCE module);

}  // namespace ambrix
