// UTF-16 byte coding and the registry script primitives that every layer shares.

#include <gtest/gtest.h>

#include "system/reg_text.h"
#include "system/utf16.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

TEST(Utf16, EncodesAndDecodesBothByteOrders) {
  const struct {
    const char16_t* text;
    Bytes little, big;
  } cases[] = {
      {u"", {}, {}},
      {u"A", {0x41, 0x00}, {0x00, 0x41}},
      {u"中a", {0x2D, 0x4E, 0x61, 0x00}, {0x4E, 0x2D, 0x00, 0x61}},
      {u"\r\n", {0x0D, 0x00, 0x0A, 0x00}, {0x00, 0x0D, 0x00, 0x0A}},
      // A surrogate pair is two code units, each kept as it is.
      {u"\U0001F600", {0x3D, 0xD8, 0x00, 0xDE}, {0xD8, 0x3D, 0xDE, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    // Without a byte-order argument the coder writes the low byte first, so 中 (U+4E2D) becomes 2D
    // 4E; passing true below turns that round.
    EXPECT_EQ(Utf16Bytes(c.text), c.little);
    Bytes big;
    AppendUtf16(big, c.text, true);
    EXPECT_EQ(big, c.big);
    EXPECT_TEXT(DecodeUtf16(c.little), c.text);
    EXPECT_TEXT(DecodeUtf16(c.big, 0, true), c.text);
  }
}

TEST(Utf16, AppendsBehindWhatIsThere) {
  // The two bytes already there must survive in front, so a caller can put a byte order mark first
  // and append the text to it.
  Bytes out{0xFF, 0xFE};
  AppendUtf16(out, u"ab");
  EXPECT_EQ(out, (Bytes{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}));
}

TEST(Utf16, DecodingSkipsTheStartAndAnOddLastByte) {
  const Bytes marked{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00, 0x63};
  // Starting at 2 leaves five bytes: two whole units, and a lone 0x63 that is dropped.
  EXPECT_TEXT(DecodeUtf16(marked, 2), u"ab");
  // The decoder does not strip a byte order mark; a caller that wants it gone passes the start
  // behind it.
  EXPECT_TEXT(DecodeUtf16(marked), u"\uFEFFab");
  EXPECT_TEXT(DecodeUtf16(Bytes{0x61}), u"");
  // A start at the end (7 of 7 bytes) or past it yields empty text.
  EXPECT_TEXT(DecodeUtf16(marked, 7), u"");
  EXPECT_TEXT(DecodeUtf16(marked, 100), u"");
  // NULs are characters like any other here.
  EXPECT_TEXT(DecodeUtf16(Bytes{0x61, 0x00, 0x00, 0x00, 0x62, 0x00}), Text(u"a\0b", 3));
}

TEST(RegText, TheHeadersTheEditorKnows) {
  EXPECT_TEXT(Text(kRegHeader), u"Windows Registry Editor Version 5.00");
  EXPECT_TEXT(Text(kRegedit4Header), u"REGEDIT4");
}

TEST(RegText, AppendingEscapesOnlyTheNewPart) {
  // The single backslash in the name shows whether old text is touched: escaping the whole buffer
  // would double it.
  Text out = u"\"a\\b\"=\"";
  AppendEscapedRegString(out, u"C:\\x \"y\"");
  EXPECT_TEXT(out, u"\"a\\b\"=\"C:\\\\x \\\"y\\\"");
}

}  // namespace
}  // namespace fl
