// The save and open dialogs of the backup and restore procedures.
#pragma once

#include "system/win32/win32_services.h"

namespace fl {

enum class FileDialogKind { Save, Open };

// Shows the dialog over the owner; true with the chosen path, false (and an empty path)
// when the user cancels. Neither dialog offers to open read-only.
bool ShowFileDialog(HWND owner, const FileDialogRequest& request, FileDialogKind kind, Text& path);

}  // namespace fl
