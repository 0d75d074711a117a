// The machine's prior state as the green and ungreen procedures use it: what greening
// touches outside the program folder (read from the prepared registry texts and the copy
// steps), the record taken before greening changes anything, and what ungreening does
// with it, or without it.
#pragma once

#include "green/context.h"
#include "record/mark.h"
#include "record/prior_state.h"

namespace fl {

// Every registry key and value that greening writes or ungreening removes, whatever the
// options (so that a second greening with other options is covered by the first record),
// and every file and folder outside the program folder that its copy steps write.
Targets GreenTargets(const ProcedureContext& ctx);

// What the folder's mark and record say, read before a run changes anything.
struct RecordFinding {
  bool marked = false;  // the folder has a mark of greening
  // No mark, but greened all the same (the version key's RootDir is this folder): by an
  // earlier version, whose record lay where any user can write and is never used, or by
  // another tool.
  bool earlier = false;
  GreenMark mark;
  RecordTrust trust = RecordTrust::None;
  Text path;         // the record the mark names, when it names one
  PriorState state;  // when trusted
  bool Greened() const { return marked || earlier; }
  bool Trusted() const { return trust == RecordTrust::Trusted; }
};
RecordFinding FindRecord(const ProcedureContext& ctx);

// Before greening's first change: records the prior state in the protected folder and then
// marks the folder with the record's name and SHA-256, unless the folder is greened already
// (the state before the first greening is the one to go back to; greened without a trusted
// record, the mark says so). True when a record was taken. Throws when it cannot be taken
// or written; a record whose mark could not be written goes again.
bool RecordPriorState(const ProcedureContext& ctx);

// Moves a record the mark does not vouch for aside, kept under a name that says so; the
// new path, empty when it could not be moved.
Text SetRecordAside(const ProcedureContext& ctx, TextView path);

// The user's own settings of this version, written before ungreening removes or replaces
// them: the 22.0 branch as a backup file that the restore accepts, and the launcher's keys
// beside it, kept in the protected folder (system/kept_files.h). The files written, none when
// there is nothing that would be lost.
std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record);

// Adds what greening registered to the trusted record, so that ungreening unregisters
// exactly that with the same tools: the record is written anew and the mark then vouches
// for it. A record without the list of registrations stays as it is: ungreening then goes
// by each file's kind. False when it stays. Throws when the record cannot be written.
bool RecordRegistrations(const ProcedureContext& ctx,
                         const std::vector<RecordedRegistration>& registrations);

// Puts the trusted record back and compares; when all came back, removes the mark and then
// the record. What could not be put back, one line each (mark and record stay).
std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const RecordFinding& found);

// Without a trusted record, after the removal: the keys greening writes that are empty now,
// deepest first; a key that holds anything stays. What could not be deleted.
std::vector<Text> RemoveEmptyGreenedKeys(const ProcedureContext& ctx);

// Without a record: deletes the copies greening makes of one kind only where they hold the
// program folder's bytes; styles folders go once empty. What could not be deleted.
enum class CopyKind { Libraries, Fonts, Styles };
std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind);

// True when the InterBase service gds_db greening installs runs the server of this folder.
bool InterBaseServiceIsOurs(const ProcedureContext& ctx);

// The removal text without a trusted record: only values greening writes that still hold
// what greening writes and name the program folder or lie in this version's own branches;
// the user's branch of this version (backed up first); font values only while their file is
// the program folder's copy. No other tree goes whole: a shared parent (InterBase, Borland
// Shared, Classes) keeps what others put there.
Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text);

// Where greening copies the IDE's styles: below the public documents folder as the system
// names it.
Text StylesRoot(const ProcedureContext& ctx);

}  // namespace fl
