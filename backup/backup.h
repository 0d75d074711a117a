// The backup procedure: the per-user settings of the ticked versions and the environment,
// one registry script file per backup box, and the IDE layout files copied beside them.
#pragma once

#include <functional>
#include <vector>

#include "system/commands.h"
#include "system/export_rows.h"
#include "system/outcome.h"

namespace fl {

inline constexpr char16_t kRegFileFilter[] = u"reg文件|*.reg|所有文件|*.*";

// Stem and extension of a chosen file name; the extension is taken from the file name
// only (from its last dot on), never from a folder.
void SplitFileName(TextView path, Text& stem, Text& extension);

// ButtonBackupClick. ticked(i) tells whether row i of BackupTable() is ticked;
// delphi_path(label) is GetDelphiPath; initial_dir is the save dialog's initial folder.
// Nothing ticked: refused, with the message "至少选择一项备份选项！"; the dialog cancelled:
// refused silently. Otherwise writes the files and runs the layout copies (their batches in
// the run's temporary folder, removed after; each *.dst file of the folder must then be in
// the installation's bin folder with the same bytes), and ends with BackupMessage, each
// thing BackupFindings finds wanting a failure. Write errors propagate, skipping the end.
Outcome BackupSettings(const ProgramContext& ctx, const std::function<bool(size_t)>& ticked,
                       const std::function<Text(TextView)>& delphi_path, TextView initial_dir);

// What a backup wrote and what it could not do.
struct BackupFindings {
  ExportGaps gaps;                 // names left out, keys that could not be read
  std::vector<Text> written;       // every file written, in order
  std::vector<Text> without_keys;  // files that hold no key (the version has no settings here)
  std::vector<Text> not_copied;    // layout files that did not arrive in the installation
  bool Whole() const { return gaps.None() && without_keys.empty() && not_copied.empty(); }
};

// The backup's final message: "备份成功" and each file written, one a line; when anything
// in found is wanting, it says so first, naming each, and is not a success.
Text BackupMessage(const BackupFindings& found);

// CheckBoxAllBackupClick over all 21 rows: row i becomes ticked when all is ticked and
// enabled(i), unticked otherwise. set_checked is called for every row, in table order.
void SelectAllBackup(bool all, const std::function<bool(size_t)>& enabled,
                     const std::function<void(size_t, bool)>& set_checked);

}  // namespace fl
