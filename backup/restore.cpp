#include "backup/restore.h"

#include "backup/branch_image.h"
#include "backup/exporter.h"
#include "system/reg_script.h"
#include "system/running_programs.h"
#include "system/text_files.h"
#include "system/utf16.h"

namespace fl {
namespace {

constexpr char16_t kDone[] = u"恢复完毕！";

Text LineNumber(size_t n) { return ToText(uint32_t(n)); }

// The registry editor is handed a copy of the bytes that were checked, written by the
// program itself: the file the user picked could be changed between the check and the
// import.
RunResult ImportCheckedBytes(const ProgramContext& ctx, const Bytes& bytes) {
  const Text copy = ctx.FPath + u"\\temp.reg";
  ctx.sv.files.WriteFile(copy, bytes);
  const RunResult result = ImportRegFile(ctx, copy);
  ctx.sv.files.RemoveFile(copy);
  return result;
}

// Refuses a fresh restore before anything is deleted.
void Cancelled(const ProgramContext& ctx, const BackupRow& row, TextView why) {
  ctx.sv.ui.ShowMessage(u"现有的" + RowName(row) + u"设置无法完整备份（" + Text(why) +
                            u"），为免丢失，全新恢复已取消，未做任何更改。",
                        MessageIcon::Error);
}

// The prior branch, exported whole (caches too) and read back from the file, must be what
// the registry holds: only then may the branch be deleted. Empty when it is not.
Text WriteSafetyCopy(const ProgramContext& ctx, const BackupRow& row, const BranchImage& before,
                     TextView key_name) {
  if (const Text uncertain = FirstUncertainValue(before); !uncertain.empty()) {
    Cancelled(ctx, row, uncertain + u" 的数据，注册表编辑器未必能原样导入");
    return Text();
  }
  ExportGaps gaps;
  const std::vector<Text> lines = ExportRow(ctx.sv.registry, row, &gaps, true);
  if (gaps.count > 0) {
    Cancelled(
        ctx, row,
        u"有" + ToText(uint32_t(gaps.count)) + u"项的名称含换行符或空字符，第一项：" + gaps.first);
    return Text();
  }
  Text safety = SafetyFilePath(ctx, row);
  SaveUnicodeText(ctx.sv.files, safety, JoinLinesCrLf(lines));
  BranchImage copy;
  Text problem;
  if (ScriptBranchImage(LoadUnicodeText(ctx.sv.files, safety), key_name, copy, problem))
    problem = FirstDifference(before, copy);
  if (problem.empty()) return safety;
  ctx.sv.files.RemoveFile(safety);
  Cancelled(ctx, row, problem);
  return Text();
}

// Empty when the branch now holds exactly what expected holds.
Text CompareBranch(const ProgramContext& ctx, TextView branch, const BranchImage& expected) {
  BranchImage now;
  Text problem;
  if (!ReadBranchImage(ctx.sv.registry, RegRoot::CurrentUser, branch, now, problem)) return problem;
  return FirstDifference(expected, now);
}

Ending FreshRestore(const ProgramContext& ctx, const Bytes& file, TextView text,
                    const BackupRow& row) {
  const Text branch = VersionBranchPath(row);
  const Text key_name = u"HKEY_CURRENT_USER\\" + branch;
  BranchImage before;
  Text problem;
  if (!ReadBranchImage(ctx.sv.registry, RegRoot::CurrentUser, branch, before, problem)) {
    Cancelled(ctx, row, problem);
    return Ending::Refused;
  }
  Text safety;
  if (!before.keys.empty()) {
    safety = WriteSafetyCopy(ctx, row, before, key_name);
    if (safety.empty()) return Ending::Refused;
  }

  // A line that cannot be read for certain is a difference: what regedit made of it is
  // unknown, so the import cannot be shown complete.
  BranchImage wanted;
  const bool readable = ScriptBranchImage(text, key_name, wanted, problem);
  Text difference;
  if (!ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, branch)) {
    difference = u"原有设置未能删除";
  } else if (!ImportCheckedBytes(ctx, file).started) {
    difference = u"注册表编辑器未能启动";
  } else {
    difference = readable ? CompareBranch(ctx, branch, wanted) : problem;
  }
  if (difference.empty()) {
    if (!safety.empty()) ctx.sv.files.RemoveFile(safety);
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return Ending::Done;
  }

  ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, branch);
  if (safety.empty()) {
    const bool gone = CompareBranch(ctx, branch, before).empty();
    ctx.sv.ui.ShowMessage(u"恢复失败，导入的设置与文件不符（" + difference + u"）。" +
                              (gone ? u"已删除不完整的导入。" : u"不完整的导入未能删除。"),
                          MessageIcon::Error);
    return Ending::Fatal;
  }
  const bool back =
      ImportRegFile(ctx, safety).started && CompareBranch(ctx, branch, before).empty();
  ctx.sv.ui.ShowMessage(
      back ? u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + safety
           : u"恢复失败，原有设置未能还原。恢复前的备份文件：" + safety + u"，请手动导入。",
      MessageIcon::Error);
  return Ending::Fatal;
}

