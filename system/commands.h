// Outside programs as the procedures run them: registry texts imported through temp.reg,
// batch texts run as temp.bat, registry files imported, and a step run while .NET
// code-access security is off.
#pragma once

#include <functional>

#include "system/services.h"

namespace fl {

// The program folder and what the operations need of the main window.
struct ProgramContext {
  Services& sv;
  Text FPath;       // program folder, without trailing backslash
  Text FBatHeader;  // batch header, lines ended by lone CRs
};

// Runs the command line with its window hidden and waits for it, without handling window
// messages meanwhile.
int32_t RunHidden(const ProgramContext& ctx, TextView command_line);

// Writes the text to temp.reg in the program folder and imports it with the registry
// editor; the editor's exit code, -1 when it could not be started. An empty text imports
// nothing and gives 0.
int32_t ApplyRegText(const ProgramContext& ctx, TextView reg_text);
// Writes the lines (split at CR LF, CR or LF) to temp.bat in the ANSI code page, each
// ended by CR LF, and runs it; the batch's exit code, -1 when it could not be started.
int32_t RunBatchText(const ProgramContext& ctx, TextView batch_text);
// Writes lines to a batch file in the form of temp.bat.
void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text);
// Imports an existing registry script file; the registry editor's exit code, -1 when it
// could not be started.
int32_t ImportRegFile(const ProgramContext& ctx, TextView path);
// Runs the step while .NET code-access security is switched off by a caspol batch.
void RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step);

}  // namespace fl
