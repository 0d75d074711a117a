#include "backup/restore.h"

#include <algorithm>

#include "backup/branch_image.h"
#include "backup/machine_changes.h"
#include "backup/restore_journal.h"
#include "system/kept_files.h"
#include "system/reg_script.h"
#include "system/reg_writer.h"
#include "system/running_programs.h"
#include "system/text_files.h"
#include "system/utf16.h"
#include "system/versions.h"

namespace fl {
namespace {

constexpr char16_t kDone[] = u"恢复完毕！";
// The step a restore that failed part way names.
constexpr TextView kRestoreStep = u"恢复";
// The key line messages give as an example: the first of a RAD Studio 11 backup.
// A key line of a backup of the version greening writes keys for, as messages show one.
Text ExampleKeyLine() {
  return u"[HKEY_CURRENT_USER\\Software\\" + Text(GreenedVersion().branch) + u"]";
}

Text LineNumber(size_t n) { return ToText(uint32_t(n)); }

// The registry editor is handed a copy of what was checked, written by the program itself
// as UTF-16 with its mark: the file the user picked could be changed between the check and
// the import, and the editor could tell its encoding otherwise.
RunResult ImportCheckedText(const ProgramContext& ctx, TextView script) {
  const Text copy = TempFilePath(ctx, u"temp.reg");
  Bytes bytes{0xFF, 0xFE};
  AppendUtf16(bytes, script);
  ctx.sv.files.WriteFile(copy, bytes);
  const RunResult result = ImportRegFile(ctx, copy);
  ctx.sv.files.RemoveFile(copy);
  return result;
}

// The restore's end, with the message that says how it went.
Outcome Said(Outcome outcome, Text message, MessageIcon icon) {
  outcome.message = std::move(message);
  outcome.message_icon = icon;
  return outcome;
}

// Refused before anything changed; the message says why.
Outcome Refused(Text message) {
  return Said(RefusedOutcome(RunRefusal::Precondition), std::move(message), MessageIcon::Error);
}

// Refuses a restore that would delete before anything is deleted.
Outcome Cancelled(const BackupRow& row, TextView why, RestoreMode mode) {
  return Refused(u"现有的" + RowName(row) + u"设置无法完整备份（" + Text(why) + u"），为免丢失，" +
                 (mode == RestoreMode::Fresh ? u"全新恢复" : u"覆盖恢复") +
                 u"已取消，未做任何更改。");
}

// The prior branch, exported whole (caches too) and read back from the file, must be what
// the registry holds: only then may the branch be deleted. Empty when it is not, and
// refused then says why.
Text WriteSafetyCopy(const ProgramContext& ctx, const BackupRow& row, const BranchImage& before,
                     TextView key_name, RestoreMode mode, Outcome& refused) {
  if (const Text uncertain = FirstUncertainValue(before); !uncertain.empty()) {
    refused = Cancelled(row, uncertain + u" 的数据，注册表编辑器未必能原样导入", mode);
    return Text();
  }
  ExportGaps gaps;
  const std::vector<Text> lines = ExportRow(ctx.sv.registry, row, &gaps, true);
  if (gaps.count > 0) {
    refused = Cancelled(
        row,
        u"有" + ToText(uint32_t(gaps.count)) + u"项的名称含换行符或空字符，第一项：" + gaps.first,
        mode);
    return Text();
  }
  if (!gaps.unreadable.empty()) {
    refused = Cancelled(row, u"无法读取 " + gaps.unreadable.front(), mode);
    return Text();
  }
  Text safety = SafetyFilePath(ctx, row);
  SaveKeptUnicodeText(ctx.sv.files, ctx.sv.env, safety, JoinLinesCrLf(lines));
  BranchImage copy;
  Text problem;
  if (ScriptBranchImage(LoadUnicodeText(ctx.sv.files, safety), key_name, copy, problem))
    problem = FirstDifference(before, copy);
  if (problem.empty()) return safety;
  ctx.sv.files.RemoveFile(safety);
  refused = Cancelled(row, problem, mode);
  return Text();
}

// Empty when the branch now holds exactly what expected holds.
Text CompareBranch(const ProgramContext& ctx, TextView branch, const BranchImage& expected) {
  BranchImage now;
  Text problem;
  if (!ReadBranchImage(ctx.sv.registry, RegRoot::CurrentUser, branch, now, problem)) return problem;
  return FirstDifference(expected, now);
}

// A restore that may remove what is there (fresh: the whole branch first; overwrite: the
// file's deletion lines): the branch is copied and the copy checked first, the result must
// be the branch the file describes key for key and value for value, and on any difference
// the copy is put back and named.
Outcome VerifiedRestore(const ProgramContext& ctx, TextView file, TextView script,
                        const BackupRow& row, RestoreMode mode) {
  const Text branch = VersionBranchPath(row);
  const Text key_name = u"HKEY_CURRENT_USER\\" + branch;
  BranchImage before;
  Text problem;
  if (!ReadBranchImage(ctx.sv.registry, RegRoot::CurrentUser, branch, before, problem))
    return Cancelled(row, problem, mode);
  Text safety, journal;
  if (!before.keys.empty()) {
    Outcome refused;
    safety = WriteSafetyCopy(ctx, row, before, key_name, mode, refused);
    if (safety.empty()) return refused;
    // Before anything is removed: a run cut off from here on is found at the next start.
    try {
      journal = WriteRestoreJournal(
          ctx.sv.files, ctx.sv.env,
          RestoreJournal{{}, RowName(row), branch, Text(file), safety, ctx.sv.env.UserSid()},
          row.suffix);
    } catch (const Error& e) {
      ctx.sv.files.RemoveFile(safety);
      return Cancelled(row, u"恢复记录无法写入：" + e.Message(), mode);
    }
  }

  const bool fresh = mode == RestoreMode::Fresh;
  BranchImage wanted = fresh ? BranchImage{} : before;
  ApplyScript(script, key_name, wanted, problem);  // the script was read whole before
  Text difference;
  if (fresh && !ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, branch)) {
    difference = u"原有设置未能删除";
  } else if (!ImportCheckedText(ctx, script).started) {
    difference = u"注册表编辑器未能启动";
  } else {
    difference = CompareBranch(ctx, branch, wanted);
  }
  if (difference.empty()) {
    if (!safety.empty()) ctx.sv.files.RemoveFile(safety);
    if (!journal.empty()) ctx.sv.files.RemoveFile(journal);
    return Said(CompletedOutcome(), kDone, MessageIcon::Information);
  }

  ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, branch);
  if (safety.empty()) {
    const bool gone = CompareBranch(ctx, branch, before).empty();
    const Text failed = u"恢复失败，导入的设置与文件不符（" + difference + u"）。" +
                        (gone ? u"已删除不完整的导入。" : u"不完整的导入未能删除。");
    return Said(FatalOutcome(kRestoreStep, failed), failed, MessageIcon::Error);
  }
  const bool back =
      ImportRegFile(ctx, safety).started && CompareBranch(ctx, branch, before).empty();
  // Put back as it was: nothing left to offer at the next start.
  if (back) ctx.sv.files.RemoveFile(journal);
  const Text failed =
      back ? u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + safety
           : u"恢复失败，原有设置未能还原。恢复前的备份文件：" + safety + u"，请手动导入。";
  return Said(FatalOutcome(kRestoreStep, failed), failed, MessageIcon::Error);
}

