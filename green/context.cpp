#include "green/context.h"

#include <stdexcept>

namespace fl {

void ProcedureContext::Advance() const {
  ++advanced;
  host.SetProgressPosition(host.ProgressPosition() + 1);
  sv.ui.Repaint();
  sv.ui.ProcessMessages();
}

void ProcedureContext::StepProgress() const {
  ++advanced;
  host.SetProgressPosition(host.ProgressPosition() + 1);
}

void RunSteps(const ProcedureContext& ctx, const std::vector<ProcedureStep>& steps) {
  int max = 0;
  for (const ProcedureStep& step : steps)
    max += step.advances;
  ctx.host.SetProgressMax(max);
  for (const ProcedureStep& step : steps) {
    const int before = ctx.advanced;
    step.run();
    if (ctx.advanced - before != step.advances)
      throw std::logic_error("a step moved the progress bar other than it declared: " +
                             ToUtf8(step.name));
  }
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
