// Text helpers shared by every layer. Core text is UTF-16 code units; case-insensitive
// comparisons fold only A-Z/a-z, which is all the program's patterns and names need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fl {

using Text = std::u16string;
using TextView = std::u16string_view;

char16_t AsciiLower(char16_t c);
bool EqualsNoCase(TextView a, TextView b);
// Position of the first case-insensitive match of needle at or after from, or npos.
size_t FindNoCase(TextView haystack, TextView needle, size_t from = 0);
bool ContainsNoCase(TextView haystack, TextView needle);
bool StartsWith(TextView text, TextView prefix);
bool EndsWith(TextView text, TextView suffix);

// Replaces every occurrence of pattern, ignoring case, scanning left to right; inserted
// text is never rescanned. An empty pattern changes nothing.
Text ReplaceAllNoCase(TextView text, TextView pattern, TextView replacement);
// Same, counting the replacements made.
Text ReplaceAllNoCase(TextView text, TextView pattern, TextView replacement, size_t& hits);

// Removes leading and trailing blanks and control characters (code <= 32).
Text Trim(TextView text);

// Splits at CR LF, lone CR or lone LF. A final line break does not start an empty line.
std::vector<Text> SplitLines(TextView text);
// Joins lines, each (the last too) followed by CR LF.
Text JoinLinesCrLf(const std::vector<Text>& lines);

// UTF-8 <-> UTF-16, for literals, file names on the host and test output.
Text FromUtf8(std::string_view utf8);
std::string ToUtf8(TextView text);

Text ToText(uint32_t value);

// The part before the first separator (after = false) or behind it (after = true); empty
// when the separator is missing.
Text TextAround(TextView text, TextView separator, bool after);

}  // namespace fl
