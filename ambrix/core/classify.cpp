#include "classify.h"

#include "text/classify_table.h"

namespace ambrix {

void ClassifyOperation(InterceptorState& state) {
  CopyRequest& request = state.request;
  state.ActionLabel = UnknownOperationLabel(request.wFunc, request.wFlags);
  if (auto row = Classify(request.wFunc, request.wFlags)) {
    state.ActionText = state.translations[row->actionText];
    state.ActionLabel = row->label;
    if (row->voidDestination) request.DestinationPath = L"Void";
  }
}

}  // namespace ambrix
