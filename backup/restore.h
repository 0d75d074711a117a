// The restore procedure: imports a backup file, in fresh mode after deleting the version's
// branch, with a safety export of that branch that is put back when the import fails.
#pragma once

#include "backup/backup.h"
#include "system/reg_script.h"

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

// What a fresh restore makes of the file's text: the first key line under HKEY_CURRENT_USER
// decides (roots and paths compared without regard to case, as the registry compares them).
RestoreTarget ExamineRestoreFile(TextView text);

// What both modes make of the whole file before anything changes. Every key line, added or
// deleted, must lie in the keys of one backup row: the version the file is a backup of (the
// row ExamineRestoreFile finds, else the row holding the first key line), or the
// environment row's two keys.
struct RestoreCheck {
  bool registry_file = false;  // UTF-16 with its mark, the header first, no NUL in it
  bool has_keys = false;       // at least one key line
  bool scope_found = false;    // row names the backup row the file belongs to
  size_t row = 0;
  size_t bad_line = 0;       // 1-based number of the first key line outside the row; 0 when none
  Text bad_text;             // that line, trimmed
  bool holds_root = false;   // a key line (not a deletion) names the version's branch itself
  RegScriptRefusal refusal;  // the first line that cannot be read for certain
};
RestoreCheck CheckRestoreFile(const Bytes& file);

// The row's name in messages: "RAD Studio 11", "Delphi 7", "系统环境变量".
Text RowName(const BackupRow& row);

// The row's branch below HKEY_CURRENT_USER, e.g. "Software\Embarcadero\BDS\22.0".
Text VersionBranchPath(const BackupRow& row);

// True when a key line of the text names the branch or a key below it (letter case ignored,
// as the registry editor ignores it).
bool HoldsKeysOf(TextView text, TextView branch);

// Where a fresh restore keeps the branch it is about to delete: the program folder,
// "恢复前备份-" + time stamp + the row's suffix + ".reg", numbered "-2", "-3", ... when a
// file of that name is already there, so that an earlier safety file is never replaced.
Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row);

// ComboBoxRestore's entries: import over what is there, or replace the version's branch.
enum class RestoreMode { Overwrite, Fresh };

// ButtonRestoreClick; initial_dir is the open dialog's initial folder. Both modes refuse a
// file that CheckRestoreFile finds outside its row. A fresh restore replaces only a branch
// the file holds the root of; it exports the branch whole first, checks that copy against
// the registry, and keeps it until the branch read back matches the file key for key and
// value for value; on any difference the copy is imported again and named in the message.
// A cancelled dialog or a refused file is Refused; an import that could not be shown
// complete DoneWithFailures; a failed fresh import Fatal.
Ending RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir);

}  // namespace fl
