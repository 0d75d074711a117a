// The registration commands, run by the program itself: each line of a script as cmd would
// run it, several at a time, each with its exit code.
#pragma once

#include <functional>
#include <vector>

#include "system/services.h"

namespace fl {

// The batch line as cmd runs it from a script, but with no value from the user's
// environment: "%%" gives "%", "%WINDIR%" and "%SystemRoot%" the Windows folder as the
// system gives it, any other "%NAME%" nothing, "%0" to "%9" nothing (a script run without
// arguments), and a "%" without its closing one is dropped.
Text ExpandBatchLine(Environment& env, TextView line);
// The commands of a script, in order: every line but the blank ones and "@echo OFF",
// expanded.
std::vector<Text> ScriptCommands(Environment& env, TextView script);
// Where a tool named without a folder is looked for, in this order: the program folder, its
// bin, the Windows folder, the system folder, the .NET Framework 4 and 2.0 folders. Never
// PATH: the user who starts the elevated program sets it.
std::vector<Text> ToolFolders(Environment& env, TextView program_folder);
// The tool's full path in the first of those folders that holds it; a name without an
// extension is tried with .com, then .exe. Empty when none holds it.
Text FindTool(FileSystem& files, Environment& env, TextView program_folder, TextView name);
// The program a command line starts: the first word, quoted or not. A path is taken in the
// working folder, the program folder (from its drive's root when it begins with "\\"); a
// bare name is looked for as FindTool looks. Empty when nothing is found, and for a batch
// file (.bat, .cmd), which Windows would run through cmd without /D: nothing starts.
Text ProgramOf(FileSystem& files, Environment& env, TextView command_line, TextView working_dir);
// Commands run side by side on a machine with that many processors: one each, at most 8.
unsigned CommandsAtOnce(unsigned processors);

// Runs the commands in the working folder, at most at_once at a time, starting them in
// order; on_end(index, exit code) runs on the caller's thread as each ends (-1: it could
// not be started). Every command has ended when it returns.
void RunCommands(Processes& processes, FileSystem& files, Environment& env,
                 const std::vector<Text>& commands, TextView working_dir, unsigned at_once,
                 const std::function<void(size_t, int32_t)>& on_end);

}  // namespace fl
