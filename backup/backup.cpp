#include "backup/backup.h"

#include "backup/exporter.h"
#include "system/reg_text.h"
#include "system/text_files.h"

namespace fl {
namespace {

constexpr char16_t kBds[] = u"Software\\Embarcadero\\BDS\\";
constexpr char16_t kBorlandBds[] = u"Software\\Borland\\BDS\\";
constexpr char16_t kDelphi[] = u"Software\\Borland\\Delphi\\";

BackupRow Version(const char16_t* box, const char16_t* caption, const char16_t* head,
                  const char16_t* key, const char16_t* suffix, const char16_t* label,
                  const char16_t* layout) {
  return BackupRow{box, caption, {{RegRoot::CurrentUser, head, key}}, suffix, label, layout};
}

void AppendTwoDigits(Text& out, unsigned value) {
  out.push_back(char16_t(u'0' + value / 10 % 10));
  out.push_back(char16_t(u'0' + value % 10));
}

}  // namespace

const std::vector<BackupRow>& BackupTable() {
  static const std::vector<BackupRow> table = {
      {u"CheckBoxBackupSystemVar",
       u"备份系统环境变量",
       {{RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\",
         u"Environment"},
        {RegRoot::CurrentUser, u"Environment\\", u""}},
       u"-系统环境变量",
       u"",
       u""},
      Version(u"CheckBoxBackup11", u"备份RAD Studio 11", kBds, u"22.0", u"-RAD Studio 11", u"11",
              u"\\Embarcadero\\BDS\\22.0\\"),
      Version(u"CheckBoxBackupSydney", u"备份RAD Studio 10.4", kBds, u"21.0", u"-RAD Studio 10.4",
              u"10.4", u"\\Embarcadero\\BDS\\21.0\\"),
      Version(u"CheckBoxBackupRio", u"备份RAD Studio 10.3", kBds, u"20.0", u"-RAD Studio 10.3",
              u"10.3", u"\\Embarcadero\\BDS\\20.0\\"),
      Version(u"CheckBoxBackupTokyo", u"备份RAD Studio 10.2", kBds, u"19.0", u"-RAD Studio 10.2",
              u"10.2", u"\\Embarcadero\\BDS\\19.0\\"),
      Version(u"CheckBoxBackupBerlin", u"备份RAD Studio 10.1", kBds, u"18.0", u"-RAD Studio 10.1",
              u"10.1", u"\\Embarcadero\\BDS\\18.0\\"),
      Version(u"CheckBoxBackup10", u"备份RAD Studio 10", kBds, u"17.0", u"-RAD Studio 10", u"10",
              u"\\Embarcadero\\BDS\\17.0\\"),
      Version(u"CheckBoxBackupXE8", u"备份RAD Studio XE8", kBds, u"16.0", u"-RAD Studio XE8",
              u"XE8", u"\\Embarcadero\\BDS\\16.0\\"),
      Version(u"CheckBoxBackupXE7", u"备份RAD Studio XE7", kBds, u"15.0", u"-RAD Studio XE7",
              u"XE7", u"\\Embarcadero\\BDS\\15.0\\"),
      Version(u"CheckBoxBackupXE6", u"备份RAD Studio XE6", kBds, u"14.0", u"-RAD Studio XE6",
              u"XE6", u"\\Embarcadero\\BDS\\14.0\\"),
      Version(u"CheckBoxBackupXE5", u"备份RAD Studio XE5", kBds, u"12.0", u"-RAD Studio XE5",
              u"XE5", u"\\Embarcadero\\BDS\\12.0\\"),
      Version(u"CheckBoxBackupXE4", u"备份RAD Studio XE4", kBds, u"11.0", u"-RAD Studio XE4",
              u"XE4", u"\\Embarcadero\\BDS\\11.0\\"),
      Version(u"CheckBoxBackupXE3", u"备份RAD Studio XE3", kBds, u"10.0", u"-RAD Studio XE3",
              u"XE3", u"\\Embarcadero\\BDS\\10.0\\"),
      Version(u"CheckBoxBackupXE2", u"备份RAD Studio XE2", kBds, u"9.0", u"-RAD Studio XE2", u"XE2",
              u"\\Embarcadero\\BDS\\9.0\\"),
      Version(u"CheckBoxBackupXE", u"备份RAD Studio XE", kBds, u"8.0", u"-RAD Studio XE", u"XE",
              u"\\Embarcadero\\BDS\\8.0\\"),
      Version(u"CheckBoxBackup2010", u"备份RAD Studio 2010", kBds, u"7.0", u"-RAD Studio 2010",
              u"2010", u"\\Embarcadero\\BDS\\7.0\\"),
      Version(u"CheckBoxBackup2009", u"备份RAD Studio 2009", kBds, u"6.0", u"-RAD Studio 2009",
              u"2009", u"\\Embarcadero\\BDS\\6.0\\"),
      Version(u"CheckBoxBackup2007", u"备份RAD Studio 2007", kBorlandBds, u"5.0",
              u"-RAD Studio 2007", u"2007", u"\\Borland\\BDS\\5.0\\"),
      Version(u"CheckBoxBackup7", u"备份Borland Delphi 7", kDelphi, u"7.0", u"-Delphi 7", u"", u""),
      Version(u"CheckBoxBackup6", u"备份Borland Delphi 6", kDelphi, u"6.0", u"-Delphi 6", u"", u""),
      Version(u"CheckBoxBackup5", u"备份Borland Delphi 5", kDelphi, u"5.0", u"-Delphi 5", u"", u""),
  };
  return table;
}

Text FormatTimeStamp(const LocalTime& t) {
  Text out;
  AppendTwoDigits(out, t.year / 100);
  AppendTwoDigits(out, t.year);
  for (unsigned part : {t.month, t.day, t.hour, t.minute, t.second})
    AppendTwoDigits(out, part);
  return out;
}

void SplitFileName(TextView path, Text& stem, Text& extension) {
  const size_t name_start = path.find_last_of(u"\\/:");
  const size_t dot = path.find_last_of(u'.');
  if (dot == TextView::npos || (name_start != TextView::npos && dot < name_start)) {
    stem = Text(path);
    extension.clear();
    return;
  }
  stem = Text(path.substr(0, dot));
  extension = Text(path.substr(dot));
}

Text LayoutCopyBatch(TextView appdata_folder, TextView root) {
  Text batch;
  if (!appdata_folder.empty()) batch.push_back(appdata_folder.front());
  batch += u":\r";
  batch += u"cd \"" + Text(appdata_folder) + u"\"\r";
  batch += u"copy /y *.dst \"" + Text(root) + u"bin\\\"";
  return batch;
}

std::vector<Text> ExportRow(Registry& registry, const BackupRow& row, ExportGaps* gaps,
                            bool with_caches) {
  std::vector<Text> lines{Text(kRegHeader)};
  for (const BackupBranch& branch : row.branches)
    TraversingReg(registry, branch.root, branch.key, lines, branch.head, gaps, with_caches);
  return lines;
}

void BackupSettings(const ProgramContext& ctx, const std::function<bool(size_t)>& ticked,
                    const std::function<Text(TextView)>& delphi_path, TextView initial_dir) {
  const std::vector<BackupRow>& table = BackupTable();
  bool any = false;
  for (size_t i = 0; i < table.size() && !any; ++i)
    any = ticked(i);
  if (!any) {
    ctx.sv.ui.ShowMessage(u"至少选择一项备份选项！", MessageIcon::Information);
    return;
  }

  FileDialogRequest request;
  request.filter = kRegFileFilter;
  request.initial_dir = Text(initial_dir);
  request.file_name = FormatTimeStamp(ctx.sv.env.Now()) + u".reg";
  request.overwrite_prompt = true;
  Text chosen;
  if (!ctx.sv.ui.SaveFileDialog(request, chosen)) return;
  Text stem, extension;
  SplitFileName(chosen, stem, extension);
  ExportGaps gaps;

  for (size_t i = 0; i < table.size(); ++i) {
    if (!ticked(i)) continue;
    const BackupRow& row = table[i];
    Text file = stem;
    file.append(row.suffix).append(extension);
    SaveUnicodeText(ctx.sv.files, file, JoinLinesCrLf(ExportRow(ctx.sv.registry, row, &gaps)));
    if (*row.label == u'\0') continue;
    const Text root = delphi_path(row.label);
    if (root.empty()) continue;
    RunBatchText(ctx, LayoutCopyBatch(ctx.sv.env.Expand(u"%APPDATA%") + row.layout_folder, root));
  }

  ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.reg");
  ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.bat");
  if (gaps.count == 0) {
    ctx.sv.ui.ShowMessage(u"备份成功", MessageIcon::Information);
    return;
  }
  ctx.sv.ui.ShowMessage(u"备份未能完整完成：有" + ToText(uint32_t(gaps.count)) +
                            u"项的名称含换行符或空字符，注册表文件无法记录，已略去。第一项：" +
                            gaps.first,
                        MessageIcon::Error);
}

void SelectAllBackup(bool all, const std::function<bool(size_t)>& enabled,
                     const std::function<void(size_t, bool)>& set_checked) {
  for (size_t i = 0; i < BackupTable().size(); ++i)
    set_checked(i, all && enabled(i));
}

}  // namespace fl