// After an overwrite import, every key and value the file sets in the row's branches must
// be there with the file's data, the row's companions' too. Empty when they are.
Text CheckOverwrite(const ProgramContext& ctx, TextView script, const BackupRow& row) {
  std::vector<BackupBranch> branches = row.branches;
  branches.insert(branches.end(), row.companions.begin(), row.companions.end());
  for (const BackupBranch& b : branches) {
    const Text path = WithoutTrailingBackslashes(Text(b.head) + b.key);
    BranchImage wanted, now;
    Text problem;
    if (!ScriptBranchImage(script, Text(RegRootName(b.root)) + u"\\" + path, wanted, problem))
      return problem;
    if (!ReadBranchImage(ctx.sv.registry, b.root, path, now, problem)) return problem;
    if (Text missing = FirstMissing(wanted, now); !missing.empty()) return missing;
  }
  return Text();
}

// kept: the machine-wide changes of the file left out, in words; empty when none was.
Outcome OverwriteRestore(const ProgramContext& ctx, TextView script, const RestoreCheck& check,
                         TextView kept = {}) {
  if (!ImportCheckedText(ctx, script).started) {
    const Text failed = u"恢复失败：注册表编辑器未能启动，未导入任何设置。";
    return Said(FatalOutcome(kRestoreStep, failed), failed, MessageIcon::Error);
  }
  const Text gap = CheckOverwrite(ctx, script, BackupTable()[check.row]);
  if (gap.empty() && !kept.empty()) {
    const Text left_out =
        u"已恢复当前用户的环境变量。本机的系统环境变量没有更改，文件中的以下更改"
        u"没有导入：\n" +
        Text(kept);
    return Said(CompletedOutcome({left_out}), left_out, MessageIcon::Information);
  }
  if (gap.empty()) {
    return Said(CompletedOutcome(), kDone, MessageIcon::Information);
  }
  const Text unfinished = u"恢复未能完成，导入后的设置与文件不符（" + gap + u"）。";
  return Said(CompletedOutcome({unfinished}), unfinished, MessageIcon::Error);
}

