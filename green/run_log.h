// What one green or ungreen run did and whether each part of it worked: the outcome that
// decides the final message, and the run log a person reads afterwards.
#pragma once

#include <memory>
#include <vector>

#include "system/ending.h"
#include "system/log_file.h"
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
  // Set when a step without which the IDE cannot work failed; the run ended there.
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

  bool Fatal() const { return !fatal_step.empty(); }
  // The run got under way (its log was opened); false: it was refused before any change,
  // for the reason refusal gives.
  bool started = false;
  bool UnderWay() const { return started; }
};

// Refused or busy before the start; a fatal step, or a run that did not reach its end, is
// Fatal; failures counted on the way make DoneWithFailures.
Ending EndingOf(const Outcome& outcome);

// Collects the outcome and the log lines of one run. Sv() is the run's view of the
// machine: every command it starts and every file it writes is logged on the way. With a
// log file, each line is appended to it as it comes.
class RunLog {
 public:
  RunLog(Services& machine, TextView title, LogFile* file);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  Services& Sv() { return logged_; }
  Outcome& Result() { return outcome_; }
  const Outcome& Result() const { return outcome_; }

  void Line(TextView text);
  void StepStarted(TextView name);
  void StepEnded(TextView name);
  // Counted: the run goes on, the final message tells how many.
  void Failed(TextView what);
  // A command whose exit code counts: anything but 0 is a failure of what it stands for.
  void Expect(int32_t exit_code, TextView what);
  void Fatal(TextView step, TextView detail, TextView advice);
  // Records a command that the run started itself, outside the seam's RunAndWait.
  void CommandEnded(TextView command_line, int32_t exit_code);

  // The lines so far, the result lines of EndLines included once written.
  const std::vector<Text>& Lines() const { return lines_; }
  // Adds the result and the counts; the outcome then says whether the file has every line.
  void EndLines();

 private:
  class Files;
  class Processes;
  class Shell;

  LogFile* file_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<Shell> shell_;
  Services logged_;
  Outcome outcome_;
  std::vector<Text> lines_;
};

// The final message of a run that got under way: its success text and how many parts did
// not succeed, or the error of the step that ended it; each names the log.
Text FinalMessage(const Outcome& outcome);

}  // namespace fl
