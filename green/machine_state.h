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

// What ungreening does about the machine's state, once the other steps are done.
struct PutBackResult {
  bool had_record = false;
  bool already_restored = false;  // no record, but an earlier ungreening put it back
  std::vector<Text> problems;     // what could not be put back; the record stays
};
// With a record: puts it back, compares, and removes the record when all came back.
// Without one: the mended removal (only what greening writes, a copied file only when it is
// the program folder's copy byte for byte).
PutBackResult PutBackPriorState(const ProcedureContext& ctx);

// The removal texts without a record: only deletions of keys and values greening writes,
// and font values only while their file is the program folder's copy.
Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text);

}  // namespace fl
