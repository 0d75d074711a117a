#include "system/export_rows.h"

#include <stdexcept>

#include "system/versions.h"

namespace fl {
namespace {

// The row of one version: its per-user branch has the path of its machine-wide product key.
BackupRow RowOf(const VersionInfo& v) {
  const TextView branch(v.branch);
  const size_t last = branch.rfind(u'\\');
  const Text head = u"Software\\" + Text(branch.substr(0, last + 1));
  const Text key(branch.substr(last + 1));
  BackupRow row{v.box,
                v.caption,
                {{RegRoot::CurrentUser, head, key}},
                v.suffix,
                v.copies_layout ? v.label : u"",
                v.copies_layout ? u"\\" + Text(branch) + u"\\" : Text()};
  // The launcher of the version greening knows keeps its settings beside the IDE's.
  for (const VersionCompanion& c : LauncherKeys(v))
    row.companions.push_back({RegRoot::CurrentUser, u"Software\\" + c.parent, c.key});
  return row;
}

}  // namespace

const std::vector<BackupRow>& BackupTable() {
  static const std::vector<BackupRow> table = [] {
    std::vector<BackupRow> rows = {
        {u"CheckBoxBackupSystemVar",
         u"备份系统环境变量",
         {{RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\",
           u"Environment"},
          {RegRoot::CurrentUser, u"Environment\\", u""}},
         u"-系统环境变量",
         u"",
         u""},
    };
    for (const VersionInfo& v : kVersions)
      rows.push_back(RowOf(v));
    return rows;
  }();
  return table;
}

const BackupRow& VersionBackupRow(TextView branch) {
  const VersionInfo* v = FindVersionBranch(branch);
  if (v != nullptr)
    for (const BackupRow& row : BackupTable())
      if (TextView(row.box) == v->box) return row;
  throw std::logic_error("no version row for " + ToUtf8(branch));
}

std::vector<Text> ExportRow(Registry& registry, const BackupRow& row, ExportGaps* gaps,
                            bool with_caches) {
  std::vector<Text> lines{Text(kRegHeader)};
  for (const BackupBranch& branch : row.branches)
    TraversingReg(registry, branch.root, branch.key, lines, branch.head, gaps, with_caches);
  return lines;
}

}  // namespace fl
