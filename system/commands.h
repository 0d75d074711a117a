// Outside programs as the procedures run them: registry texts imported through temp.reg,
// batch texts run as temp.bat (both in the run's temporary folder), registry files imported,
// and a step run while .NET code-access security is off. Every program starts hidden with
// the program folder as its working folder, and every file handed to one is named by its
// full path.
#pragma once

#include <functional>
#include <memory>

#include "system/services.h"
#include "system/temp_folder.h"

namespace fl {

// The opening of the program's batches: echo off and the folders their lines name, the .NET
// 2.0 folder among them; lines ended by lone CRs.
extern const char16_t kBatHeader[];

// The program folder and what the operations need of the main window.
struct ProgramContext {
  Services& sv;
  Text program_folder;  // without trailing backslash
  Text bat_header;      // batch header, lines ended by lone CRs
  // The temporary folder, shared by the copies of the context and removed with the last.
  std::shared_ptr<TempFolder> temp = std::make_shared<TempFolder>(sv.files, sv.env);
  // Set for the runs that disable the main window: their windows keep answering while
  // the programs they start run.
  bool pump_messages = false;
};

// Where a temporary file of the run goes: the run's temporary folder (TempFolder), made on
// first use. Throws SystemError when it cannot be made.
Text TempFilePath(const ProgramContext& ctx, TextView name);

// The text between double quotes, as a command line names a file.
Text QuotePath(TextView path);

// Windows' own programs, by full path. The registry editor is the system folder's where
// that holds one (the 32-bit editor on 64-bit Windows, which sees the registry as the rest
// of the program does), else the Windows folder's.
Text RegistryEditorPath(const ProgramContext& ctx);
Text CommandInterpreterPath(const ProgramContext& ctx);

// Runs the command line hidden, in the program folder, and waits for it, handling window
// messages meanwhile when the context says so. A line beginning with the word cmd runs
// Windows' own cmd.exe, with /D, so that no AutoRun command of the registry runs with it.
RunResult RunHidden(const ProgramContext& ctx, TextView command_line);

// Writes the text to temp.reg in the temporary folder and imports it with the registry
// editor. An empty text imports nothing and counts as done.
RunResult ApplyRegText(const ProgramContext& ctx, TextView reg_text);
// Writes the lines (split at CR LF, CR or LF) to temp.bat in the temporary folder, in the
// ANSI code page, each ended by CR LF, and runs it through cmd.exe /D in the program folder.
RunResult RunBatchText(const ProgramContext& ctx, TextView batch_text);
// Writes lines to a batch file in the form of temp.bat.
void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text);
// Imports an existing registry script file.
RunResult ImportRegFile(const ProgramContext& ctx, TextView path);

// How long caspol may take to switch security off, and how long its output must stay
// unchanged, with caspol still running, before that counts as done.
inline constexpr uint32_t kSecurityOffLimitMs = 60000;
inline constexpr uint32_t kSecurityOffSettleMs = 300;

// Runs the step while .NET code-access security is off. caspol -security off keeps it off
// only while it runs and waits for Enter once it has switched it off, so the step starts
// when caspol has written its output (to TempFolder) and, still running, writes nothing
// more. False, and the step not run, when that does not happen within the limit (caspol
// missing, ended, or silent); caspol, and no other program, is ended and its output removed
// however the step ends. Without the .NET 2.0 caspol there is no policy to switch off, and
// the step runs alone. Throws SystemError when caspol's output file cannot be created, and
// Error when caspol cannot be ended (security would stay off), unless the step's own error
// is on its way.
bool RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step,
                        uint32_t limit_ms = kSecurityOffLimitMs);

}  // namespace fl
