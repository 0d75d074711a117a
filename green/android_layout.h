// The platform SDK entries for Android folders the user chose: each path below such a
// folder is made to name what that folder really holds.
#pragma once

#include <vector>

#include "system/services.h"

namespace fl {

// The path under root as it exists: a folder or file name that is not there is looked for
// among its siblings of the same form with other numbers ("32.0.0" as "33.0.2",
// "android-32" as "android-33"), the highest numbers first, so that the rest of the path
// exists too. Empty when nothing fits.
Text FindInLayout(FileSystem& files, TextView root, TextView relative);

// Rewrites each string value of the registry text whose path (or ';'-separated paths) lies
// below one of the roots so that it names what exists. A path that cannot be found is
// dropped from its value and noted in missing, as the value's name and the path.
Text FitEntriesToLayout(FileSystem& files, TextView reg_text, const std::vector<Text>& roots,
                        std::vector<Text>& missing);

}  // namespace fl
