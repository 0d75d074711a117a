#include "green/removal.h"

#include "record/replay.h"
#include "system/reg_text.h"
#include "system/reg_writer.h"

namespace fl {
namespace {

// The part of the registry that is this version's own: what no other product or version
// shares (below its branch number, and its launcher's).
bool InOwnBranch(TextView path, const VersionInfo& version) {
  for (const VersionCompanion& c : LauncherKeys(version)) {
    const Text own = u"\\" + c.key;
    const size_t at = FindNoCase(path, own);
    if (at != TextView::npos && (at + own.size() == path.size() || path[at + own.size()] == u'\\'))
      return true;
  }
  return false;
}

// True when the value there holds exactly what the addition writes.
bool HoldsWhatGreeningWrites(Registry& registry, const RegScriptEntry& a) {
  if (a.kind != RegScriptEntry::Value) return false;
  auto key = registry.Open(a.root, a.path, RegAccess::ReadOnly);
  if (!key) return false;
  uint32_t type = 0, size = 0;
  if (!key->QueryValue(a.name, type, size)) return false;
  // A string the registry holds with or without its final NUL is the same text.
  if (a.quoted && (type == kRegSz || type == kRegExpandSz))
    return key->ReadString(a.name) == a.string;
  return type == a.type && key->ReadBytes(a.name, size) == a.data;
}

// A value that still holds greening's data and names this folder (in its data or its name)
// or lies in this version's own branch.
bool ProvablyOurs(Registry& registry, const RegScriptEntry& a, TextView folder,
                  const VersionInfo& version) {
  if (a.kind != RegScriptEntry::Value) return false;
  const bool ours = (a.quoted && ContainsNoCase(a.string, folder)) ||
                    ContainsNoCase(a.name, folder) || InOwnBranch(a.path, version);
  return ours && HoldsWhatGreeningWrites(registry, a);
}

// The font copy step: a font value goes with its file only.
const CopyStep& FontStep() {
  for (const CopyStep& step : kCopySteps)
    if (step.kind == CopyKind::Fonts) return step;
  throw std::logic_error("no font copy step");
}

}  // namespace

Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text) {
  const std::vector<RegScriptEntry> adds = Additions(ctx);
  FileSystem& files = ctx.sv.files;
  const Text fonts = CopyRoot(ctx, FontStep()), shipped_fonts = CopyFrom(ctx, FontStep());
  Text out = FilterRegText(removal_text, [&](const RegScriptEntry& d) {
    // The user's settings of this version go whole, after their backup.
    if (d.kind == RegScriptEntry::DeleteKey)
      return IsUserKeyOfThisVersion(d.root, d.path, ctx.store.Version());
    const RegScriptEntry* a = GreenedBy(d, adds);
    if (a == nullptr || !HoldsWhatGreeningWrites(ctx.sv.registry, *a)) return false;
    // A font of that name the user installed keeps its entry.
    if (a->quoted && EndsWith(Text(d.path), u"\\Fonts")) {
      const Text installed = fonts + u"\\" + a->string;
      return !files.FileExists(installed) ||
             WithoutRecord(files, installed, shipped_fonts + u"\\" + a->string) ==
                 FileAction::Delete;
    }
    return ProvablyOurs(ctx.sv.registry, *a, ctx.program_folder, ctx.store.Version());
  });
  // In place of the trees the text deletes whole: the values greening writes there that are
  // provably this folder's or this version's. The keys go afterwards, once empty.
  Text lines;
  for (const RegScriptEntry& d : ParseRegText(removal_text)) {
    if (d.kind != RegScriptEntry::DeleteKey ||
        IsUserKeyOfThisVersion(d.root, d.path, ctx.store.Version()))
      continue;
    for (const RegScriptEntry& a : adds) {
      if (a.root != d.root || !KeyWithin(a.path, d.path) ||
          !ProvablyOurs(ctx.sv.registry, a, ctx.program_folder, ctx.store.Version()))
        continue;
      lines += u"\r\n" + RegKeyLine(a.root, a.path) + u"\r\n" + RegDeleteValueLine(a.name);
    }
  }
  if (out.empty()) out = Text(kRegHeader) + u"\r\n";
  return out + lines;
}

std::vector<Text> RemoveEmptyGreenedKeys(const ProcedureContext& ctx) {
  std::vector<Text> problems;
  const std::vector<RegKeyRef> keys = RegistryTargets(ctx).Keys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    auto key = ctx.sv.registry.Open(it->root, it->path, RegAccess::ReadOnly);
    if (!key || key->HasSubKeys() || !key->ValueNames().empty()) continue;
    key.reset();
    if (!ctx.sv.registry.DeleteTree(it->root, it->path))
      problems.push_back(Text(RegRootName(it->root)) + u"\\" + it->path);
  }
  return problems;
}

std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind) {
  FileSystem& files = ctx.sv.files;
  std::vector<Text> problems;
  const GreenCopies copies = GreenCopies::Walk(ctx);
  // Each reached from the destination down with its folders held: a link on the way is
  // refused, and nothing past it is compared or deleted.
  auto attempt = [&problems](const Text& path, const auto& step) {
    try {
      if (!step()) problems.push_back(path);
    } catch (const Error& e) {
      problems.push_back(e.Message());
    }
  };
  for (const GreenCopies::Entry& e : copies.Entries()) {
    if (e.step->kind != kind) continue;
    for (const PlannedCopy& f : e.list.files)
      attempt(f.to, [&] {
        const auto held = files.HoldFolders(e.list.root, FolderOf(f.to), false);
        return !held || WithoutRecord(files, f.to, f.from) == FileAction::Keep ||
               files.RemoveFile(f.to);
      });
    // What someone else put there since keeps its folder.
    for (auto it = e.list.folders.rbegin(); it != e.list.folders.rend(); ++it)
      attempt(*it, [&] {
        RemoveFolderIfEmpty(files, e.list.root, *it);
        return true;
      });
  }
  return problems;
}

bool InterBaseServiceIsOurs(const ProcedureContext& ctx) {
  for (TextView service : {u"IBS_gds_db", u"IBG_gds_db"}) {
    auto key = ctx.sv.registry.Open(RegRoot::LocalMachine,
                                    u"SYSTEM\\CurrentControlSet\\Services\\" + Text(service),
                                    RegAccess::ReadOnly);
    if (!key) continue;
    uint32_t type = 0, size = 0;
    if (!key->QueryValue(u"ImagePath", type, size)) continue;
    if (ContainsNoCase(key->ReadString(u"ImagePath"), ctx.program_folder + u"\\")) return true;
  }
  return false;
}

}  // namespace fl
