// The six desktop shortcuts to bin\bds.exe.
#pragma once

#include <array>
#include <vector>

#include "system/services.h"

namespace fl {

struct ShortcutRow {
  TextView file_name;  // appended to the desktop folder
  TextView arguments;
};

// In the order they are written.
const std::array<ShortcutRow, 6>& Shortcuts();

// Writes all six; a shortcut that cannot be written is passed over.
void CreateLink(Services& sv, TextView program_folder);
// Deletes whichever of the six exist.
void DeleteLink(Services& sv);
// Deletes those of the six that lead to bin\bds.exe in program_folder; a shortcut of that name the
// user made to anything else stays. What could not be deleted.
std::vector<Text> DeleteOwnLinks(Services& sv, TextView program_folder);

}  // namespace fl
