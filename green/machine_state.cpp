#include "green/machine_state.h"

#include <algorithm>

#include "green/shortcuts.h"
#include "record/record_file.h"
#include "record/replay.h"
#include "system/export_rows.h"
#include "system/file_search.h"
#include "system/folders.h"
#include "system/kept_files.h"
#include "system/program_version.h"
#include "system/protected_folder.h"
#include "system/reg_text.h"
#include "system/reg_writer.h"
#include "system/sha256.h"

namespace fl {
namespace {

// The version's branch below "Software\" in both roots, as the version table spells it.
constexpr TextView kVersionBranch = u"Embarcadero\\BDS\\22.0";
// The IDE's own per-user keys of this version: greening does not write them, but they exist
// because greening made the IDE runnable, and ungreening removes them after a backup.
constexpr TextView kUserBranch = u"SOFTWARE\\Embarcadero\\BDS\\22.0";
constexpr TextView kLauncherBranches[] = {u"SOFTWARE\\Embarcadero\\elaunch\\22.0",
                                          u"SOFTWARE\\Embarcadero\\ETM\\28.0"};

constexpr TextView kAndroidPathEntry =
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0]\r\n\"AndroidPath\"=\"\"";

bool IsUserKeyOfThisVersion(RegRoot root, TextView path) {
  if (root != RegRoot::CurrentUser) return false;
  if (EqualsNoCase(path, kUserBranch)) return true;
  for (TextView b : kLauncherBranches)
    if (EqualsNoCase(path, b)) return true;
  return false;
}

std::vector<Text> AddTexts(const ProcedureContext& ctx) {
  const PreparedRegTexts& t = ctx.texts;
  std::vector<Text> texts = {t.bds_add, t.bds_launcher_add, t.firedac_add, t.font_add,
                             t.interbase_add, t.locales_add, t.platform_sdks_add, t.shared_dlls_add,
                             t.openjdk_add, t.ide_fix_pack_export, t.compiler32_export,
                             t.compiler64_export, t.compiler_android_export,
                             // The Android step writes this one through the registry itself.
                             Text(kRegHeader) + u"\r\n" + Text(kAndroidPathEntry)};
  // Every association template, ticked or not: a later greening may tick others.
  for (size_t i = 0; i < ctx.store.Count(); ++i) {
    const Text& name = ctx.store.Name(i);
    if (name.empty() || name[0] != u'.') continue;
    texts.push_back(ReplaceAllNoCase(ctx.store.Get(name), kDefaultInstallRegPath, ctx.reg_path));
  }
  return texts;
}

std::vector<Text> RemovalTexts(const ProcedureContext& ctx) {
  const PreparedRegTexts& t = ctx.texts;
  return {t.bds_del,       t.bds_launcher_del,     t.firedac_del,       t.font_del,
          t.interbase_del, t.locales_del,          t.platform_sdks_del, t.shared_dlls_del,
          t.openjdk_del,   ctx.store.Get(u"File-")};
}

std::vector<RegScriptEntry> Additions(const ProcedureContext& ctx) {
  std::vector<RegScriptEntry> out;
  for (const Text& text : AddTexts(ctx))
    for (RegScriptEntry& e : ParseRegText(text))
      if (e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::Value)
        out.push_back(std::move(e));
  return out;
}

// A deletion ungreening may make: of a key greening writes into, or of a value it sets.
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

bool AcceptedDeletion(const RegScriptEntry& del, const std::vector<RegScriptEntry>& adds) {
  if (del.kind == RegScriptEntry::DeleteKey && IsUserKeyOfThisVersion(del.root, del.path))
    return true;
  return GreenedBy(del, adds) != nullptr;
}

struct CopiedFile {
  Text installed;
  Text shipped;  // the program folder's copy; empty for the shortcuts
};

}  // namespace

