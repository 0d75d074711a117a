#include "green/scripts.h"

namespace fl {

namespace {

Text Template(const TemplateStore& store, TextView name) {
  Text text;
  store.FindTemplate(name, text);  // a missing template gives an empty script
  return text;
}

}  // namespace

Text GacutilScript(const TemplateStore& store, TextView FPath, bool mType) {
  const Text bin = u"\"" + Text(FPath) + u"\\bin\\";
  Text text = ReplaceAllNoCase(Template(store, u"Gacutil"), u"\"bin\\", bin);
  if (mType) return text;
  // Removal goes by assembly name: folder, quotes and extension stripped.
  text = ReplaceAllNoCase(text, u"/if", u"/uf");
  text = ReplaceAllNoCase(text, bin, u"");
  text = ReplaceAllNoCase(text, u".dll\"", u"");
  return ReplaceAllNoCase(text, u".tlb\"", u"");
}

Text RegSvrScript(const TemplateStore& store, bool mType) {
  const Text text = Template(store, u"RegSvr");
  return mType ? text : ReplaceAllNoCase(text, u"-q", u"-q -u");
}

Text RegAsmScript(const TemplateStore& store, TextView FPath, bool regasm4, bool mType) {
  Text text =
      ReplaceAllNoCase(Template(store, u"RegAsm"), u"\"bin\\", u"\"" + Text(FPath) + u"\\bin\\");
  if (!mType) text = ReplaceAllNoCase(text, u"\" \"", u"\" /unregister \"");
  if (regasm4) text = ReplaceAllNoCase(text, u"v2.0.50727", u"v4.0.30319");
  return text;
}

void Gacutil(const ProcedureContext& ctx, bool mType) {
  RunBatchText(ctx.Program(), GacutilScript(ctx.store, ctx.FPath, mType));
  ctx.StepProgress();
}

void RegSvr(const ProcedureContext& ctx, bool mType) {
  RunBatchText(ctx.Program(), RegSvrScript(ctx.store, mType));
  ctx.StepProgress();
}

void RegAsm(const ProcedureContext& ctx, bool mType) {
  const bool regasm4 = ctx.sv.files.FileExists(ctx.FWinDir + Text(kRegAsm4));
  RunBatchText(ctx.Program(), RegAsmScript(ctx.store, ctx.FPath, regasm4, mType));
  ctx.StepProgress();
}

}  // namespace fl
