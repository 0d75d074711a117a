// The component registration scripts: the three batch templates rewritten for the
// program folder and the mode, run as temp.bat.
#pragma once

#include "green/context.h"

namespace fl {

enum class RegisterMode { Register, Unregister };

Text GacutilScript(const TemplateStore& store, TextView FPath, RegisterMode mode);
Text RegSvrScript(const TemplateStore& store, RegisterMode mode);
// regasm4: the Framework 4 regasm.exe exists under the Windows folder.
Text RegAsmScript(const TemplateStore& store, TextView FPath, bool regasm4, RegisterMode mode);

// Each runs its script and then raises the progress position by one.
void Gacutil(const ProcedureContext& ctx, RegisterMode mode);
void RegSvr(const ProcedureContext& ctx, RegisterMode mode);
void RegAsm(const ProcedureContext& ctx, RegisterMode mode);

}  // namespace fl