Text StylesRoot(const ProcedureContext& ctx) {
  return ctx.sv.env.PublicDocumentsFolder() + u"\\Embarcadero\\Studio\\22.0\\Styles";
}

namespace {

// Folders from the public documents folder down to the styles, greening's mkdir makes them.
std::vector<Text> StylesFolders(const ProcedureContext& ctx) {
  const Text documents = ctx.sv.env.PublicDocumentsFolder();
  return {documents, documents + u"\\Embarcadero", documents + u"\\Embarcadero\\Studio",
          documents + u"\\Embarcadero\\Studio\\22.0", StylesRoot(ctx)};
}

void ListFiles(FileSystem& files, const Text& from, const Text& to, TextView mask, bool deep,
               std::vector<CopiedFile>& out, std::vector<Text>* folders) {
  if (!files.DirectoryExists(from)) return;
  for (const DirEntry& e : files.ListDirectory(from + u"\\")) {
    if (e.is_directory) {
      if (!deep) continue;
      if (folders) folders->push_back(to + u"\\" + e.name);
      ListFiles(files, from + u"\\" + e.name, to + u"\\" + e.name, mask, deep, out, folders);
    } else if (MatchesMask(e.name, mask)) {
      out.push_back({to + u"\\" + e.name, from + u"\\" + e.name});
    }
  }
}

// The files greening's copy steps write, each with the copy it comes from.
std::vector<CopiedFile> CopiedFiles(const ProcedureContext& ctx, std::vector<Text>* folders) {
  FileSystem& files = ctx.sv.files;
  const Text extra = ctx.program_folder + u"\\Extra\\";
  std::vector<CopiedFile> out;
  if (ctx.is64) {
    ListFiles(files, extra + u"SysWOW64", ctx.win_dir + u"\\SysWOW64", u"*.*", false, out, nullptr);
    // The real System32, as a 32-bit program reaches it.
    ListFiles(files, extra + u"System32", ctx.win_dir + u"\\Sysnative", u"*.*", false, out,
              nullptr);
  } else {
    ListFiles(files, extra + u"SysWOW64", ctx.win_dir + u"\\System32", u"*.*", false, out, nullptr);
  }
  ListFiles(files, extra + u"Fonts", ctx.win_dir + u"\\Fonts", u"*.ttf", false, out, nullptr);
  ListFiles(files, extra + u"Styles", StylesRoot(ctx), u"*", true, out, folders);
  return out;
}

Text ShortcutPath(const Text& desktop, const ShortcutRow& row) {
  return desktop + Text(row.file_name);
}

Text RecordsOf(const ProcedureContext& ctx) {
  return RecordsFolder(ProtectedFolder(ctx.sv.files, ctx.sv.env));
}

// Greened without a mark, by an earlier version (which kept its record where any user can
// write, so that record is never used) or by another tool: the version key leads here.
bool GreenedEarlier(const ProcedureContext& ctx) {
  auto key = ctx.sv.registry.Open(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                                  RegAccess::ReadOnly);
  return key &&
         EqualsNoCase(NormalizeDirPath(key->ReadString(u"RootDir"), false), ctx.program_folder);
}

// The part of the registry that is this version's own: what no other product or version
// shares.
bool InOwnBranch(TextView path) {
  for (TextView own : {TextView(u"\\22.0"), TextView(u"\\28.0")}) {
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

// What ungreening without a trusted record may delete of what greening writes: a value that
// still holds greening's data and names this folder (in its data or its name) or lies in this
// version's own branch.
bool ProvablyOurs(Registry& registry, const RegScriptEntry& a, TextView folder) {
  if (a.kind != RegScriptEntry::Value) return false;
  const bool ours = (a.quoted && ContainsNoCase(a.string, folder)) ||
                    ContainsNoCase(a.name, folder) || InOwnBranch(a.path);
  return ours && HoldsWhatGreeningWrites(registry, a);
}

// True when putting the record back would change the key: its present content differs
// from the recorded one (or, without a record, when it exists at all).
bool WouldLose(const ProcedureContext& ctx, TextView path, const PriorState* record) {
  if (!ctx.sv.registry.Open(RegRoot::CurrentUser, path, RegAccess::ReadOnly)) return false;
  if (record == nullptr) return true;
  for (const RecordedTree& t : record->trees) {
    if (t.root != RegRoot::CurrentUser || !EqualsNoCase(t.path, path)) continue;
    PriorState only;
    only.trees.push_back(t);
    return !CompareState(ctx.sv, only).empty();
  }
  return false;
}

}  // namespace

Targets GreenTargets(const ProcedureContext& ctx) {
  Targets targets;
  const std::vector<RegScriptEntry> adds = Additions(ctx);
  for (const RegScriptEntry& a : adds) {
    if (a.kind == RegScriptEntry::Key) targets.AddKey(a.root, a.path);
    if (a.kind == RegScriptEntry::Value) targets.AddValue(a.root, a.path, a.name);
  }
  for (const Text& text : RemovalTexts(ctx))
    for (const RegScriptEntry& d : ParseRegText(text)) {
      if (!AcceptedDeletion(d, adds)) continue;
      if (d.kind == RegScriptEntry::DeleteKey) targets.AddTree(d.root, d.path);
      if (d.kind == RegScriptEntry::DeleteValue) targets.AddValue(d.root, d.path, d.name);
    }

  std::vector<Text> folders = StylesFolders(ctx);
  for (const CopiedFile& f : CopiedFiles(ctx, &folders))
    targets.AddFile(f.installed);
  for (const Text& folder : folders)
    targets.AddDirectory(folder);
  const Text desktop = ctx.sv.shell.DesktopFolder();
  if (!desktop.empty())
    for (const ShortcutRow& row : Shortcuts())
      targets.AddFile(ShortcutPath(desktop, row));
  return targets;
}

RecordFinding FindRecord(const ProcedureContext& ctx) {
  RecordFinding found;
  found.marked = ReadMark(ctx.sv.registry, ctx.program_folder, found.mark);
  if (!found.marked) {
    found.earlier = GreenedEarlier(ctx);
    return found;
  }
  if (found.mark.record.empty()) return found;
  found.path = RecordsOf(ctx) + u"\\" + found.mark.record;
  Bytes bytes;
  const bool there = ctx.sv.files.FileExists(found.path);
  if (there) bytes = ctx.sv.files.ReadFile(found.path);
  found.trust = JudgeRecord(found.mark, there ? &bytes : nullptr, ctx.program_folder, found.state);
  return found;
}

Text SetRecordAside(const ProcedureContext& ctx, TextView path) {
  FileSystem& files = ctx.sv.files;
  if (!files.FileExists(path)) return Text();
  const Text stem = Text(path) + u".untrusted";
  Text aside = stem;
  for (uint32_t n = 2; files.FileExists(aside); ++n)
    aside = stem + u"-" + ToText(n);
  return files.RenameFile(path, aside) ? aside : Text();
}

bool RecordPriorState(const ProcedureContext& ctx) {
  const RecordFinding found = FindRecord(ctx);
  if (found.Trusted()) return false;
  if (found.Greened()) {
    // Greened already, with no record that can be trusted: the state now is no prior
    // state. The mark says that no record belongs to the folder.
    if (found.trust == RecordTrust::Altered || found.trust == RecordTrust::Foreign)
      SetRecordAside(ctx, found.path);
    if (!found.marked || !found.mark.record.empty()) {
      GreenMark none;
      none.version = kFernlightVersion;
      none.time = MarkTime(ctx.sv.env.Now());
      WriteMark(ctx.sv.registry, ctx.program_folder, none);
    }
    return false;
  }
  const Text folder = RecordsOf(ctx);
  if (!ctx.sv.files.MakeDirectory(folder))
    throw SystemError(3, u"Cannot create the folder \"" + folder + u"\".");
  const LocalTime now = ctx.sv.env.Now();
  GreenMark mark;
  mark.record = NewRecordName(ctx.sv.files, folder, ctx.program_folder, now);
  const Text path = folder + u"\\" + mark.record;
  PriorState state = CaptureState(ctx.sv, ctx.program_folder, GreenTargets(ctx));
  state.registrations_listed = true;
  SaveState(ctx.sv.files, path, state);
  // The digest of the bytes as they lie there, and only then the mark that names them.
  mark.sha256 = Sha256Hex(Sha256(ctx.sv.files.ReadFile(path)));
  mark.version = kFernlightVersion;
  mark.time = MarkTime(now);
  try {
    WriteMark(ctx.sv.registry, ctx.program_folder, mark);
  } catch (...) {
    ctx.sv.files.RemoveFile(path);
    throw;
  }
  return true;
}

std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record) {
  std::vector<Text> written;
  // One file in the form of a backup of the "RAD Studio 11" row, its launcher keys beside
  // the branch, so that the restore takes it back like any backup of that version.
  const BackupRow& row = VersionBackupRow(kVersionBranch);
  std::vector<Text> lines{Text(kRegHeader)};
  bool any = false;
  if (WouldLose(ctx, kUserBranch, record)) {
    lines = ExportRow(ctx.sv.registry, row);
    any = true;
  }
  for (const BackupBranch& b : row.companions)
    if (WouldLose(ctx, b.head + b.key, record)) {
      TraversingReg(ctx.sv.registry, b.root, b.key, lines, b.head);
      any = true;
    }
  if (any) {
    const Text file =
        NewKeptFilePath(ctx.sv.files, ctx.sv.env,
                        u"卸载前备份-" + TimeStampText(ctx.sv.env.Now()) + row.suffix, u".reg");
    SaveKeptUnicodeText(ctx.sv.files, ctx.sv.env, file, JoinLinesCrLf(lines));
    written.push_back(file);
  }
  return written;
}

Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text) {
  const std::vector<RegScriptEntry> adds = Additions(ctx);
  FileSystem& files = ctx.sv.files;
  Text out = FilterRegText(removal_text, [&](const RegScriptEntry& d) {
    // The user's settings of this version go whole, after their backup.
    if (d.kind == RegScriptEntry::DeleteKey) return IsUserKeyOfThisVersion(d.root, d.path);
    const RegScriptEntry* a = GreenedBy(d, adds);
    if (a == nullptr || !HoldsWhatGreeningWrites(ctx.sv.registry, *a)) return false;
    // A font value goes with its file only: a font of that name the user installed keeps
    // its entry.
    if (a->quoted && EndsWith(Text(d.path), u"\\Fonts")) {
      const Text installed = ctx.win_dir + u"\\Fonts\\" + a->string;
      return !files.FileExists(installed) ||
             WithoutRecord(files, installed,
                           ctx.program_folder + u"\\Extra\\Fonts\\" + a->string) ==
                 FileAction::Delete;
    }
    return ProvablyOurs(ctx.sv.registry, *a, ctx.program_folder);
  });
  // In place of the trees the text deletes whole: the values greening writes there that are
  // provably this folder's or this version's. The keys go afterwards, once empty.
  Text lines;
  for (const RegScriptEntry& d : ParseRegText(removal_text)) {
    if (d.kind != RegScriptEntry::DeleteKey || IsUserKeyOfThisVersion(d.root, d.path)) continue;
    for (const RegScriptEntry& a : adds) {
      if (a.root != d.root || !KeyWithin(a.path, d.path) ||
          !ProvablyOurs(ctx.sv.registry, a, ctx.program_folder))
        continue;
      lines += u"\r\n" + RegKeyLine(a.root, a.path) + u"\r\n" + RegDeleteValueLine(a.name);
    }
  }
  if (out.empty()) out = Text(kRegHeader) + u"\r\n";
  return out + lines;
}

