#include "green/user_settings.h"

#include "green/effects.h"
#include "record/replay.h"
#include "system/export_rows.h"
#include "system/kept_files.h"
#include "system/reg_text.h"
#include "system/reg_writer.h"

namespace fl {
namespace {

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

std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record) {
  std::vector<Text> written;
  // One file in the form of a backup of the version's row, its launcher keys beside the
  // branch, so that the restore takes it back like any backup of that version.
  const VersionInfo& version = ctx.store.Version();
  const BackupRow& row = VersionBackupRow(version.branch);
  std::vector<Text> lines{Text(kRegHeader)};
  bool any = false;
  if (WouldLose(ctx, ProductKey(version), record)) {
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

}  // namespace fl
