// What one green or ungreen run did and whether each part of it worked: the outcome that
// decides the final message, and the run log a person reads afterwards.
#pragma once

#include <memory>
#include <vector>

#include "system/log_file.h"
#include "system/outcome.h"
#include "system/services.h"

namespace fl {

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
  // Adds the result and the counts; the outcome then says whether the file has every line,
  // and carries the final message (FinalMessage).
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