Outcome Refuse(TextView file, const RegScriptRefusal& refusal) {
  return Refused(u"不能恢复，未做任何更改。\r\n文件：" + Text(file) + u"\r\n第" +
                 LineNumber(refusal.line) + u"行：" + refusal.found + u"\r\n应为：" +
                 refusal.expected);
}

// A REGEDIT4 script as the same script in the current format: the header, and string data
// in hex form, which is in the ANSI code page there, as UTF-16. Other lines stay.
Text AsCurrentFormat(TextView text, const RegScript& script, Environment& env) {
  std::vector<Text> lines = SplitLines(text);
  for (auto e = script.entries.rbegin(); e != script.entries.rend(); ++e) {
    if (e->kind != RegScriptEntry::Value || e->quoted ||
        (e->type != kRegSz && e->type != kRegExpandSz && e->type != kRegMultiSz))
      continue;
    const Bytes data = Utf16Bytes(env.FromAnsi(
        std::string_view(reinterpret_cast<const char*>(e->data.data()), e->data.size())));
    std::vector<Text> value;
    AppendValueLine(value, e->name, e->type, data);
    lines.erase(lines.begin() + ptrdiff_t(e->line - 1), lines.begin() + ptrdiff_t(e->last_line));
    lines.insert(lines.begin() + ptrdiff_t(e->line - 1), value.begin(), value.end());
  }
  lines[script.header_line - 1] = Text(kRegHeader);
  return JoinLinesCrLf(lines);
}

// The key names of a row's branches, as key lines write them.
std::vector<Text> RowKeys(const BackupRow& row) {
  std::vector<Text> keys;
  for (const auto* list : {&row.branches, &row.companions})
    for (const BackupBranch& b : *list)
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
  if (script.format == RegScriptFormat::None)
    return {script.Refused() ? RestoreFileKind::NotRegistryFile : RestoreFileKind::NoUserKey, 0, 0};
  const std::vector<BackupRow>& table = BackupTable();
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind != RegScriptEntry::Key || !e.known_root || e.root != RegRoot::CurrentUser) continue;
    Text relative;
    for (size_t i = 0; i < table.size(); ++i) {
      const BackupRow& row = table[i];
      if (row.branches.size() != 1 || row.branches[0].root != RegRoot::CurrentUser) continue;
      if (IsKeyOrBelow(e.path, VersionBranchPath(row), relative))
        return {RestoreFileKind::VersionBranch, i, e.line};
    }
    return {RestoreFileKind::NotDelphiBackup, 0, e.line};
  }
  return {RestoreFileKind::NoUserKey, 0, 0};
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

