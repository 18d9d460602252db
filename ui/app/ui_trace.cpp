// The UI action trace: the lines that page events write while the trace is on.
#include "ui/app/px_app.h"

void PxApp::TraceUiEvent(HELEMENT, const HL_BEHAVIOR_EVENT_PARAMS&) {
  // The trace line of behaviour events comes with the UI action trace.
}
