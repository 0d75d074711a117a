#include "green/machine_state.h"

#include "backup/backup.h"
#include "backup/exporter.h"
#include "green/shortcuts.h"
#include "record/record_file.h"
#include "record/replay.h"
#include "system/file_search.h"
#include "system/reg_text.h"
#include "system/text_files.h"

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
  std::vector<Text> texts = {t.FRegBDSAdd, t.FRegbdsLauncherAdd, t.FRegFireDACAdd, t.FRegFontAdd,
                             t.FRegInterBaseAdd, t.FRegLocalesAdd, t.FRegPlatformSDKsAdd,
                             t.FRegSharedDllsAdd, t.FRegOpenJDKAdd, t.FRegExportIDEFixPack,
                             t.FRegExportCompiler32, t.FRegExportCompiler64,
                             t.FRegExportCompilerAndroid,
                             // The Android step writes this one through the registry itself.
                             Text(kRegHeader) + u"\r\n" + Text(kAndroidPathEntry)};
  // Every association template, ticked or not: a later greening may tick others.
  for (size_t i = 0; i < ctx.store.Count(); ++i) {
    const Text& name = ctx.store.Name(i);
    if (name.empty() || name[0] != u'.') continue;
    texts.push_back(ReplaceAllNoCase(ctx.store.Get(name), kDefaultInstallRegPath, ctx.FRegPath));
  }
  return texts;
}

