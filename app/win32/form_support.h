// What the program's secondary windows share with the main window: the screen's DPI, the
// form font and the placement centred on the main window.
#pragma once

// First, so that the seam sees the Windows names it needs undefined.
#include "system/win32/win32_services.h"

namespace fl {

int ScreenDpi();
// Tahoma 8 pt at the given DPI; the caller deletes it.
HFONT CreateFormFont(int dpi);
// The top left corner that centres a window of the given outer size on the owner, moved
// where needed to lie inside the owner's monitor work area.
POINT CentreOn(HWND owner, int width, int height);

}  // namespace fl
