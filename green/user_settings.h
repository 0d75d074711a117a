// The user's own settings of this version, kept before ungreening removes or replaces them.
#pragma once

#include "green/context.h"
#include "record/prior_state.h"

namespace fl {

// The branch of this version as a backup file that the restore accepts, and the launcher's
// keys beside it, kept in the protected folder (system/kept_files.h). The files written,
// none when there is nothing that putting the record back (or, without one, the removal)
// would lose.
std::vector<Text> BackUpUserSettings(const ProcedureContext& ctx, const PriorState* record);

}  // namespace fl
