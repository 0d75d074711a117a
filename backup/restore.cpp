#include "backup/restore.h"

#include "backup/exporter.h"
#include "system/reg_text.h"
#include "system/text_files.h"

namespace fl {
namespace {

constexpr char16_t kUserKeyMarker[] = u"[HKEY_CURRENT_USER";
constexpr char16_t kDone[] = u"恢复完毕！";

bool BranchExists(const ProgramContext& ctx, TextView branch) {
  return ctx.sv.registry.Open(RegRoot::CurrentUser, branch, RegAccess::ReadOnly) != nullptr;
}

void FreshRestore(const ProgramContext& ctx, TextView file, TextView text, const BackupRow& row) {
  const Text branch = VersionBranchPath(row);
  Text safety;
  if (BranchExists(ctx, branch)) {
    // Written before anything is deleted: if this fails, the restore ends with nothing lost.
    safety = SafetyFilePath(ctx, row);
    SaveUnicodeText(ctx.sv.files, safety, JoinLinesCrLf(ExportRow(ctx.sv.registry, row)));
  }
  ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, branch);
  const RunResult import = ImportRegFile(ctx, file);
  if (safety.empty()) {
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return;
  }
  const bool failed = !import.started || (HoldsKeysOf(text, branch) && !BranchExists(ctx, branch));
  if (!failed) {
    ctx.sv.files.RemoveFile(safety);
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return;
  }
  const bool back = ImportRegFile(ctx, safety).started && BranchExists(ctx, branch);
  ctx.sv.ui.ShowMessage(
      back ? u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + safety
           : u"恢复失败，原有设置未能还原。恢复前的备份文件：" + safety + u"，请手动导入。",
      MessageIcon::Error);
}

}  // namespace

RestoreTarget ExamineRestoreFile(TextView text) {
  const std::vector<BackupRow>& table = BackupTable();
  bool seen_content = false;
  for (const Text& line : SplitLines(text)) {
    if (!seen_content) {
      const Text trimmed = Trim(line);
      if (!trimmed.empty()) {
        seen_content = true;
        if (trimmed.find(kRegHeaderStem) == Text::npos)
          return {RestoreFileKind::NotRegistryFile, 0};
      }
    }
    if (line.find(kUserKeyMarker) == Text::npos) continue;
    for (size_t i = 0; i < table.size(); ++i) {
      const BackupRow& row = table[i];
      if (row.branches.size() != 1 || row.branches[0].root != RegRoot::CurrentUser) continue;
      if (line.find(u"[HKEY_CURRENT_USER\\" + VersionBranchPath(row)) != Text::npos)
        return {RestoreFileKind::VersionBranch, i};
    }
    return {RestoreFileKind::NotDelphiBackup, 0};
  }
  return {RestoreFileKind::NoUserKey, 0};
}

Text VersionBranchPath(const BackupRow& row) {
  return Text(row.branches[0].head) + row.branches[0].key;
}

bool HoldsKeysOf(TextView text, TextView branch) {
  const Text key = u"[HKEY_CURRENT_USER\\" + Text(branch);
  for (const Text& line : SplitLines(text)) {
    const Text t = Trim(line);
    if (t.size() > key.size() && EqualsNoCase(TextView(t).substr(0, key.size()), key) &&
        (t[key.size()] == u']' || t[key.size()] == u'\\'))
      return true;
  }
  return false;
}

Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row) {
  const Text stem = ctx.FPath + u"\\恢复前备份-" + FormatTimeStamp(ctx.sv.env.Now()) + row.suffix;
  Text path = stem + u".reg";
  for (uint32_t n = 2; ctx.sv.files.FileExists(path); ++n)
    path = stem + u"-" + ToText(n) + u".reg";
  return path;
}

void RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir) {
  FileDialogRequest request;
  request.filter = kRegFileFilter;
  request.initial_dir = Text(initial_dir);
  Text file;
  if (!ctx.sv.ui.OpenFileDialog(request, file)) return;

  if (mode == RestoreMode::Overwrite) {
    ImportRegFile(ctx, file);
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return;
  }

  const Text text = LoadUnicodeText(ctx.sv.files, file);
  const RestoreTarget target = ExamineRestoreFile(text);
  switch (target.kind) {
    case RestoreFileKind::NotRegistryFile:
      ctx.sv.ui.ShowMessage(u"不是有效的注册表文件！", MessageIcon::Error);
      return;
    case RestoreFileKind::NotDelphiBackup:
      ctx.sv.ui.ShowMessage(u"不是有效的Delphi备份文件，不能恢复！", MessageIcon::Error);
      return;
    case RestoreFileKind::NoUserKey:
      ImportRegFile(ctx, file);
      ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
      return;
    case RestoreFileKind::VersionBranch:
      FreshRestore(ctx, file, text, BackupTable()[target.row]);
      return;
  }
}

}  // namespace fl
