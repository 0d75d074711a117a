// The restore procedure: imports a backup file, in fresh mode after deleting the version's
// branch, with a safety export of that branch that is put back when the import fails.
#pragma once

#include "backup/backup.h"

namespace fl {

enum class RestoreFileKind {
  NotRegistryFile,  // the first non-blank line lacks the header text
  NotDelphiBackup,  // the first HKEY_CURRENT_USER line belongs to no version branch
  NoUserKey,        // no HKEY_CURRENT_USER line at all: nothing to delete
  VersionBranch,    // row names the version row of BackupTable() whose branch is replaced
};

struct RestoreTarget {
  RestoreFileKind kind = RestoreFileKind::NoUserKey;
  size_t row = 0;
};

// What a fresh restore makes of the file's text; markers are compared case-sensitively and
// only the first line holding "[HKEY_CURRENT_USER" decides.
RestoreTarget ExamineRestoreFile(TextView text);

// The row's branch below HKEY_CURRENT_USER, e.g. "Software\Embarcadero\BDS\22.0".
Text VersionBranchPath(const BackupRow& row);

// True when a key line of the text names the branch or a key below it (letter case ignored,
// as the registry editor ignores it).
bool HoldsKeysOf(TextView text, TextView branch);

// Where a fresh restore keeps the branch it is about to delete: the program folder,
// "恢复前备份-" + time stamp + the row's suffix + ".reg", numbered "-2", "-3", ... when a
// file of that name is already there, so that an earlier safety file is never replaced.
Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row);

// ComboBoxRestore's entries: import over what is there, or replace each branch the file holds.
enum class RestoreMode { Overwrite, Fresh };

// ButtonRestoreClick; initial_dir is the open dialog's initial folder.
void RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir);

}  // namespace fl
