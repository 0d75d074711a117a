// The registry script format that regedit imports and exports, as far as every part of
// the program writes or reads it.
#pragma once

#include "system/text.h"

namespace fl {

// The first line of every registry script the program writes.
inline constexpr TextView kRegHeader = u"Windows Registry Editor Version 5.00";
// The header of the older format, whose strings are in the ANSI code page.
inline constexpr TextView kRegedit4Header = u"REGEDIT4";

// A text as it stands between double quotes in a script: backslashes doubled, then a
// backslash put before every double quote.
Text EscapeRegString(TextView text);
void AppendEscapedRegString(Text& out, TextView text);

// Line breaks and other control characters cannot stand in a registry-script string
// value; each run of them becomes one blank.
Text SingleLine(TextView text);

}  // namespace fl
