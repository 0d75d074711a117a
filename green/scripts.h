// The component registration scripts: the three batch templates rewritten for the
// program folder and the mode; the program runs their commands itself.
#pragma once

#include "green/context.h"

namespace fl {

enum class RegisterMode { Register, Unregister };

Text GacutilScript(const TemplateStore& store, TextView program_folder, RegisterMode mode);
Text RegSvrScript(const TemplateStore& store, RegisterMode mode);
// regasm4: the Framework 4 regasm.exe exists under the Windows folder.
Text RegAsmScript(const TemplateStore& store, TextView program_folder, bool regasm4,
                  RegisterMode mode);

enum class Script { Gacutil, RegSvr, RegAsm };

// The script's commands for the program folder and the mode, as cmd would run its lines.
std::vector<Text> ScriptCommandsFor(const ProcedureContext& ctx, Script script, RegisterMode mode);

}  // namespace fl
