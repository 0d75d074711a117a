// How one run ended, whatever it was (green, ungreen, backup, restore, capture, status): the
// one value every run returns. The window and the command line show it (ShowOutcome) and
// turn it into the log's ending and the exit code (EndingOf), each in one place.
#pragma once

#include <vector>

#include "system/ending.h"
#include "system/run_lock.h"
#include "system/services.h"

namespace fl {

struct CommandResult {
  Text command_line;
  int32_t exit_code = 0;  // -1: could not be started
};

struct Outcome {
  std::vector<CommandResult> commands;  // every outside command, in the order they ended
  std::vector<Text> files_written;      // every file the run wrote, the log aside
  std::vector<Text> failures;           // what did not succeed while the run went on
  // Set when a step without which the work cannot stand failed; the run ended there.
  Text fatal_step;
  Text fatal_detail;
  Text fatal_advice;
  bool completed = false;  // every step ran
  // Why the run did not get under way; None when it did.
  RunRefusal refusal = RunRefusal::None;
  Text log_path;
  bool log_written = false;
  // The first line of the final message when the run succeeds.
  Text success;
  // What the Android check before the run found wanting last; empty when nothing.
  Text android_info;
  // Counts for the message: of the component registration, one line per run of it, and of
  // the registry image's entries left out for want of their files.
  std::vector<Text> components;
  // The message the run ends with, shown by whoever started it; empty when the run said
  // all it had to say on the way.
  Text message;
  MessageIcon message_icon = MessageIcon::Information;

  bool Fatal() const { return !fatal_step.empty(); }
  // The run got under way; false: it was refused before any change, for the reason refusal
  // gives.
  bool started = false;
  bool UnderWay() const { return started; }
};

// A run refused before any change (Busy when another run holds the lock).
Outcome RefusedOutcome(RunRefusal why);
// A run that went to its end; each failure named did not succeed on the way.
Outcome CompletedOutcome(std::vector<Text> failures = {});
// A run that an error ended part way, in step, for the reason detail gives.
Outcome FatalOutcome(TextView step, TextView detail);

// Refused or busy before the start; a fatal step, or a run that did not reach its end, is
// Fatal; failures counted on the way make DoneWithFailures.
Ending EndingOf(const Outcome& outcome);

// Shows the outcome's message, when it has one, with its icon.
void ShowOutcome(UserInterface& ui, const Outcome& outcome);

}  // namespace fl
