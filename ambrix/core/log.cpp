#include "log.h"

#include "sysroutines.h"
#include "sysutil.h"
#include "text/log_text.h"

namespace ambrix {

namespace {

// The path with "[Z:=\\srv\share] " before it when it begins with a mapped
// network drive.
Text LoggedPathOf(TextView path) {
  const TextView device = DeviceOf(path);
  return LoggedPath(path, device, GetRemoteName(device));
}

// A relative logfile is taken from the component's folder, once: the value
// is absolute afterwards.
void MakeLogfileAbsolute(InterceptorState& state) {
  state.settings.logfile = AbsoluteLogPath(state.AppFolder, state.settings.logfile);
}

}  // namespace

void LogOperation(InterceptorState& state) {
  // Without a log there is nothing to ask the network about: the lookup's
  // failure message would only pester someone who keeps no log.
  if (state.settings.logfile.empty()) return;
  const Text source = LoggedPathOf(state.request.SourcePath);
  const Text destination = LoggedPathOf(state.request.DestinationPath);
  MakeLogfileAbsolute(state);
  GetWindowsUserName(state);
  WriteLogLine(state, OperationLine(state.UserName, state.ActionLabel, source, destination));
}

void WriteLogLine(InterceptorState& state, TextView text) {
  const Text line = LogLine(LogTimestamp(), text);
  if (state.settings.logfile.empty()) return;
  MakeLogfileAbsolute(state);
  // A copy of the path: the writer dispatches the thread's messages, and
  // whatever runs there must not pull the name from under it.
  const Text logfile = state.settings.logfile;
  AppendToLog(logfile, TextToAnsi(line) + "\r\n", state.settings.maxlogfilesize);
}

}  // namespace ambrix