RestoreCheck CheckRestoreFile(TextView text) {
  RestoreCheck check;
  const RegScript script = ReadRegScript(text);
  check.format = script.format;
  const std::vector<Text> lines = SplitLines(text);
  auto refuse = [&](const RegScriptEntry& e, TextView expected) {
    check.refusal = {e.line, Trim(lines[e.line - 1]), Text(expected)};
    return check;
  };
  const RestoreTarget target = ExamineRestoreFile(text);
  const std::vector<BackupRow>& table = BackupTable();
  if (target.kind == RestoreFileKind::VersionBranch) {
    check.scope_found = true;
    check.row = target.row;
  }
  for (const RegScriptEntry& e : script.entries) {
    // A name the registry holds but a line cannot carry whole.
    const TextView name = IsKeyEntry(e) ? TextView(e.path) : TextView(e.name);
    for (char16_t c : name)
      if (c < 0x20)
        return refuse(e, IsKeyEntry(e) ? u"名称中没有控制字符（换行符、制表符等）的项"
                                       : u"名称中没有控制字符（换行符、制表符等）的值");
    if ((e.kind == RegScriptEntry::DeleteKey || e.kind == RegScriptEntry::DeleteValue) &&
        check.deletion_line == 0)
      check.deletion_line = e.line;
    if (!IsKeyEntry(e)) continue;
    if (!check.has_keys && !check.scope_found) {
      for (size_t r = 0; r < table.size() && !check.scope_found; ++r) {
        check.scope_found = InRow(e.key, table[r]);
        check.row = r;
      }
    }
    check.has_keys = true;
    if (!check.scope_found) return refuse(e, u"某一项备份的设置之内的项，如 " + ExampleKeyLine());
    const BackupRow& row = table[check.row];
    if (!InRow(e.key, row)) {
      Text keys;
      for (const Text& k : RowKeys(row))
        keys += (keys.empty() ? u"[" : u"、[") + k + u"]";
      return refuse(e, RowName(row) + u"的设置之内的项：" + keys + u" 或其下的项");
    }
    Text relative;
    if (e.kind == RegScriptEntry::Key && row.branches.size() == 1 &&
        IsKeyOrBelow(e.key, RowKeys(row)[0], relative) && relative.empty())
      check.holds_root = true;
  }
  if (script.Refused()) {
    check.refusal = script.refusal;
  } else if (!check.has_keys) {
    check.refusal = {std::max<size_t>(1, lines.size()),
                     lines.empty() ? Text(u"（空文件）") : Text(u"（文件到此结束）"),
                     u"至少一个项行，如 " + ExampleKeyLine()};
  }
  return check;
}

Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row) {
  return NewKeptFilePath(ctx.sv.files, ctx.sv.env,
                         u"恢复前备份-" + TimeStampText(ctx.sv.env.Now()) + row.suffix, u".reg");
}

