#include "backup/backup.h"

#include "system/copier.h"
#include "system/reg_text.h"
#include "system/text_files.h"

namespace fl {
namespace {

// Whether the lines of a backup file name at least one key.
bool HoldsKey(const std::vector<Text>& lines) {
  for (const Text& line : lines)
    if (StartsWith(line, u"[")) return true;
  return false;
}

// Whether the copy at to holds what from holds.
bool SameBytes(FileSystem& files, TextView from, TextView to) {
  try {
    return files.FileExists(to) && files.ReadFile(to) == files.ReadFile(from);
  } catch (const SystemError&) {
    return false;  // a copy that cannot be read back is no copy
  }
}

// The *.dst files of the user's layout folder into the installation's bin, read from the
// application-data folder as the system names it and written below root, both walked past
// no link. A folder without layout files has nothing to copy; every file it has must
// arrive, and what did not, or the link that stopped it, is one line of not_copied.
void CopyLayouts(FileSystem& files, TextView app_data, TextView layout_folder, TextView root,
                 std::vector<Text>& not_copied) {
  CopySource source;
  source.from_root = WithoutTrailingBackslashes(app_data);
  source.from = WithoutTrailingBackslashes(source.from_root + Text(layout_folder));
  source.root = WithoutTrailingBackslashes(root);
  source.below = u"bin";
  source.mask = u"*.dst";
  CopyList list;
  try {
    list = ListCopy(files, source);
  } catch (const Error& e) {
    not_copied.push_back(e.Message());
    return;
  }
  const std::vector<Text> problems = DoCopy(files, list);
  not_copied.insert(not_copied.end(), problems.begin(), problems.end());
  for (const PlannedCopy& f : list.files) {
    bool named = false;
    for (const Text& p : problems)
      named = named || ContainsNoCase(p, f.to);
    if (named) continue;
    bool same = false;
    try {
      const auto from = HoldFolderOf(files, source.from_root, f.from);
      const auto to = HoldFolderOf(files, source.root, f.to);
      same = SameBytes(files, f.from, f.to);
    } catch (const Error&) {
      same = false;  // a copy that cannot be read back through no link is no copy
    }
    if (!same) not_copied.push_back(f.to);
  }
}

}  // namespace

void SplitFileName(TextView path, Text& stem, Text& extension) {
  // In "C:\a.b\file" the last dot (4) lies before the last separator (6), so it belongs to the
  // folder and the extension is empty. "D:\x\set.reg" gives "D:\x\set" and ".reg", dot included.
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

Outcome BackupSettings(const ProgramContext& ctx, const std::function<bool(size_t)>& ticked,
                       const std::function<Text(TextView)>& delphi_path, TextView initial_dir) {
  const std::vector<BackupRow>& table = BackupTable();
  bool any = false;
  for (size_t i = 0; i < table.size() && !any; ++i)
    any = ticked(i);
  if (!any) {
    Outcome nothing = RefusedOutcome(RunRefusal::Precondition);
    nothing.message = u"至少选择一项备份选项！";
    return nothing;
  }

  FileDialogRequest request;
  request.filter = kRegFileFilter;
  request.initial_dir = Text(initial_dir);
  request.file_name = TimeStampText(ctx.sv.env.Now()) + u".reg";
  request.overwrite_prompt = true;
  Text chosen;
  if (!ctx.sv.ui.SaveFileDialog(request, chosen)) return RefusedOutcome(RunRefusal::Cancelled);
  // The folder picked may be one that any user can write: the files go there only while the
  // folders down to it are held, and a link on the way is refused, not passed through.
  const auto held = HoldNamedFileFolder(ctx.sv.files, chosen);
  Text stem, extension;
  SplitFileName(chosen, stem, extension);
  BackupFindings found;

  for (size_t i = 0; i < table.size(); ++i) {
    if (!ticked(i)) continue;
    const BackupRow& row = table[i];
    Text file = stem;
    file.append(row.suffix).append(extension);
    const std::vector<Text> lines = ExportRow(ctx.sv.registry, row, &found.gaps);
    SaveUnicodeText(ctx.sv.files, file, JoinLinesCrLf(lines));
    found.written.push_back(file);
    if (!HoldsKey(lines)) found.without_keys.push_back(file);
    if (*row.label == u'\0') continue;
    const Text root = delphi_path(row.label);
    if (root.empty()) continue;
    CopyLayouts(ctx.sv.files, ctx.sv.env.AppDataFolder(), row.layout_folder, root,
                found.not_copied);
  }

  std::vector<Text> failures;
  if (found.gaps.count > 0) failures.push_back(u"名称无法记录的项：" + found.gaps.first);
  for (const Text& key : found.gaps.unreadable)
    failures.push_back(u"无法读取：" + key);
  for (const Text& file : found.without_keys)
    failures.push_back(u"没有任何项：" + file);
  for (const Text& file : found.not_copied)
    failures.push_back(u"布局文件没有复制成功：" + file);
  Outcome done = CompletedOutcome(std::move(failures));
  done.files_written = found.written;
  done.message = BackupMessage(found);
  done.message_icon = found.Whole() ? MessageIcon::Information : MessageIcon::Error;
  return done;
}

Text BackupMessage(const BackupFindings& found) {
  const ExportGaps& gaps = found.gaps;
  Text text;
  if (found.Whole()) {
    text = u"备份成功";
  } else {
    text = u"备份未能完整完成";
    Text sep = u"：";
    if (gaps.count > 0) {
      text += sep + u"有" + ToText(uint32_t(gaps.count)) +
              u"项的名称含换行符或空字符，注册表文件无法记录，已略去。第一项：" + gaps.first;
      sep = u"\n";
    }
    const auto list = [&](TextView head, const std::vector<Text>& items) {
      if (items.empty()) return;
      text += sep + Text(head);
      for (const Text& item : items)
        text += u"\n" + item;
      sep = u"\n";
    };
    list(u"以下项无法读取，没有备份：", gaps.unreadable);
    list(u"注册表中没有这些设置，以下文件中只有标题行，没有任何项：", found.without_keys);
    list(u"以下布局文件没有复制成功：", found.not_copied);
  }
  text += u"\n已写入：";
  for (const Text& f : found.written)
    text += u"\n" + f;
  return text;
}

void SelectAllBackup(bool all, const std::function<bool(size_t)>& enabled,
                     const std::function<void(size_t, bool)>& set_checked) {
  for (size_t i = 0; i < BackupTable().size(); ++i)
    set_checked(i, all && enabled(i));
}

}  // namespace fl
