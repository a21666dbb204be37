// The activity log.
#pragma once

#include "state.h"
#include "log_file.h"

namespace ambrix {

// While alive, the lines that the thread's state writes share one wait
// budget: the entry function keeps one for each question, so that the debug
// lines and the operation line of a question together wait no longer for the
// log than one line may. A question asked from inside this one (from a window
// procedure that runs while it waits or shows its dialog) has a budget of its
// own; the outer one's comes back after it.
class QuestionLogBudget {
public:
  explicit QuestionLogBudget(InterceptorState& state) : state_(state), previous_(state.logBudget) {
    state_.logBudget = &budget_;
  }
  ~QuestionLogBudget() { state_.logBudget = previous_; }
  QuestionLogBudget(const QuestionLogBudget&) = delete;
  QuestionLogBudget& operator=(const QuestionLogBudget&) = delete;

private:
  InterceptorState& state_;
  LogWaitBudget* previous_;
  LogWaitBudget budget_;
};

// Composes and writes the line of an operation that goes ahead.
void LogOperation(InterceptorState& state);
// With the logrefused setting: the line of a refused operation, its label
// saying whether the user cancelled or the dialog could not be shown.
void LogRefusal(InterceptorState& state);
// Appends one time-stamped line; nothing while the logfile setting is empty.
// Outside a question each line has a wait budget of its own.
void WriteLogLine(InterceptorState& state, TextView text);

}  // namespace ambrix