// After an overwrite import, every key and value the file sets in the row's branches must
// be there with the file's data. Empty when they are; certain is false when a line of the
// file cannot be read, so what it should have set is unknown.
Text CheckOverwrite(const ProgramContext& ctx, TextView text, const BackupRow& row, bool& certain) {
  certain = true;
  for (const BackupBranch& b : row.branches) {
    Text path = Text(b.head) + b.key;
    while (!path.empty() && path.back() == u'\\')
      path.pop_back();
    BranchImage wanted, now;
    Text problem;
    if (!ScriptBranchImage(text, Text(RegRootName(b.root)) + u"\\" + path, wanted, problem)) {
      certain = false;
      return problem;
    }
    if (!ReadBranchImage(ctx.sv.registry, b.root, path, now, problem)) return problem;
    if (Text missing = FirstMissing(wanted, now); !missing.empty()) return missing;
  }
  return Text();
}

Ending OverwriteRestore(const ProgramContext& ctx, const Bytes& file, TextView text,
                        const RestoreCheck& check) {
  if (!ImportCheckedBytes(ctx, file).started) {
    ctx.sv.ui.ShowMessage(u"恢复失败：注册表编辑器未能启动，未导入任何设置。", MessageIcon::Error);
    return Ending::Fatal;
  }
  bool certain = true;
  const Text gap =
      check.has_keys ? CheckOverwrite(ctx, text, BackupTable()[check.row], certain) : Text();
  if (gap.empty()) {
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return Ending::Done;
  }
  if (!certain) {
    ctx.sv.ui.ShowMessage(u"已导入，但无法确认导入完整（" + gap + u"）。", MessageIcon::Error);
  } else {
    ctx.sv.ui.ShowMessage(u"恢复未能完成，导入后的设置与文件不符（" + gap + u"）。",
                          MessageIcon::Error);
  }
  return Ending::DoneWithFailures;
}

void RefuseLine(const ProgramContext& ctx, const RestoreCheck& check) {
  const Text where = check.scope_found ? u"不在" + RowName(BackupTable()[check.row]) + u"的设置之内"
                                       : Text(u"不属于任何一项备份的设置");
  ctx.sv.ui.ShowMessage(u"文件第" + LineNumber(check.bad_line) + u"行的项" + where +
                            u"，不能恢复，未做任何更改：\r\n" + check.bad_text,
                        MessageIcon::Error);
}

// The key names of a row's branches, as key lines write them.
std::vector<Text> RowKeys(const BackupRow& row) {
  std::vector<Text> keys;
  for (const BackupBranch& b : row.branches)
    keys.push_back(Text(RegRootName(b.root)) + u"\\" + b.head + b.key);
  return keys;
}

bool InRow(TextView key, const BackupRow& row) {
  Text relative;
  for (const Text& k : RowKeys(row))
    if (IsKeyOrBelow(key, k, relative)) return true;
  return false;
}

bool IsKeyEntry(const RegScriptEntry& e) {
  return e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::DeleteKey;
}

}  // namespace

RestoreTarget ExamineRestoreFile(TextView text) {
  const RegScript script = ReadRegScript(text);
  if (script.format != RegScriptFormat::Version5)
    return {script.Refused() || script.format != RegScriptFormat::None
                ? RestoreFileKind::NotRegistryFile
                : RestoreFileKind::NoUserKey,
            0};
  const std::vector<BackupRow>& table = BackupTable();
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind != RegScriptEntry::Key || !e.known_root || e.root != RegRoot::CurrentUser) continue;
    Text relative;
    for (size_t i = 0; i < table.size(); ++i) {
      const BackupRow& row = table[i];
      if (row.branches.size() != 1 || row.branches[0].root != RegRoot::CurrentUser) continue;
      if (IsKeyOrBelow(e.path, VersionBranchPath(row), relative))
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
  Text relative;
  for (const RegScriptEntry& e : ReadRegScript(text).entries)
    if (e.kind == RegScriptEntry::Key && e.known_root && e.root == RegRoot::CurrentUser &&
        IsKeyOrBelow(e.path, branch, relative))
      return true;
  return false;
}

Text RowName(const BackupRow& row) {
  TextView name = row.suffix;
  if (!name.empty() && name.front() == u'-') name.remove_prefix(1);
  return Text(name);
}

