// File search below a folder, with the wildcards of file names.
#pragma once

#include "system/services.h"

namespace fl {

// The first file below dir whose name matches mask (* and ?, case-insensitive), walking
// depth-first in the file system's listing order; empty when none matches.
Text FindFirstFileUnder(FileSystem& files, TextView dir, TextView mask);
bool MatchesMask(TextView name, TextView mask);

}  // namespace fl
