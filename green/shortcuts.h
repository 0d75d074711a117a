// The six desktop shortcuts to bin\bds.exe.
#pragma once

#include <array>

#include "system/services.h"

namespace fl {

struct ShortcutRow {
  TextView file_name;  // appended to the desktop folder
  TextView arguments;
};

// In the order they are written.
const std::array<ShortcutRow, 6>& Shortcuts();

// Writes all six; a shortcut that cannot be written is passed over.
void CreateLink(Services& sv, TextView FPath);
// Deletes whichever of the six exist.
void DeleteLink(Services& sv);

}  // namespace fl
