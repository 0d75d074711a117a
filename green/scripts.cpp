#include "green/scripts.h"

#include "green/registration.h"

namespace fl {

namespace {

Text Template(const TemplateStore& store, TextView name) { return store.Get(name); }

// The folder as batch text: cmd reads "%%" as one "%", and a lone "%" as the start of a
// variable, which would cut the path apart.
Text BatchPath(TextView path) { return ReplaceAllNoCase(path, u"%", u"%%"); }

}  // namespace

Text GacutilScript(const TemplateStore& store, TextView program_folder, RegisterMode mode) {
  const Text bin = u"\"" + BatchPath(program_folder) + u"\\bin\\";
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

Text RegAsmScript(const TemplateStore& store, TextView program_folder, bool regasm4,
                  RegisterMode mode) {
  Text text = ReplaceAllNoCase(Template(store, u"RegAsm"), u"\"bin\\",
                               u"\"" + BatchPath(program_folder) + u"\\bin\\");
  if (mode == RegisterMode::Unregister)
    text = ReplaceAllNoCase(text, u"\" \"", u"\" /unregister \"");
  if (regasm4) text = ReplaceAllNoCase(text, u"v2.0.50727", u"v4.0.30319");
  return text;
}

std::vector<Text> ScriptCommandsFor(const ProcedureContext& ctx, Script script, RegisterMode mode) {
  Text text;
  switch (script) {
    case Script::Gacutil:
      text = GacutilScript(ctx.store, ctx.program_folder, mode);
      break;
    case Script::RegSvr:
      text = RegSvrScript(ctx.store, mode);
      break;
    case Script::RegAsm:
      text = RegAsmScript(ctx.store, ctx.program_folder,
                          ctx.sv.files.FileExists(ctx.win_dir + Text(kRegAsm4)), mode);
      break;
  }
  return ScriptCommands(ctx.sv.env, text);
}

}  // namespace fl
