// Ungreening without a trusted record: it removes only what is provably greening's, made
// from the table of effects (green/effects.h).
#pragma once

#include "green/effects.h"

namespace fl {

// The removal text: only values greening writes that still hold what greening writes and
// name the program folder or lie in this version's own branches; the user's branch of this
// version (backed up first); font values only while their file is the program folder's
// copy. No other tree goes whole: a shared parent (InterBase, Borland Shared, Classes) keeps
// what others put there.
Text RemovalWithoutRecord(const ProcedureContext& ctx, TextView removal_text);

// After the removal: the keys greening writes that are empty now, deepest first; a key that
// holds anything stays. What could not be deleted.
std::vector<Text> RemoveEmptyGreenedKeys(const ProcedureContext& ctx);

// Deletes the copies greening makes of one kind only where they hold the program folder's
// bytes; the folders the copies make go once empty. What could not be deleted.
std::vector<Text> DeleteCopiesWithoutRecord(const ProcedureContext& ctx, CopyKind kind);

// True when the InterBase service gds_db greening installs runs the server of this folder.
bool InterBaseServiceIsOurs(const ProcedureContext& ctx);

}  // namespace fl