bool RecordRegistrations(const ProcedureContext& ctx,
                         const std::vector<RecordedRegistration>& registrations) {
  RecordFinding found = FindRecord(ctx);
  if (!found.Trusted() || !found.state.registrations_listed) return false;
  PriorState& record = found.state;
  bool added = false;
  for (const RecordedRegistration& r : registrations) {
    const bool known =
        std::any_of(record.registrations.begin(), record.registrations.end(),
                    [&](const RecordedRegistration& k) {
                      return EqualsNoCase(k.tool, r.tool) && EqualsNoCase(k.file, r.file);
                    });
    if (known) continue;
    record.registrations.push_back(r);
    added = true;
  }
  if (!added) return true;
  // A new file under a new name, then the mark that names it, then the old file goes: at
  // every moment the mark vouches for a record that is whole.
  const Text folder = RecordsOf(ctx);
  GreenMark mark = found.mark;
  mark.record = NewRecordName(ctx.sv.files, folder, ctx.program_folder, ctx.sv.env.Now());
  const Text path = folder + u"\\" + mark.record;
  SaveState(ctx.sv.files, path, record);
  mark.sha256 = Sha256Hex(Sha256(ctx.sv.files.ReadFile(path)));
  try {
    WriteMark(ctx.sv.registry, ctx.program_folder, mark);
  } catch (...) {
    ctx.sv.files.RemoveFile(path);
    throw;
  }
  ctx.sv.files.RemoveFile(found.path);
  return true;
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

std::vector<Text> RemoveEmptyGreenedKeys(const ProcedureContext& ctx) {
  std::vector<Text> problems;
  const std::vector<RegKeyRef> keys = GreenTargets(ctx).Keys();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    auto key = ctx.sv.registry.Open(it->root, it->path, RegAccess::ReadOnly);
    if (!key || key->HasSubKeys() || !key->ValueNames().empty()) continue;
    key.reset();
    if (!ctx.sv.registry.DeleteTree(it->root, it->path))
      problems.push_back(Text(RegRootName(it->root)) + u"\\" + it->path);
  }
  return problems;
}

