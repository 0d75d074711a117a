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
// The text with A to Z lowered; the rest as it is, as the file system compares names.
Text ToLowerAscii(TextView text);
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

// ---- numbers and times as text; every layer formats them through these.

// Decimal digits, at least width of them (zeros in front), after a "-" when negative.
Text ToText(long long value, size_t width = 0);
// Hex digits of value, at least width of them (zeros in front).
Text HexText(uint64_t value, size_t width = 0, bool upper = true);
// The hex digit of a nibble (0 to 15).
constexpr char16_t HexDigit(unsigned nibble, bool upper = true) {
  return char16_t(nibble < 10 ? u'0' + nibble : (upper ? u'A' : u'a') + nibble - 10);
}
// Two hex digits, in UTF-16 text or in 8-bit text such as the record file's.
template <typename String>
void AppendHexByte(String& out, uint8_t byte, bool upper = true) {
  using Char = typename String::value_type;
  out.push_back(Char(HexDigit(byte >> 4, upper)));
  out.push_back(Char(HexDigit(byte & 0xF, upper)));
}
// "U+" and at least four upper-case hex digits, as a code point is named.
Text CodePointText(uint32_t code_point);

struct LocalTime {
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// "yyyymmddhhnnss", as file names carry the time.
Text TimeStampText(const LocalTime& t);
// "yyyy-mm-dd hh:nn:ss", as a person reads it.
Text DateTimeText(const LocalTime& t);

// ---- paths

// The path with every trailing backslash cut.
Text WithoutTrailingBackslashes(TextView path);
// The part before the last "\" or "/" (empty when there is none), and the part behind it
// (the whole path when there is none).
Text FolderOf(TextView path);
TextView FileNameOf(TextView path);
// The drive ("C:") or the share ("\\server\share") a full path begins with, followed by
// "\" or its end; empty for any other path (relative, "C:x", "\\?\...", "\\.\...").
Text FullPathRoot(TextView path);

// The part before the first separator (after = false) or behind it (after = true); empty
// when the separator is missing.
Text TextAround(TextView text, TextView separator, bool after);

}  // namespace fl
