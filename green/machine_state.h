// The machine's prior state as the green and ungreen procedures use it: what greening
// touches outside the program folder (read from the prepared registry texts and the copy
// steps), the record taken before greening changes anything, and what ungreening does
// with it, or without it.
#pragma once

#include "green/context.h"
#include "record/prior_state.h"

namespace fl {

// Every registry key and value that greening writes or ungreening removes, whatever the
// options (so that a second greening with other options is covered by the first record),
// and every file and folder outside the program folder that its copy steps write.
Targets GreenTargets(const ProcedureContext& ctx);

// Before greening's first change: records the prior state unless a complete record of this
// folder is there already (the state before the first greening is the one to go back to).
// True when a record was taken. Throws when it cannot be taken or written.
bool RecordPriorState(const ProcedureContext& ctx);

// Left in the program folder by an ungreening that put the record back: a later ungreening
// then has nothing to remove. Greening removes it.
Text UnGreenedMarkPath(const ProcedureContext& ctx);

// The user's own settings of this version, written before ungreening removes or replaces
// them: the 22.0 branch as a backup file that the restore accepts, and the launcher's keys
// beside it. The files written, none when there is nothing that would be lost.
std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record);

// Adds what greening registered to the record, so that ungreening unregisters exactly that
// with the same tools. A record without the list of registrations (from before it was
// kept) stays as it is: ungreening then goes by each file's kind. False when it stays.
// Throws when the record cannot be written.
bool RecordRegistrations(const ProcedureContext& ctx,
                         const std::vector<RecordedRegistration>& registrations);

// The record of this folder, when a complete one is there.
bool LoadPriorState(const ProcedureContext& ctx, PriorState& record);
// True when an earlier ungreening put the record back and no greening came since.
bool AlreadyUnGreened(const ProcedureContext& ctx);
// Puts the record back and compares; when all came back, removes the record and leaves the
// mark of AlreadyUnGreened. What could not be put back, one line each (the record stays).
std::vector<Text> PutBackPriorState(const ProcedureContext& ctx, const PriorState& record);

// Without a record: deletes the copies greening makes of one kind only where they hold the
// program folder's bytes; styles folders go once empty. What could not be deleted.
enum class CopyKind { Libraries, Fonts, Styles };
std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind);

// The removal texts without a record: only deletions of keys and values greening writes,
// and font values only while their file is the program folder's copy.
Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text);

}  // namespace fl