std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const RecordFinding& found) {
  std::vector<Text> problems = RestoreState(ctx.sv, found.state);
  if (problems.empty()) problems = CompareState(ctx.sv, found.state);
  if (!problems.empty()) return problems;
  // The mark first: a record without its mark is never used; a mark without its record
  // makes the next ungreening ask.
  if (!RemoveMark(ctx.sv.registry, ctx.program_folder))
    return {u"HKEY_LOCAL_MACHINE\\" + Text(kMarkKey) + u"：" + ctx.program_folder};
  if (!RemoveState(ctx.sv.files, found.path)) return {found.path};
  return {};
}

std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind) {
  FileSystem& files = ctx.sv.files;
  std::vector<Text> folders = StylesFolders(ctx);
  const Text fonts = ctx.win_dir + u"\\Fonts\\";
  const Text styles = StylesRoot(ctx) + u"\\";
  std::vector<Text> problems;
  for (const CopiedFile& f : CopiedFiles(ctx, &folders)) {
    const bool is_font = StartsWith(f.installed, fonts);
    const bool is_style = StartsWith(f.installed, styles);
    const CopyKind of = is_font    ? CopyKind::Fonts
                        : is_style ? CopyKind::Styles
                                   : CopyKind::Libraries;
    if (of != kind) continue;
    if (WithoutRecord(files, f.installed, f.shipped) == FileAction::Delete &&
        !files.RemoveFile(f.installed))
      problems.push_back(f.installed);
  }
  if (kind == CopyKind::Styles)
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
      if (files.DirectoryExists(*it) && files.ListDirectory(*it + u"\\").empty())
        files.RemoveEmptyDirectory(*it);
  return problems;
}

}  // namespace fl
