#pragma once

#include <gtest/gtest.h>

#include "system/text.h"
#include "system/utf16.h"

// Compares as texts, whatever form each side comes in; failures print through
// tests/support/text_printer.h.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(::fl::Text(actual), ::fl::Text(expected))
#define ASSERT_TEXT(actual, expected) ASSERT_EQ(::fl::Text(actual), ::fl::Text(expected))

namespace fl::test {

// Registry string data: the text's UTF-16LE bytes and the terminating NUL.
inline Bytes Utf16Z(TextView text) {
  Bytes out = Utf16Bytes(text);
  out.insert(out.end(), {0, 0});
  return out;
}

inline bool HasUtf16Mark(const Bytes& bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
}

// The text of a UTF-16LE file, after its FF FE mark when it has one.
inline Text Utf16FileText(const Bytes& bytes) {
  return DecodeUtf16(bytes, HasUtf16Mark(bytes) ? 2 : 0);
}

}  // namespace fl::test
