#include "green/context.h"

namespace fl {

void ProcedureContext::Advance() const {
  host.SetProgressPosition(host.ProgressPosition() + 1);
  sv.ui.Repaint();
  sv.ui.ProcessMessages();
}

void ProcedureContext::StepProgress() const {
  host.SetProgressPosition(host.ProgressPosition() + 1);
}

ClosingSteps::~ClosingSteps() {
  if (done_) return;
  done_ = true;
  try {
    steps_();
  } catch (...) {
  }
}

void ClosingSteps::Run() {
  done_ = true;
  steps_();
}

}  // namespace fl