std::vector<Text> RemovalTexts(const ProcedureContext& ctx) {
  const PreparedRegTexts& t = ctx.texts;
  return {t.FRegBDSDel,       t.FRegbdsLauncherDel,   t.FRegFireDACDel,      t.FRegFontDel,
          t.FRegInterBaseDel, t.FRegLocalesDel,       t.FRegPlatformSDKsDel, t.FRegSharedDllsDel,
          t.FRegOpenJDKDel,   ctx.store.Get(u"File-")};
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

Text StylesRoot(const ProcedureContext& ctx) {
  return ctx.sv.env.Expand(u"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\Styles");
}

// Folders from the public documents folder down to the styles, greening's mkdir makes them.
std::vector<Text> StylesFolders(const ProcedureContext& ctx) {
  const Text documents = ctx.sv.env.Expand(u"%ALLUSERSPROFILE%\\Documents");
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
  const Text extra = ctx.FPath + u"\\Extra\\";
  std::vector<CopiedFile> out;
  if (ctx.FIs64) {
    ListFiles(files, extra + u"SysWOW64", ctx.FWinDir + u"\\SysWOW64", u"*.*", false, out, nullptr);
    // The real System32, as a 32-bit program reaches it.
    ListFiles(files, extra + u"System32", ctx.FWinDir + u"\\Sysnative", u"*.*", false, out,
              nullptr);
  } else {
    ListFiles(files, extra + u"SysWOW64", ctx.FWinDir + u"\\System32", u"*.*", false, out, nullptr);
  }
  ListFiles(files, extra + u"Fonts", ctx.FWinDir + u"\\Fonts", u"*.ttf", false, out, nullptr);
  ListFiles(files, extra + u"Styles", StylesRoot(ctx), u"*", true, out, folders);
  return out;
}

Text ShortcutPath(const Text& desktop, const ShortcutRow& row) {
  return desktop + Text(row.file_name);
}

Text RecordOf(const ProcedureContext& ctx) { return RecordPath(ctx.sv.env, ctx.FPath); }

Text UniqueBackupPath(const ProcedureContext& ctx, TextView stamp, TextView suffix) {
  const Text stem = ctx.FPath + u"\\卸载前备份-" + Text(stamp) + Text(suffix);
  Text path = stem + u".reg";
  for (uint32_t n = 2; ctx.sv.files.FileExists(path); ++n)
    path = stem + u"-" + ToText(n) + u".reg";
  return path;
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

void ExportBranches(const ProcedureContext& ctx, TextView file,
                    const std::vector<TextView>& branches) {
  std::vector<Text> lines{Text(kRegHeader)};
  for (TextView b : branches) {
    const size_t slash = b.find_last_of(u'\\');
    TraversingReg(ctx.sv.registry, RegRoot::CurrentUser, b.substr(slash + 1), lines,
                  Text(b.substr(0, slash + 1)));
  }
  SaveUnicodeText(ctx.sv.files, file, JoinLinesCrLf(lines));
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

Text UnGreenedMarkPath(const ProcedureContext& ctx) {
  return ctx.FPath + u"\\fernlight-ungreened.txt";
}

bool RecordPriorState(const ProcedureContext& ctx) {
  const Text path = RecordOf(ctx);
  PriorState existing;
  bool taken = false;
  if (!LoadState(ctx.sv.files, path, ctx.FPath, existing)) {
    SaveState(ctx.sv.files, path, CaptureState(ctx.sv, ctx.FPath, GreenTargets(ctx)));
    taken = true;
  }
  ctx.sv.files.RemoveFile(UnGreenedMarkPath(ctx));
  return taken;
}

std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record) {
  std::vector<Text> written;
  const Text stamp = TimeStampText(ctx.sv.env.Now());
  if (WouldLose(ctx, kUserBranch, record)) {
    // The 22.0 branch alone, in the form of a backup of the "RAD Studio 11" row, so that
    // the restore takes it like any backup of that version.
    const BackupRow& row = VersionBackupRow(kVersionBranch);
    const Text file = UniqueBackupPath(ctx, stamp, row.suffix);
    SaveUnicodeText(ctx.sv.files, file, JoinLinesCrLf(ExportRow(ctx.sv.registry, row)));
    written.push_back(file);
  }
  std::vector<TextView> launcher;
  for (TextView b : kLauncherBranches)
    if (WouldLose(ctx, b, record)) launcher.push_back(b);
  if (!launcher.empty()) {
    const Text file = UniqueBackupPath(ctx, stamp, u"-RAD Studio 11 elaunch");
    ExportBranches(ctx, file, launcher);
    written.push_back(file);
  }
  return written;
}

Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text) {
  const std::vector<RegScriptEntry> adds = Additions(ctx);
  FileSystem& files = ctx.sv.files;
  return FilterRegText(removal_text, [&](const RegScriptEntry& d) {
    if (!AcceptedDeletion(d, adds)) return false;
    const RegScriptEntry* a = GreenedBy(d, adds);
    // A font value goes with its file only: a font of that name the user installed keeps
    // its entry.
    if (d.kind == RegScriptEntry::DeleteValue && a != nullptr && a->quoted &&
        EndsWith(Text(d.path), u"\\Fonts")) {
      const Text installed = ctx.FWinDir + u"\\Fonts\\" + a->string;
      return !files.FileExists(installed) ||
             WithoutRecord(files, installed, ctx.FPath + u"\\Extra\\Fonts\\" + a->string) ==
                 FileAction::Delete;
    }
    return true;
  });
}

bool LoadPriorState(const ProcedureContext& ctx, PriorState& record) {
  return LoadState(ctx.sv.files, RecordOf(ctx), ctx.FPath, record);
}

bool AlreadyUnGreened(const ProcedureContext& ctx) {
  return ctx.sv.files.FileExists(UnGreenedMarkPath(ctx));
}

std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const PriorState& record) {
  std::vector<Text> problems = RestoreState(ctx.sv, record);
  if (problems.empty()) problems = CompareState(ctx.sv, record);
  if (!problems.empty()) return problems;
  const Text path = RecordOf(ctx);
  if (!RemoveState(ctx.sv.files, path)) return {path};
  const std::string mark =
      "Ungreened: the machine was given back as greening found it.\r\n"
      "Greening again takes a new record.\r\n";
  ctx.sv.files.WriteFile(UnGreenedMarkPath(ctx), Bytes(mark.begin(), mark.end()));
  return {};
}

std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind) {
  FileSystem& files = ctx.sv.files;
  std::vector<Text> folders = StylesFolders(ctx);
  const Text fonts = ctx.FWinDir + u"\\Fonts\\";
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