namespace {

// An overwrite restore of a row with machine-wide keys (the environment's): what it would
// add, change or delete there is shown whole and imported only after a Yes; otherwise only
// the per-user part is imported and the message names what was left out.
Outcome MachineConfirmedRestore(const ProgramContext& ctx, TextView file, TextView script,
                                const RestoreCheck& check) {
  const BackupRow& row = BackupTable()[check.row];
  Text kept;
  Text to_import(script);
  for (const BackupBranch& b : row.branches) {
    if (b.root != RegRoot::LocalMachine) continue;
    const Text path = WithoutTrailingBackslashes(Text(b.head) + b.key);
    BranchImage now;
    Text problem;
    if (!ReadBranchImage(ctx.sv.registry, RegRoot::LocalMachine, path, now, problem)) {
      return Refused(u"不能恢复，未做任何更改：本机的系统环境变量无法读取（" + problem +
                     u"），无法说明文件将更改什么。");
    }
    BranchImage after = now;
    ApplyScript(script, u"HKEY_LOCAL_MACHINE\\" + path, after, problem);  // read whole before
    const std::vector<Text> lines = MachineChangeLines(MachineChanges(now, after));
    if (lines.empty()) continue;
    Text listed;
    for (const Text& line : lines) {
      listed += line;
      listed += u'\n';
    }
    Text question = u"文件 " + Text(file) +
                    u" 将更改本机所有用户的系统环境变量（HKEY_LOCAL_MACHINE\\" + path + u"），共" +
                    ToText(uint32_t(lines.size())) + u"项：\n";
    question += listed;
    question +=
        u"系统环境变量会影响以管理员和系统身份运行的程序。只有确知文件来源可信时才应导入。\n"
        u"要导入这些更改吗？（选“否”只恢复当前用户的环境变量）";
    if (!ctx.sv.ui.Ask(question, Question::YesNo)) {
      to_import = WithoutRoot(to_import, RegRoot::LocalMachine);
      kept += listed;
    }
  }
  if (!kept.empty() && kept.back() == u'\n') kept.pop_back();
  return OverwriteRestore(ctx, to_import, check, kept);
}

Outcome RestoreChosenFile(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir) {
  // An IDE that runs writes its settings back when it closes, over what was restored.
  if (!IdeEnded(ctx.sv, u"恢复")) return RefusedOutcome(RunRefusal::Precondition);
  FileDialogRequest request;
  request.filter = kRegFileFilter;
  request.initial_dir = Text(initial_dir);
  Text file;
  if (!ctx.sv.ui.OpenFileDialog(request, file)) return RefusedOutcome(RunRefusal::Cancelled);

  const Bytes bytes = ctx.sv.files.ReadFile(file);
  TextEncoding encoding = TextEncoding::Utf8;
  Text text = DecodeTextFile(bytes, ctx.sv.env, encoding);
  // The older format holds ANSI text, as the registry editor reads it without a mark.
  if (encoding == TextEncoding::Utf8 && ReadRegScript(text).format == RegScriptFormat::Regedit4)
    text = ctx.sv.env.FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const RestoreCheck check = CheckRestoreFile(text);
  if (check.refusal.line != 0) {
    return Refuse(file, check.refusal);
  }
  const Text script = check.format == RegScriptFormat::Regedit4
                          ? AsCurrentFormat(text, ReadRegScript(text), ctx.sv.env)
                          : JoinLinesCrLf(SplitLines(text));
  const BackupRow& row = BackupTable()[check.row];
  const bool version_row = row.branches.size() == 1 && row.branches[0].root == RegRoot::CurrentUser;
  if (mode == RestoreMode::Overwrite) {
    if (check.deletion_line == 0) return MachineConfirmedRestore(ctx, file, script, check);
    if (version_row) return VerifiedRestore(ctx, file, script, row, RestoreMode::Overwrite);
    const std::vector<Text> lines = SplitLines(text);
    return Refuse(file,
                  {check.deletion_line, Trim(lines[check.deletion_line - 1]),
                   u"不删除任何项或值的行：覆盖恢复只在某一版本的设置中删除，删除前先做备份"});
  }
  const RestoreTarget target = ExamineRestoreFile(text);
  if (target.kind != RestoreFileKind::VersionBranch) {  // the environment, for one
    const size_t line = target.line != 0 ? target.line : 1;
    return Refuse(file, {line, Trim(SplitLines(text)[line - 1]),
                         u"某个 Delphi 或 RAD Studio 版本的设置，如 " + ExampleKeyLine() +
                             u"；全新恢复只恢复这样的备份"});
  }
  if (!check.holds_root) {
    return Refused(u"文件 " + file + u" 中没有" + RowName(row) + u"设置的根项[HKEY_CURRENT_USER\\" +
                   VersionBranchPath(row) +
                   u"]，只有其下的部分项。全新恢复会删除文件之外的全部设置，因此不能"
                   u"全新恢复；只想导入这些项时，请选择“覆盖恢复”。未做任何更改。");
  }
  // What the user chose to do, confirmed: a command line that gives it answers it.
  if (!ctx.sv.ui.Ask(u"全新恢复将先删除现有的全部" + RowName(row) + u"设置（HKEY_CURRENT_USER\\" +
                         VersionBranchPath(row) + u"），再导入文件中的设置。\n确定要全新恢复吗？",
                     Question::Confirm))
    return RefusedOutcome(RunRefusal::Precondition);
  return VerifiedRestore(ctx, file, script, row, RestoreMode::Fresh);
}

}  // namespace

