#include "green/scripts.h"

#include "green/registration.h"

namespace fl {

namespace {

Text Template(const TemplateStore& store, TextView name) {
  Text text;
  store.FindTemplate(name, text);  // a missing template gives an empty script
  return text;
}

// The folder as batch text: cmd reads "%%" as one "%", and a lone "%" as the start of a
// variable, which would cut the path apart.
Text BatchPath(TextView path) { return ReplaceAllNoCase(path, u"%", u"%%"); }

}  // namespace

Text GacutilScript(const TemplateStore& store, TextView FPath, RegisterMode mode) {
  const Text bin = u"\"" + BatchPath(FPath) + u"\\bin\\";
  Text text = ReplaceAllNoCase(Template(store, u"Gacutil"), u"\"bin\\", bin);
  if (mode == RegisterMode::Register) return text;
  // Removal goes by assembly name: folder, quotes and extension stripped.
  text = ReplaceAllNoCase(text, u"/if", u"/uf");
  text = ReplaceAllNoCase(text, bin, u"");
  text = ReplaceAllNoCase(text, u".dll\"", u"");
  return ReplaceAllNoCase(text, u".tlb\"", u"");
}

Text RegSvrScript(const TemplateStore& store, RegisterMode mode) {
  const Text text = Template(store, u"RegSvr");
  return mode == RegisterMode::Register ? text : ReplaceAllNoCase(text, u"-q", u"-q -u");
}

Text RegAsmScript(const TemplateStore& store, TextView FPath, bool regasm4, RegisterMode mode) {
  Text text = ReplaceAllNoCase(Template(store, u"RegAsm"), u"\"bin\\",
                               u"\"" + BatchPath(FPath) + u"\\bin\\");
  if (mode == RegisterMode::Unregister)
    text = ReplaceAllNoCase(text, u"\" \"", u"\" /unregister \"");
  if (regasm4) text = ReplaceAllNoCase(text, u"v2.0.50727", u"v4.0.30319");
  return text;
}

std::vector<Text> ScriptCommandsFor(const ProcedureContext& ctx, Script script, RegisterMode mode) {
  Text text;
  switch (script) {
    case Script::Gacutil:
      text = GacutilScript(ctx.store, ctx.FPath, mode);
      break;
    case Script::RegSvr:
      text = RegSvrScript(ctx.store, mode);
      break;
    case Script::RegAsm:
      text = RegAsmScript(ctx.store, ctx.FPath,
                          ctx.sv.files.FileExists(ctx.FWinDir + Text(kRegAsm4)), mode);
      break;
  }
  return ScriptCommands(ctx.sv.env, text);
}

namespace {

void RunScript(const ProcedureContext& ctx, Script script, RegisterMode mode, TextView name) {
  const std::vector<Text> commands = ScriptCommandsFor(ctx, script, mode);
  // Each command's own working folder, as the script's lines had it: the program folder.
  RunCommands(ctx.sv.processes, ctx.sv.files, ctx.sv.env, commands, ctx.FPath,
              CommandsAtOnce(ctx.sv.processes.LogicalProcessors()),
              [&](size_t i, int32_t exit_code) {
                ctx.Expect(exit_code, Text(name) + u"：" + commands[i]);
                ctx.StepProgress();
              });
}

}  // namespace

void Gacutil(const ProcedureContext& ctx, RegisterMode mode) {
  RunScript(ctx, Script::Gacutil, mode, u"Gacutil");
}

void RegSvr(const ProcedureContext& ctx, RegisterMode mode) {
  RunScript(ctx, Script::RegSvr, mode, u"RegSvr");
}

void RegAsm(const ProcedureContext& ctx, RegisterMode mode) {
  RunScript(ctx, Script::RegAsm, mode, u"RegAsm");
}

void RegAsmWithSecurityOff(const ProcedureContext& ctx, RegisterMode mode) {
  if (RunWithSecurityOff(ctx.Program(), [&] { RegAsm(ctx, mode); })) return;
  const size_t skipped = ScriptCommandsFor(ctx, Script::RegAsm, mode).size();
  ctx.Failed(u"RegAsm：.NET代码访问安全没有关闭（caspol），" + ToText(skipped) +
             u"个注册命令没有运行");
  for (size_t i = 0; i < skipped; ++i)
    ctx.StepProgress();
}

}  // namespace fl
