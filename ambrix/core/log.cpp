#include "log.h"

#include "ansi.h"
#include "events.h"
#include "text/ansi_convert.h"
#include "log_facts.h"
#include "log_file.h"
#include "text/log_text.h"

namespace ambrix {

namespace {

// The two paths, each with "[Z:=\\srv\share] " before it when it begins
// with a mapped network drive. A destination on the source's device takes the
// share the lookup for the source has just given: under Wine each lookup is a
// round trip to the mount manager. When nothing was looked up (the library
// could not be loaded), the destination's lookup says so again.
struct LoggedPaths {
  Text source, destination;
};
LoggedPaths LoggedPathsOf(TextView source, TextView destination) {
  const TextView sourceDevice = DeviceOf(source), destinationDevice = DeviceOf(destination);
  bool asked = false;
  const Text sourceRemote = GetRemoteName(sourceDevice, &asked);
  const Text destinationRemote =
      asked && destinationDevice == sourceDevice ? sourceRemote : GetRemoteName(destinationDevice);
  return LoggedPaths{LoggedPath(source, sourceDevice, sourceRemote),
                     LoggedPath(destination, destinationDevice, destinationRemote)};
}

// A relative logfile is taken from the component's folder, once: the value
// is absolute afterwards.
void MakeLogfileAbsolute(InterceptorState& state) {
  state.settings.logfile = AbsoluteLogPath(state.AppFolder, state.settings.logfile);
}

// The line of an operation under the label given, and its event. The label
// is a copy: writing the line lets the thread's messages be dispatched, and a
// question asked from there replaces the state's own before the event is made.
void LogOperationAs(InterceptorState& state, const Text label, bool refused) {
  // Without a log or events there is nothing to ask the network about: the
  // lookup's failure message would only pester someone who keeps no log.
  const bool text = !state.settings.logfile.empty();
  if (!text && !state.settings.eventlog) return;
  const LoggedPaths paths = LoggedPathsOf(state.request.SourcePath, state.request.DestinationPath);
  if (text) {
    MakeLogfileAbsolute(state);
    GetWindowsUserName(state);
    WriteLogLine(state, OperationLine(state.UserName, label, paths.source, paths.destination));
  }
  ReportOperationEvent(state, label, paths.source, paths.destination, refused);
}

}  // namespace

void LogOperation(InterceptorState& state) { LogOperationAs(state, state.ActionLabel, false); }

void LogRefusal(InterceptorState& state) {
  if (!state.settings.logrefused) return;
  LogOperationAs(state,
                 state.ActionLabel + (state.DialogShown ? L" (refused: cancelled)" : L" (refused: dialog not shown)"),
                 true);
}

void WriteLogLine(InterceptorState& state, TextView text) {
  const Text line = LogLine(LogTimestamp(), text);
  if (state.settings.logfile.empty()) return;
  MakeLogfileAbsolute(state);
  // A copy of the path: the writer dispatches the thread's messages, and
  // whatever runs there must not pull the name from under it.
  const Text logfile = state.settings.logfile;
  LogWaitBudget ownBudget;
  LogWaitBudget& budget = state.logBudget ? *state.logBudget : ownBudget;
  // A line the writer dropped is lost: the log never holds up or changes the
  // answer to the shell, and there is nobody to tell of it.
  const std::string bytes =
      LogsInUtf8(state.settings) ? text::FromWide(line, text::CodePage::Utf8) : TextToAnsi(line);
  static_cast<void>(AppendToLog(logfile, bytes + "\r\n", state.settings.maxlogfilesize, budget));
}

}  // namespace ambrix
