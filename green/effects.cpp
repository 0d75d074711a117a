#include "green/effects.h"

#include "green/procedures.h"
#include "green/shortcuts.h"
#include "system/reg_text.h"

namespace fl {

bool GateOpen(Gate gate, const ProcedureContext& ctx, const GreenOptions& o) {
  switch (gate) {
    case Gate::Always:
      return true;
    case Gate::IDEFixPack:
      return o.export_idefixpack;
    case Gate::CompilerSpeedPack:
      return o.export_compiler;
    case Gate::CompilerSpeedPack64:
      // The 64-bit add-in exists only for a 64-bit IDE host and only when it was unpacked.
      return o.export_compiler && ctx.is64 &&
             ctx.sv.files.FileExists(ctx.program_folder +
                                     u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack64.dll");
  }
  return false;
}

bool FitsBitness(Bitness bitness, bool is64) { return bitness == Bitness::Any || is64; }

Text CopyRoot(const ProcedureContext& ctx, const CopyStep& step) {
  Environment& env = ctx.sv.env;
  switch (step.into) {
    case CopyInto::Libraries32:
      return ctx.is64 ? env.Wow64SystemFolder() : env.SystemFolder();
    case CopyInto::Libraries64:
      return ctx.is64 ? env.NativeSystemFolder() : Text();
    case CopyInto::Fonts:
      return env.FontsFolder();
    case CopyInto::PublicDocuments:
      return env.PublicDocumentsFolder();
  }
  return Text();
}

Text CopyBelow(const ProcedureContext& ctx, const CopyStep& step) {
  if (!step.in_version_folder) return Text(step.below);
  return StudioFolder(ctx.store.Version()) + u"\\" + Text(step.below);
}

Text CopyFrom(const ProcedureContext& ctx, const CopyStep& step) {
  return ctx.program_folder + u"\\" + Text(step.source);
}

std::vector<Text> TrustedRoots(const ProcedureContext& ctx) {
  std::vector<Text> roots;
  for (const CopyStep& step : kCopySteps)
    if (FitsBitness(step.bitness, ctx.is64)) roots.push_back(CopyRoot(ctx, step));
  roots.push_back(ctx.sv.shell.DesktopFolder());
  std::erase_if(roots, [](const Text& root) { return root.empty(); });
  return roots;
}

GreenCopies GreenCopies::Walk(const ProcedureContext& ctx) {
  GreenCopies copies;
  for (const CopyStep& step : kCopySteps) {
    if (!FitsBitness(step.bitness, ctx.is64)) continue;
    const CopySource source{ctx.program_folder,   CopyFrom(ctx, step), CopyRoot(ctx, step),
                            CopyBelow(ctx, step), step.mask,           step.deep};
    copies.entries_.push_back({&step, ListCopy(ctx.sv.files, source)});
  }
  return copies;
}

std::vector<PlannedCopy> GreenCopies::Files() const {
  std::vector<PlannedCopy> files;
  for (const Entry& e : entries_)
    files.insert(files.end(), e.list.files.begin(), e.list.files.end());
  return files;
}

namespace {

Text JoinGroups(const PreparedRegTexts& texts, Text PreparedRegTexts::*RegistryGroup::*side) {
  std::vector<const Text*> parts;
  for (const RegistryGroup& g : kRegistryGroups)
    if (g.main) parts.push_back(&(texts.*(g.*side)));
  return JoinRegTexts(parts);
}

std::vector<Text> AddTexts(const ProcedureContext& ctx) {
  std::vector<Text> texts;
  for (const RegistryGroup& g : kRegistryGroups)
    texts.push_back(ctx.texts.*g.add);
  texts.push_back(Text(kRegHeader) + u"\r\n" + AndroidPathEntry(ctx.store.Version()));
  // Every association template, ticked or not: a later greening may tick others.
  for (size_t i = 0; i < ctx.store.Count(); ++i) {
    const Text& name = ctx.store.Name(i);
    if (!name.empty() && name[0] == u'.') texts.push_back(AssociationText(ctx, name));
  }
  return texts;
}

std::vector<Text> RemovalTexts(const ProcedureContext& ctx) {
  std::vector<Text> texts;
  for (const RegistryGroup& g : kRegistryGroups)
    if (g.del != nullptr) texts.push_back(ctx.texts.*g.del);
  texts.push_back(ctx.store.Get(kAssociationRemoval));
  return texts;
}

bool AcceptedDeletion(const RegScriptEntry& del, const std::vector<RegScriptEntry>& adds,
                      const VersionInfo& version) {
  if (del.kind == RegScriptEntry::DeleteKey && IsUserKeyOfThisVersion(del.root, del.path, version))
    return true;
  return GreenedBy(del, adds) != nullptr;
}

}  // namespace

Text MainImportText(const PreparedRegTexts& texts) {
  return JoinGroups(texts, &RegistryGroup::add);
}

Text MainRemovalText(const PreparedRegTexts& texts) {
  return JoinGroups(texts, &RegistryGroup::del);
}

Text AssociationText(const ProcedureContext& ctx, TextView type) {
  return ReplaceAllNoCase(ctx.store.Get(type), DefaultInstallRegPath(ctx.store.Version()),
                          ctx.reg_path);
}

bool IsUserKeyOfThisVersion(RegRoot root, TextView path, const VersionInfo& version) {
  if (root != RegRoot::CurrentUser) return false;
  if (EqualsNoCase(path, ProductKey(version))) return true;
  for (const VersionCompanion& c : LauncherKeys(version))
    if (EqualsNoCase(path, u"SOFTWARE\\" + c.parent + c.key)) return true;
  return false;
}

Text AndroidPathEntry(const VersionInfo& version) {
  return u"[HKEY_LOCAL_MACHINE\\" + ProductKey(version) + u"]\r\n\"AndroidPath\"=\"\"";
}

std::vector<RegScriptEntry> Additions(const ProcedureContext& ctx) {
  std::vector<RegScriptEntry> out;
  for (const Text& text : AddTexts(ctx))
    for (RegScriptEntry& e : ParseRegText(text))
      if (e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::Value)
        out.push_back(std::move(e));
  return out;
}

const RegScriptEntry* GreenedBy(const RegScriptEntry& del,
                                const std::vector<RegScriptEntry>& adds) {
  for (const RegScriptEntry& a : adds) {
    if (a.root != del.root) continue;
    if (del.kind == RegScriptEntry::DeleteKey && KeyWithin(a.path, del.path)) return &a;
    if (del.kind == RegScriptEntry::DeleteValue && a.kind == RegScriptEntry::Value &&
        EqualsNoCase(a.path, del.path) && EqualsNoCase(a.name, del.name))
      return &a;
  }
  return nullptr;
}

Targets RegistryTargets(const ProcedureContext& ctx) {
  Targets targets;
  const std::vector<RegScriptEntry> adds = Additions(ctx);
  for (const RegScriptEntry& a : adds) {
    if (a.kind == RegScriptEntry::Key) targets.AddKey(a.root, a.path);
    if (a.kind == RegScriptEntry::Value) targets.AddValue(a.root, a.path, a.name);
  }
  for (const Text& text : RemovalTexts(ctx))
    for (const RegScriptEntry& d : ParseRegText(text)) {
      if (!AcceptedDeletion(d, adds, ctx.store.Version())) continue;
      if (d.kind == RegScriptEntry::DeleteKey) targets.AddTree(d.root, d.path);
      if (d.kind == RegScriptEntry::DeleteValue) targets.AddValue(d.root, d.path, d.name);
    }
  return targets;
}

Targets GreenTargets(const ProcedureContext& ctx, const GreenCopies& copies) {
  Targets targets = RegistryTargets(ctx);
  for (const GreenCopies::Entry& e : copies.Entries()) {
    for (const PlannedCopy& f : e.list.files)
      targets.AddFile(f.to);
    for (const Text& folder : e.list.folders)
      targets.AddDirectory(folder);
  }
  const Text desktop = ctx.sv.shell.DesktopFolder();
  if (!desktop.empty())
    for (const ShortcutRow& row : Shortcuts())
      targets.AddFile(desktop + Text(row.file_name));
  return targets;
}

}  // namespace fl
