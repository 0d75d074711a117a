// The rows a backup exports: the environment and one per version of kVersions, each the
// branches of one backup file. Backup, restore and ungreening's safety copy all export
// through them.
#pragma once

#include <vector>

#include "system/reg_writer.h"

namespace fl {

// One branch a backup row exports: head_key and key of TraversingReg.
struct BackupBranch {
  RegRoot root;
  Text head;
  Text key;
};

// One backup box. Version rows have one branch under HKEY_CURRENT_USER; label and
// layout_folder are empty for the rows without a layout copy.
struct BackupRow {
  const char16_t* box;  // the check box's name, e.g. "CheckBoxBackup11"
  const char16_t* caption;
  std::vector<BackupBranch> branches;
  const char16_t* suffix;
  const char16_t* label;  // argument of GetDelphiPath
  Text layout_folder;     // below the user's application-data folder
  // The version's per-user keys outside its branch (RAD Studio 11's launcher keys). The
  // row's backup does not write them; ungreening backs them up in the same file as the
  // branch, and a restore of the row takes them.
  std::vector<BackupBranch> companions = {};
};

// The rows in processing order: the environment first, then one per row of kVersions
// (RAD Studio 11 down to Delphi 5), made from it.
const std::vector<BackupRow>& BackupTable();
// The row of the version whose branch is that one, spelt as kVersions spells it; throws
// std::logic_error when no version has it.
const BackupRow& VersionBackupRow(TextView branch);

// The lines of one backup file: the header and the row's branches; caches too with_caches.
// Names no script can carry are left out and counted in gaps.
std::vector<Text> ExportRow(Registry& registry, const BackupRow& row, ExportGaps* gaps = nullptr,
                            bool with_caches = false);

}  // namespace fl
