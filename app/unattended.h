// Unattended use: the command line fills the same controls the user would, the same
// handler does the work, and its ending becomes the exit code. No window is shown: the
// texts the message boxes would show go to the console the program was started from.
#pragma once

#include <functional>

#include "app/command_line.h"
#include "app/main_form.h"

namespace fl {

// The exit codes of unattended use, as deployment tools read them.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailures = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitFatal = 1603;
inline constexpr int kExitBusy = 1618;
inline constexpr int kExitInvalidCommandLine = 1639;

int ExitCodeOf(Ending ending);
// The exit code of a run, by its outcome's ending: the one mapping of unattended use.
int ExitCodeOf(const Outcome& outcome);

// What the parser checks the switches against: the window's own lists and versions.
CommandLineFacts WindowFacts();

using ConsoleWriter = std::function<void(TextView)>;

// The user interface of a run without a window. Messages are written out; the save dialog
// is answered with the folder of /to (the dialog's initial folder without it) and the file
// name the dialog proposes; the open dialog with the file of /restore.
class UnattendedInterface : public WindowlessInterface {
 public:
  explicit UnattendedInterface(ConsoleWriter out) : out_(std::move(out)) {}
  void SetSaveFolder(Text folder) { save_folder_ = std::move(folder); }
  void SetOpenFile(Text file) { open_file_ = std::move(file); }
  // /yes: the questions about the situation the program finds are to be answered yes.
  void SetYes(bool yes) { yes_ = yes; }
  bool Yes() const { return yes_; }
  // /securefolder:on|off: the answer to the question about the folder's security.
  void SetSecureFolder(std::optional<bool> on) { secure_folder_ = on; }
  // Writes a text on a line of its own.
  void Say(TextView text);

  void ShowMessage(TextView text, MessageIcon icon) override;
  // A confirmation is yes: the command is it. A question about what the program found is
  // yes only with /yes; a running program (Retry/Cancel) is never waited for: Cancel.
  bool Ask(TextView text, Question kind) override;
  // The question about the folder's security: /securefolder answers it; without it, Cancel.
  Answer AskYesNoCancel(TextView text) override;
  bool SaveFileDialog(const FileDialogRequest& request, Text& path) override;
  bool OpenFileDialog(const FileDialogRequest& request, Text& path) override;

 private:
  ConsoleWriter out_;
  Text save_folder_;
  Text open_file_;
  bool yes_ = false;
  std::optional<bool> secure_folder_;
};

// Sets the controls of a created form as the switches of /green say. A switch that asks for
// an option the window has disabled on this machine is refused: false, with the reason.
bool ApplyGreenSwitches(TMainForm& form, const CommandLine& line, Text& refusal);
// The same for /backup's version and environment boxes.
bool ApplyBackupSwitches(TMainForm& form, const CommandLine& line, Text& refusal);

// The whole of a run with a command line: the form is made with sv (whose user interface is
// ui) and created, unless the command needs no form (/? and /status), and the command run.
int RunUnattended(Services& sv, UnattendedInterface& ui, const CommandLine& line);

// Runs the command of a valid command line on a form created (FormCreate done) with sv,
// whose user interface is ui; returns the exit code.
int RunCommand(TMainForm& form, Services& sv, UnattendedInterface& ui, const CommandLine& line);

}  // namespace fl
