// The registration commands, run by the program itself: each line of a script as cmd would
// run it, several at a time, each with its exit code.
#pragma once

#include <functional>
#include <vector>

#include "system/services.h"

namespace fl {

// The batch line as cmd runs it from a script: "%%" gives "%", "%NAME%" the variable's
// value (nothing when it is unset), "%0" to "%9" nothing (a script run without arguments),
// and a "%" without its closing one is dropped.
Text ExpandBatchLine(Environment& env, TextView line);
// The commands of a script, in order: every line but the blank ones and "@echo OFF",
// expanded.
std::vector<Text> ScriptCommands(Environment& env, TextView script);
// The program a command line starts, as cmd finds it: the first word, quoted or not. A path
// is taken in the working folder (from its drive's root when it begins with "\\"); a bare
// name is looked for in the working folder and then in each folder of PATH, and without an
// extension with each of PATHEXT's. Empty when cmd would find nothing, so nothing starts.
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
