// The help window (THelpForm): three pages of fixed text on a tab control, shown modally
// over the main window.
#pragma once

#include "system/win32/win32_services.h"

namespace fl {

// The pages' texts are RCDATA resources of UTF-8 text under these names.
inline constexpr const wchar_t* kHelpTextResources[] = {L"HELP_ABOUT", L"HELP_USAGE",
                                                        L"HELP_HISTORY"};

// Where a help text names the program's version.
inline constexpr char16_t kVersionMark[] = u"@VERSION@";

// One help text as the page shows it: UTF-16, lines ended by CR LF but the last, which has
// no line break, and the version mark replaced by the program's version. Empty when the module
// holds no such resource.
Text LoadHelpText(HMODULE module, const wchar_t* name);

// Creates a new help window, opening on its first page, and runs it modally: the owner is
// disabled until the window closes, then enabled and activated again.
void ShowHelpWindow(HWND owner);

}  // namespace fl
