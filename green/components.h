// The registration by file kind: each listed file is classified from its headers before
// any tool runs, and only the tool that fits it runs, with the command line of its script.
#pragma once

#include <optional>
#include <vector>

#include "green/component_kind.h"
#include "green/scripts.h"
#include "record/prior_state.h"

namespace fl {

// The tools, each of one bitness.
enum class RegTool { Gacutil, RegAsm32, RegAsm64, TRegSvr32, TRegSvr64, RegSvr32 };
// The tool's name as the record keeps it: "gacutil", "regasm32", "regasm64", "tregsvr32",
// "tregsvr64", "regsvr32".
TextView ToolName(RegTool tool);
std::optional<RegTool> ToolFromName(TextView name);
// The script whose command lines the tool's commands are made from.
Script ScriptOf(RegTool tool);

// The files of the scripts, in their order, as they list them.
std::vector<Text> ListedFiles(const TemplateStore& store);

class ComponentPlan {
 public:
  enum class State { Registering, Skipped, Missing, Unreadable };
  struct File {
    Text path;  // as listed
    State state = State::Skipped;
    // Why it is skipped, one text per kind of reason ("普通库，没有注册入口").
    Text skip_reason;
    Text note;  // its line in the log
    int commands = 0, succeeded = 0, failed = 0;
    // Ungreening: the file is gone; only what needs no file (the assembly cache) is run.
    bool gone = false;
  };
  struct Command {
    size_t file = 0;
    RegTool tool = RegTool::RegAsm32;
    Text command_line;
  };

  // Greening (or ungreening without a record): each file by its kind now. gacutil: strong-
  // named assemblies also go to the assembly cache.
  static ComponentPlan ByKind(const ProcedureContext& ctx, RegisterMode mode, bool gacutil);
  // Ungreening with a record: exactly the registrations it names, with the same tools. A
  // file gone since is reported as missing and unregistered only where that needs no file
  // (out of the assembly cache, by name); a tool the program does not know is skipped.
  static ComponentPlan Recorded(const ProcedureContext& ctx,
                                const std::vector<RecordedRegistration>& registrations);

  RegisterMode Mode() const { return mode_; }
  const std::vector<File>& Files() const { return files_; }
  // The commands of one script, in the order of the files.
  std::vector<const Command*> CommandsOf(Script script) const;
  size_t CommandCount() const { return commands_.size(); }

  // Runs the commands of one script as many at a time as the machine has processors (at
  // most 8), in the program folder; each counts on the bar, each failure in the outcome.
  void Run(const ProcedureContext& ctx, Script script);
  // Moves the bar past the commands of a script that could not run, counting them failed.
  void NotRun(const ProcedureContext& ctx, Script script);

  // The registrations whose command succeeded, for the record.
  std::vector<RecordedRegistration> Succeeded() const;
  // One line of counts for the message and the log: done, skipped (by reason), missing,
  // failed.
  Text Summary() const;
  // Before any command runs: a line per file into the log, its kind and its tools; a file
  // that could not be read counts as a failure.
  void Announce(const ProcedureContext& ctx) const;
  // After the commands: the summary into the log and the outcome.
  void Conclude(const ProcedureContext& ctx) const;

 private:
  void Add(const ProcedureContext& ctx, size_t file, RegTool tool,
           const std::vector<std::vector<Text>>& scripts, size_t line);

  RegisterMode mode_ = RegisterMode::Register;
  std::vector<File> files_;
  std::vector<Command> commands_;
  std::vector<int32_t> exit_codes_;
};

// The form's operations: the files of the script's tool, each by its kind now (strong-named
// assemblies to the assembly cache), run and counted.
void Gacutil(const ProcedureContext& ctx, RegisterMode mode);
void RegSvr(const ProcedureContext& ctx, RegisterMode mode);
void RegAsm(const ProcedureContext& ctx, RegisterMode mode);
// The plan's RegAsm commands while .NET code-access security is off. When it cannot be
// switched off, none runs: that counts as a failure and the bar moves past them all the same.
void RegAsmWithSecurityOff(const ProcedureContext& ctx, ComponentPlan& plan);
// The whole plan as greening and ungreening run it: announced, gacutil, regsvr, regasm with
// security off, concluded.
void RunPlan(const ProcedureContext& ctx, ComponentPlan& plan);

}  // namespace fl
