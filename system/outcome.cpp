#include "system/outcome.h"

namespace fl {

Outcome RefusedOutcome(RunRefusal why) {
  Outcome o;
  o.refusal = why;
  return o;
}

Outcome CompletedOutcome(std::vector<Text> failures) {
  Outcome o;
  o.started = true;
  o.completed = true;
  o.failures = std::move(failures);
  return o;
}

Outcome FatalOutcome(TextView step, TextView detail) {
  Outcome o;
  o.started = true;
  o.fatal_step = Text(step);
  o.fatal_detail = Text(detail);
  return o;
}

Ending EndingOf(const Outcome& o) {
  if (!o.started) return o.refusal == RunRefusal::Busy ? Ending::Busy : Ending::Refused;
  if (o.Fatal() || !o.completed) return Ending::Fatal;
  return o.failures.empty() ? Ending::Done : Ending::DoneWithFailures;
}

void ShowOutcome(UserInterface& ui, const Outcome& o) {
  if (!o.message.empty()) ui.ShowMessage(o.message, o.message_icon);
}

}  // namespace fl
