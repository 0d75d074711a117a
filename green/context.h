// What the green and ungreen procedures and their steps get from the main window: the
// services, the program state, the template store, the prepared texts and the progress bar.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <vector>

#include "green/run_log.h"
#include "system/commands.h"
#include "system/services.h"
#include "templates/prepare.h"
#include "templates/store.h"

namespace fl {

// The progress bar the procedures move while they run: the main window's in the program.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual int Position() = 0;
  virtual void SetPosition(int position) = 0;
  virtual void SetMax(int max) = 0;
};

// The exit code as the outcome records it: -1 when the command did not start.
inline int32_t ExitCodeOf(const RunResult& r) {
  return r.started ? static_cast<int32_t>(r.exit_code) : -1;
}

struct ProcedureContext {
  Services& sv;
  ProgressView& progress;
  const TemplateStore& store;
  PreparedRegTexts& texts;
  // The form's FPath, FRegPath, FWinDir, FBatHeader, FBDSVersion and FIs64, in that order.
  Text program_folder;
  Text reg_path;
  Text win_dir;
  Text bat_header;
  Text bds_version;
  bool is64 = false;

  // The main window is disabled for the whole run, so its messages are handled while
  // programs run.
  ProgramContext Program() const {
    return ProgramContext{sv, program_folder, bat_header, temp, true};
  }
  // Position plus one, then the window is repainted and pending messages run, so the bar
  // moves between steps.
  void Advance() const;
  // Position plus one only: what the registration scripts do.
  void StepProgress() const;

  // Advances made since the procedure's steps started; the step runner checks them.
  mutable int advanced = 0;
  // The run's outcome and log; null when a routine runs outside a procedure.
  RunLog* log = nullptr;
  // The run's temporary folder, made when first needed and removed with the context.
  std::shared_ptr<TempFolder> temp = std::make_shared<TempFolder>(sv.files, sv.env);
  // The administrator's log the run appends to; null: the lines stay in the run log only.
  LogFile* log_file = nullptr;

  // Counts a failure when the command's exit code is not 0.
  void Expect(int32_t exit_code, TextView what) const;
  void Expect(const RunResult& result, TextView what) const { Expect(ExitCodeOf(result), what); }
  void Failed(TextView what) const;
};

// Runs a tool named without a folder, where FindTool (green/registration.h) finds it, with
// the arguments (from their leading blank on), hidden in the program folder, and counts a
// failure as what when it ends other than with 0; one found nowhere is such a failure, and
// nothing starts.
void RunTool(const ProcedureContext& ctx, TextView tool, TextView arguments, TextView what);

// The batch scripts and configuration files are written in the system ANSI code page: a
// program folder with a character that code page cannot hold would come out as "?" in
// them. Shows why and returns false for such a folder; action is "绿化" or "卸载".
bool FolderFitsAnsi(const ProcedureContext& ctx, TextView action);

// The run's view of the context: the same state, the machine seen through the run log.
ProcedureContext LoggedContext(const ProcedureContext& ctx, RunLog& log);

// A step that cannot do its work and ends the run; the message says what went wrong.
class StepError : public Error {
 public:
  explicit StepError(Text detail) : Error(std::move(detail)) {}
};

// One named step of a procedure and how often it moves the progress bar.
struct ProcedureStep {
  TextView name;
  int advances = 0;
  std::function<void()> run;
  // What the user can do when the step fails; empty: the general advice.
  TextView advice = {};
};

// Sets the bar's maximum to the steps' advances together and runs the steps in order. A step
// that moves the bar other than it declared is a fault of the procedure: std::logic_error.
// A step that fails (an Error: a StepError, a file that cannot be read or written, a
// protected folder that cannot be trusted) ends the run:
// with a run log, that is noted as its fatal step and false returned; without one the error
// goes on.
bool RunSteps(const ProcedureContext& ctx, const std::vector<ProcedureStep>& steps);

// The closing steps of a procedure. Run() is the normal path and lets their errors
// through; so does the destructor when nothing is unwinding (a return that skipped Run).
// While an error unwinds, the destructor runs them and hands a second error to note (the
// run's log), so that the first one is the one shown and the second is not lost.
class ClosingSteps {
 public:
  explicit ClosingSteps(std::function<void()> steps, std::function<void(TextView)> note = {})
      : steps_(std::move(steps)), note_(std::move(note)), unwinding_(std::uncaught_exceptions()) {}
  ClosingSteps(const ClosingSteps&) = delete;
  ClosingSteps& operator=(const ClosingSteps&) = delete;
  ~ClosingSteps() noexcept(false);
  void Run();

 private:
  std::function<void()> steps_;
  std::function<void(TextView)> note_;
  int unwinding_;
  bool done_ = false;
};

// The main window disabled, with the hourglass, while this lives or until End().
class WindowBusy {
 public:
  explicit WindowBusy(UserInterface& ui) : ui_(ui) {
    ui_.SetHourglass(true);
    ui_.EnableMainWindow(false);
  }
  WindowBusy(const WindowBusy&) = delete;
  WindowBusy& operator=(const WindowBusy&) = delete;
  ~WindowBusy() { End(); }
  void End() {
    if (ended_) return;
    ended_ = true;
    ui_.EnableMainWindow(true);
    ui_.SetHourglass(false);
  }

 private:
  UserInterface& ui_;
  bool ended_ = false;
};

// What one procedure (green, ungreen) brings to the skeleton they share, RunProcedure.
class ProcedureBody {
 public:
  virtual ~ProcedureBody() = default;
  // Before anything changes, with the run lock held: false refuses the run, its message
  // shown and refusal (Precondition unless set) saying why.
  virtual bool Check(const ProcedureContext& ctx, RunRefusal& refusal) = 0;
  // After InitReg, before the window is disabled.
  virtual void Prepared(const ProcedureContext&) {}
  // The run's own log lines, with the logged context the steps work in.
  virtual void Begin(const ProcedureContext& ctx, RunLog& log) = 0;
  virtual std::vector<ProcedureStep> Steps() = 0;
  // Releases what the steps held; among the closing steps, however the run ends.
  virtual void Release() {}
  // The first line of the final message, asked once the steps are done.
  virtual Text SuccessText() = 0;
};

// The one skeleton of green and ungreen: the run lock, the body's checks, InitReg, the
// progress bar at 0, the window disabled, the run log titled title, the steps, the closing
// steps and the log's end. A refused run gives an outcome without a log.
Outcome RunProcedure(const ProcedureContext& outer, TextView title, ProcedureBody& body);

inline constexpr TextView kRegAsm4 = u"\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe";

}  // namespace fl
