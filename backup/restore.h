// The restore procedure: imports a backup file, in fresh mode after deleting the version's
// branch, with a safety export of that branch that is put back when the import fails.
#pragma once

#include "backup/backup.h"
#include "system/reg_script.h"
#include "system/run_lock.h"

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
  size_t line = 0;  // of the key line that decided, 0 when none did
};

// What a fresh restore makes of the file's text: the first key line under HKEY_CURRENT_USER
// decides (roots and paths compared without regard to case, as the registry compares them).
RestoreTarget ExamineRestoreFile(TextView text);

// What both modes make of the whole (decoded) text before anything changes. Every key
// line, added or deleted, must lie in the keys of one backup row: the version the file is
// a backup of (the row ExamineRestoreFile finds, else the row holding the first key line),
// or the environment row's two keys. Refused, with the line: a line the reader refuses, a
// key outside the row, a control character in a key or value name, and a file without any
// key line.
struct RestoreCheck {
  RegScriptFormat format = RegScriptFormat::None;
  bool has_keys = false;     // at least one key line
  bool scope_found = false;  // row names the backup row the file belongs to
  size_t row = 0;
  bool holds_root = false;   // a key line (not a deletion) names the version's branch itself
  size_t deletion_line = 0;  // the first line deleting a key or a value; 0 when none
  RegScriptRefusal refusal;  // line 0: nothing refused
};
RestoreCheck CheckRestoreFile(TextView text);

// The row's name in messages: "RAD Studio 11", "Delphi 7", "系统环境变量".
Text RowName(const BackupRow& row);

// The row's branch below HKEY_CURRENT_USER, "Software\" and the branch.
Text VersionBranchPath(const BackupRow& row);

// True when a key line of the text names the branch or a key below it (letter case ignored,
// as the registry editor ignores it).
bool HoldsKeysOf(TextView text, TextView branch);

// Where a restore keeps the branch it is about to delete or change: the protected folder
// (NewKeptFilePath), "恢复前备份-" + time stamp + the row's suffix + ".reg", numbered "-2",
// "-3", ... when a file of that name is already there, so that an earlier safety file is
// never replaced.
Text SafetyFilePath(const ProgramContext& ctx, const BackupRow& row);

// ComboBoxRestore's entries: import over what is there, or replace the version's branch.
enum class RestoreMode { Overwrite, Fresh };

// ButtonRestoreClick; initial_dir is the open dialog's initial folder. The file is decoded
// as the registry editor tells its encoding (DecodeTextFile; a REGEDIT4 file without a
// mark is ANSI), and both modes refuse what CheckRestoreFile refuses, naming the file and
// the line. The editor gets a UTF-16 copy of the text checked, in the current format. A
// fresh restore replaces only a branch the file holds the root of, and an overwrite restore
// with deletion lines (allowed in a version's branch only) may remove settings: both export
// the branch whole first, check that copy against the registry, write a journal entry
// (restore_journal.h) before removing anything, and keep both until the
// branch read back matches what the file makes of it key for key and value for value; on
// any difference the copy is imported again and named in the message.
// Holds the run lock throughout; a run that could not take it changes nothing and says why
// (Busy when another Fernlight holds it). A cancelled dialog, a running IDE or a refused
// file is a refusal; an import that could not be shown complete a failure; a restore that
// failed part way fatal. The outcome's message says which (the lock's and a running IDE's
// are shown as they are found, and leave it empty).
Outcome RestoreSettings(const ProgramContext& ctx, RestoreMode mode, TextView initial_dir);

// At start: for each restore of this user that was cut off after it removed settings (its
// journal still in the protected folder, restore_journal.h), asks whether to put the safety
// copy back. Yes: the branch is replaced by the copy and checked against it, and the journal
// cleared once it matches; No: the journal is cleared, the copy kept. Done when nothing was
// pending; holds the run lock while it works.
Outcome OfferCutOffRestores(const ProgramContext& ctx);

}  // namespace fl