Outcome OfferCutOffRestores(const ProgramContext& ctx) {
  const std::vector<RestoreJournal> pending =
      PendingRestores(ctx.sv.files, ctx.sv.env, ctx.sv.env.UserSid());
  if (pending.empty()) return CompletedOutcome();
  RunRefusal refusal = RunRefusal::None;
  const auto lock = TakeRunLock(ctx.sv, ctx.program_folder, refusal);
  if (!lock) return RefusedOutcome(refusal);
  Outcome outcome = CompletedOutcome();
  for (const RestoreJournal& entry : pending) {
    const BackupRow* row = nullptr;
    for (const BackupRow& r : BackupTable())
      if (r.branches.size() == 1 && r.branches[0].root == RegRoot::CurrentUser &&
          EqualsNoCase(VersionBranchPath(r), entry.branch))
        row = &r;
    if (row == nullptr || !ctx.sv.files.FileExists(entry.safety)) {
      const Text unusable =
          u"发现一次被中断的恢复的记录，但其中的设置分支或恢复前的备份文件无法"
          u"使用，已忽略。记录：" +
          entry.path;
      ctx.sv.ui.ShowMessage(unusable, MessageIcon::Error);
      outcome.failures.push_back(unusable);
      continue;
    }
    const Text key = u"HKEY_CURRENT_USER\\" + entry.branch;
    if (!ctx.sv.ui.Ask(u"上次恢复" + entry.version + u"设置（" + key +
                           u"）时被中断：原有设置已"
                           u"删除或已部分更改，文件“" +
                           entry.file +
                           u"”没有完整导入。\n"
                           u"恢复前的备份：" +
                           entry.safety +
                           u"\n要用这份备份还原原有设置吗？（选“否”则保留现在的设置，"
                           u"不再询问；备份文件仍然保留）",
                       Question::YesNo)) {
      ctx.sv.files.RemoveFile(entry.path);
      continue;
    }
    BranchImage wanted;
    Text problem;
    const bool readable =
        ScriptBranchImage(LoadUnicodeText(ctx.sv.files, entry.safety), key, wanted, problem);
    ctx.sv.registry.DeleteTree(RegRoot::CurrentUser, entry.branch);
    const bool back = readable && ImportRegFile(ctx, entry.safety).started &&
                      CompareBranch(ctx, entry.branch, wanted).empty();
    if (back) {
      ctx.sv.files.RemoveFile(entry.path);
      ctx.sv.ui.ShowMessage(
          u"已用恢复前的备份还原" + entry.version + u"的原有设置。备份文件：" + entry.safety,
          MessageIcon::Information);
    } else {
      const Text failed =
          u"原有设置未能还原。恢复前的备份文件：" + entry.safety + u"，请手动导入。";
      ctx.sv.ui.ShowMessage(failed, MessageIcon::Error);
      outcome.fatal_step = Text(kRestoreStep);
      outcome.fatal_detail = failed;
    }
  }
  return outcome;
}

Outcome RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir) {
  RunRefusal refusal = RunRefusal::None;
  const auto lock = TakeRunLock(ctx.sv, ctx.program_folder, refusal);
  if (!lock) return RefusedOutcome(refusal);
  return RestoreChosenFile(ctx, mode, initial_dir);
}

}  // namespace fl
