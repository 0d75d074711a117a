#include "system/text.h"

#include <algorithm>

namespace fl {

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool EqualsNoCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

Text ToLowerAscii(TextView text) {
  Text out(text);
  for (char16_t& c : out)
    c = AsciiLower(c);
  return out;
}

size_t FindNoCase(TextView haystack, TextView needle, size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : TextView::npos;
  if (needle.size() > haystack.size()) return TextView::npos;
  const char16_t first = AsciiLower(needle[0]);
  const size_t last = haystack.size() - needle.size();
  for (size_t i = from; i <= last; ++i) {
    if (AsciiLower(haystack[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && AsciiLower(haystack[i + k]) == AsciiLower(needle[k]))
      ++k;
    if (k == needle.size()) return i;
  }
  return TextView::npos;
}

bool ContainsNoCase(TextView haystack, TextView needle) {
  return FindNoCase(haystack, needle) != TextView::npos;
}

bool StartsWith(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(TextView text, TextView suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Text ReplaceAllNoCase(TextView text, TextView pattern, TextView replacement, size_t& hits) {
  hits = 0;
  if (pattern.empty()) return Text(text);
  Text out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t at = FindNoCase(text, pattern, pos);
    if (at == TextView::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
    pos = at + pattern.size();
    ++hits;
  }
  out.append(text.substr(pos));
  return out;
}

Text ReplaceAllNoCase(TextView text, TextView pattern, TextView replacement) {
  size_t hits = 0;
  return ReplaceAllNoCase(text, pattern, replacement, hits);
}

Text Trim(TextView text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= u' ')
    ++b;
  while (e > b && text[e - 1] <= u' ')
    --e;
  return Text(text.substr(b, e - b));
}

std::vector<Text> SplitLines(TextView text) {
  std::vector<Text> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

Text JoinLinesCrLf(const std::vector<Text>& lines) {
  Text out;
  for (const Text& line : lines) {
    out += line;
    out += u"\r\n";
  }
  return out;
}

Text FromUtf8(std::string_view s) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
           ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

std::string ToUtf8(TextView t) {
  std::string out;
  out.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    uint32_t cp = t[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 &&
        t[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (t[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

Text ToText(long long value, size_t width) {
  // Digits of the magnitude, taken without negating the smallest value.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  Text digits;
  do {
    digits.push_back(char16_t(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  while (digits.size() < width)
    digits.push_back(u'0');
  if (value < 0) digits.push_back(u'-');
  return Text(digits.rbegin(), digits.rend());
}

Text HexText(uint64_t value, size_t width, bool upper) {
  Text digits;
  do {
    digits.push_back(HexDigit(unsigned(value & 0xF), upper));
    value >>= 4;
  } while (value != 0);
  while (digits.size() < width)
    digits.push_back(u'0');
  return Text(digits.rbegin(), digits.rend());
}

Text CodePointText(uint32_t code_point) { return u"U+" + HexText(code_point, 4); }

Text TimeStampText(const LocalTime& t) {
  return ToText(t.year, 4) + ToText(t.month, 2) + ToText(t.day, 2) + ToText(t.hour, 2) +
         ToText(t.minute, 2) + ToText(t.second, 2);
}

Text DateTimeText(const LocalTime& t) {
  return ToText(t.year, 4) + u"-" + ToText(t.month, 2) + u"-" + ToText(t.day, 2) + u" " +
         ToText(t.hour, 2) + u":" + ToText(t.minute, 2) + u":" + ToText(t.second, 2);
}

Text WithoutTrailingBackslashes(TextView path) {
  while (!path.empty() && path.back() == u'\\')
    path.remove_suffix(1);
  return Text(path);
}

Text FolderOf(TextView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == TextView::npos ? Text() : Text(path.substr(0, slash));
}

TextView FileNameOf(TextView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == TextView::npos ? path : path.substr(slash + 1);
}

Text FullPathRoot(TextView path) {
  const auto letter = [](char16_t c) { return (c | 0x20) >= u'a' && (c | 0x20) <= u'z'; };
  if (path.size() >= 2 && letter(path[0]) && path[1] == u':')
    return path.size() == 2 || path[2] == u'\\' ? Text(path.substr(0, 2)) : Text();
  if (path.size() < 5 || path[0] != u'\\' || path[1] != u'\\') return Text();
  const size_t server_end = path.find(u'\\', 2);
  if (server_end == TextView::npos || server_end == 2) return Text();
  const TextView server = path.substr(2, server_end - 2);
  if (server == u"?" || server == u".") return Text();
  const size_t share_end = std::min(path.find(u'\\', server_end + 1), path.size());
  if (share_end == server_end + 1) return Text();
  return Text(path.substr(0, share_end));
}

Text TextAround(TextView text, TextView separator, bool after) {
  const size_t at = text.find(separator);
  if (at == TextView::npos || separator.empty()) return Text();
  return after ? Text(text.substr(at + separator.size())) : Text(text.substr(0, at));
}

}  // namespace fl