RestoreCheck CheckRestoreFile(const Bytes& file) {
  RestoreCheck check;
  // The registry editor reads a file without the mark in another encoding.
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xFE) return check;
  const Text text = DecodeUtf16(file, 2);
  const RegScript script = ReadRegScript(text);
  if (script.format != RegScriptFormat::Version5) return check;
  check.registry_file = true;
  check.refusal = script.refusal;
  const RestoreTarget target = ExamineRestoreFile(text);
  const std::vector<BackupRow>& table = BackupTable();
  if (target.kind == RestoreFileKind::VersionBranch) {
    check.scope_found = true;
    check.row = target.row;
  }
  const std::vector<Text> lines = SplitLines(text);
  for (const RegScriptEntry& e : script.entries) {
    if (!IsKeyEntry(e)) continue;
    if (!check.has_keys && !check.scope_found) {
      for (size_t r = 0; r < table.size() && !check.scope_found; ++r) {
        check.scope_found = InRow(e.key, table[r]);
        check.row = r;
      }
    }
    check.has_keys = true;
    if (!check.scope_found || !InRow(e.key, table[check.row])) {
      check.bad_line = e.line;
      check.bad_text = Trim(lines[e.line - 1]);
      return check;
    }
    Text relative;
    const BackupRow& row = table[check.row];
    if (e.kind == RegScriptEntry::Key && row.branches.size() == 1 &&
        IsKeyOrBelow(e.key, RowKeys(row)[0], relative) && relative.empty())
      check.holds_root = true;
  }
  return check;
}

Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row) {
  const Text stem = ctx.FPath + u"\\恢复前备份-" + TimeStampText(ctx.sv.env.Now()) + row.suffix;
  Text path = stem + u".reg";
  for (uint32_t n = 2; ctx.sv.files.FileExists(path); ++n)
    path = stem + u"-" + ToText(n) + u".reg";
  return path;
}

Ending RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir) {
  // An IDE that runs writes its settings back when it closes, over what was restored.
  if (!IdeEnded(ctx.sv, u"恢复")) return Ending::Refused;
  FileDialogRequest request;
  request.filter = kRegFileFilter;
  request.initial_dir = Text(initial_dir);
  Text file;
  if (!ctx.sv.ui.OpenFileDialog(request, file)) return Ending::Refused;

  const Bytes bytes = ctx.sv.files.ReadFile(file);
  if (bytes.empty()) {  // holds nothing the registry editor could import
    ImportCheckedBytes(ctx, bytes);
    ctx.sv.ui.ShowMessage(kDone, MessageIcon::Information);
    return Ending::Done;
  }
  const RestoreCheck check = CheckRestoreFile(bytes);
  if (!check.registry_file) {
    ctx.sv.ui.ShowMessage(u"不是有效的注册表文件！", MessageIcon::Error);
    return Ending::Refused;
  }
  const Text text = DecodeUtf16(bytes, 2);
  const RestoreTarget target = ExamineRestoreFile(text);
  const bool fresh = mode == RestoreMode::Fresh;
  if (check.bad_line != 0) {
    RefuseLine(ctx, check);
    return Ending::Refused;
  }
  if (check.refusal.line != 0) {
    ctx.sv.ui.ShowMessage(u"文件第" + LineNumber(check.refusal.line) +
                              u"行无法识别，不能恢复，未做任何更改：\r\n" + check.refusal.found +
                              u"\r\n应为：" + check.refusal.expected,
                          MessageIcon::Error);
    return Ending::Refused;
  }
  if (!fresh || !check.has_keys) {
    return OverwriteRestore(ctx, bytes, JoinLinesCrLf(SplitLines(text)), check);
  }
  const BackupRow& row = BackupTable()[check.row];
  if (target.kind != RestoreFileKind::VersionBranch) {  // the environment, for one
    ctx.sv.ui.ShowMessage(u"不是有效的Delphi备份文件，不能恢复！", MessageIcon::Error);
    return Ending::Refused;
  }
  if (!check.holds_root) {
    ctx.sv.ui.ShowMessage(u"文件中没有" + RowName(row) + u"设置的根项[HKEY_CURRENT_USER\\" +
                              VersionBranchPath(row) +
                              u"]，只有其下的部分项。全新恢复会删除文件之外的全部设置，因此不能"
                              u"全新恢复；只想导入这些项时，请选择“覆盖恢复”。未做任何更改。",
                          MessageIcon::Error);
    return Ending::Refused;
  }
  if (!ctx.sv.ui.Ask(u"全新恢复将先删除现有的全部" + RowName(row) + u"设置（HKEY_CURRENT_USER\\" +
                         VersionBranchPath(row) + u"），再导入文件中的设置。\n确定要全新恢复吗？",
                     Question::Confirm))
    return Ending::Refused;
  return FreshRestore(ctx, bytes, JoinLinesCrLf(SplitLines(text)), row);
}

}  // namespace fl
