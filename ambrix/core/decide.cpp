#include "decide.h"

#include "dialog.h"
#include "guarded_paths.h"
#include "log.h"
#include "progress.h"
#include "text/classify_table.h"
#include "text/decimal.h"

namespace ambrix {

namespace {

void PrepareDialog(InterceptorState& state) {
  ui::EnsureDialog(state);
  state.Placement = ui::PlaceDialog(state);
}

// Showing the dialog runs a message loop that serves all of the thread's
// windows, and a question asked from there overwrites the thread's request.
// This question's own is put back afterwards, for its log line; the sequence
// number stays the thread's latest.
class KeepQuestion {
public:
  explicit KeepQuestion(InterceptorState& state)
      : state_(state), request_(state.request), label_(state.ActionLabel) {}
  ~KeepQuestion() {
    const int32_t latest = state_.request.SequenceNumber;
    state_.request = std::move(request_);
    state_.request.SequenceNumber = latest;
    state_.ActionLabel = std::move(label_);
  }
  KeepQuestion(const KeepQuestion&) = delete;
  KeepQuestion& operator=(const KeepQuestion&) = delete;

private:
  InterceptorState& state_;
  CopyRequest request_;
  Text label_;
};

}  // namespace

void DecideOperation(InterceptorState& state) {
  const CopyRequest& request = state.request;
  PrepareDialog(state);

  const bool debug = state.settings.debug;
  if (debug) {
    WriteLogLine(state, L"WorkArea Height: " + Decimal(state.Placement.workAreaHeight));
    WriteLogLine(state, L"WorkArea Width:  " + Decimal(state.Placement.workAreaWidth));
    WriteLogLine(state, L"AMB Window Top:  " + Decimal(state.Placement.top));
    WriteLogLine(state, L"AMB Window Left: " + Decimal(state.Placement.left));
  }

  // The log writer may have dispatched messages; the dialog can be gone, and
  // then there is nothing to fill.
  ui::FillDialog(state, state.ActionText, request.SourcePath, request.DestinationPath);

  KeepQuestion keep(state);
  if (debug) {
    ui::ShowDebugLine(state, L" " + Decimal(request.SequenceNumber) + L" / Func: " + SignedDecimal(request.wFunc) +
                                 L" / Flags: " + SignedDecimal(request.wFlags));
    state.DialogShown = ui::ShowDialogAndRelease(state);
    return;
  }

  state.Proceed = true;
  state.DialogShown = false;
  // With a protect= list, an operation outside its trees goes ahead as one
  // that is not intercepted.
  if (IsIntercepted(state.settings.intercept, request.wFunc) && TouchesProtectedFolders(state, request)) {
    state.Proceed = false;
    if (state.settings.donotshow && OperationUnderWay(state.translations)) {
      state.Proceed = true;  // the hidden dialog stays prepared for the next question
    } else {
      state.DialogShown = ui::ShowDialogAndRelease(state);
    }
  }
  ui::ReleaseDialogUnlessServed(state);
}

}  // namespace ambrix
