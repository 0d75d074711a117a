// Texts in test failures as they read. Text is std::u16string, so a PrintTo of this program's
// own is never found by lookup and GoogleTest would show Chinese as \x7EFF escapes; its
// printer for the type is replaced instead. The test targets include this header in every
// file (see their CMakeLists), as a printer seen by some files only would be ill-formed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "system/text.h"

namespace fl::test {

// u"..." with the text in UTF-8; quote, backslash and control characters escaped as C++
// writes them, a lone surrogate as \xD800.
inline void PrintText(std::u16string_view text, std::ostream* os) {
  std::string out = "u\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c < 0xDC00;
    const bool paired =
        high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
    char hex[12];
    if (paired) {
      out += ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c == u'"' || c == u'\\') {
      out += '\\';
      out += char(c);
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c < 0xE000)) {
      std::snprintf(hex, sizeof hex, "\\x%X", unsigned(c));
      out += hex;
    } else {
      out += ToUtf8(text.substr(i, 1));
    }
  }
  *os << out << '"';
}

}  // namespace fl::test

namespace testing::internal {

template <>
class UniversalPrinter<std::u16string> {
 public:
  static void Print(const std::u16string& text, std::ostream* os) { fl::test::PrintText(text, os); }
};

template <>
class UniversalPrinter<std::u16string_view> {
 public:
  static void Print(std::u16string_view text, std::ostream* os) { fl::test::PrintText(text, os); }
};

}  // namespace testing::internal
