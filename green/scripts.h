// The component registration scripts: the three batch templates rewritten for the
// program folder and the mode (mType true registers, false unregisters), run as temp.bat.
#pragma once

#include "green/context.h"

namespace fl {

Text GacutilScript(const TemplateStore& store, TextView FPath, bool mType);
Text RegSvrScript(const TemplateStore& store, bool mType);
// regasm4: the Framework 4 regasm.exe exists under the Windows folder.
Text RegAsmScript(const TemplateStore& store, TextView FPath, bool regasm4, bool mType);

// Each runs its script and then raises the progress position by one.
void Gacutil(const ProcedureContext& ctx, bool mType);
void RegSvr(const ProcedureContext& ctx, bool mType);
void RegAsm(const ProcedureContext& ctx, bool mType);

}  // namespace fl
