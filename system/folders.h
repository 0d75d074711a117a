// Folder paths as the user picks or types them, and the version of a file.
#pragma once

#include "system/services.h"

namespace fl {

// The shell's folder picker; the chosen path ends with a backslash, except for a drive
// root, which already has one. Empty and false when cancelled.
bool BrowseForFolder(Shell& shell, TextView title, TextView root, Text& path);

// Trims blanks and control characters; then appends a backslash (with_backslash) or
// removes one trailing backslash.
Text NormalizeDirPath(TextView path, bool with_backslash);

// "a.b.c.d" of the fixed file version, empty without version information, "-1" when
// reading failed.
Text GetFileVersionText(Shell& shell, TextView path);

}  // namespace fl
