// UTF-16 byte coding and the registry script primitives that every layer shares.

#include <gtest/gtest.h>

#include "system/reg_text.h"
#include "system/text_files.h"
#include "system/utf16.h"
#include "tests/host/fakes.h"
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
    EXPECT_EQ(Utf16Bytes(c.text), c.little);
    Bytes big;
    AppendUtf16(big, c.text, true);
    EXPECT_EQ(big, c.big);
    EXPECT_TEXT(DecodeUtf16(c.little), c.text);
    EXPECT_TEXT(DecodeUtf16(c.big, 0, true), c.text);
  }
}

TEST(Utf16, AppendsBehindWhatIsThere) {
  Bytes out{0xFF, 0xFE};
  AppendUtf16(out, u"ab");
  EXPECT_EQ(out, (Bytes{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00}));
}

TEST(Utf16, DecodingSkipsTheStartAndAnOddLastByte) {
  const Bytes marked{0xFF, 0xFE, 0x61, 0x00, 0x62, 0x00, 0x63};
  EXPECT_TEXT(DecodeUtf16(marked, 2), u"ab");
  EXPECT_TEXT(DecodeUtf16(marked), u"\uFEFFab");
  EXPECT_TEXT(DecodeUtf16(Bytes{0x61}), u"");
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
  Text out = u"\"a\\b\"=\"";
  AppendEscapedRegString(out, u"C:\\x \"y\"");
  EXPECT_TEXT(out, u"\"a\\b\"=\"C:\\\\x \\\"y\\\"");
}

// The encodings a registry file comes in, told as Windows' own editors tell them.
TEST(DecodeTextFile, MarksThenValidUtf8ThenTheAnsiCodePage) {
  test::FakeEnvironment env;  // its ANSI code page is Latin-1
  const struct {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    Text text;
  } cases[] = {
      {"UTF-16 LE with its mark",
       std::string("\xFF\xFE"
                   "a\0\xE9\0",
                   6),
       TextEncoding::Utf16Le, u"a\u00E9"},
      {"UTF-16 BE with its mark", std::string("\xFE\xFF\0a\x4E\x2D", 6), TextEncoding::Utf16Be,
       u"a\u4E2D"},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "a\xE4\xB8\xAD",
       TextEncoding::Utf8Marked, u"a\u4E2D"},
      {"UTF-8 without a mark", "a\xE4\xB8\xAD", TextEncoding::Utf8, u"a\u4E2D"},
      {"plain ASCII", "REGEDIT4", TextEncoding::Utf8, u"REGEDIT4"},
      {"not UTF-8: the code page", "caf\xE9", TextEncoding::Ansi, u"caf\u00E9"},
      {"an overlong form is no UTF-8", "\xC0\xAF", TextEncoding::Ansi, u"\u00C0\u00AF"},
      {"a surrogate is no UTF-8", "\xED\xA0\x80", TextEncoding::Ansi, u"\u00ED\u00A0\u0080"},
      {"a sequence cut short", "a\xE4\xB8", TextEncoding::Ansi, u"a\u00E4\u00B8"},
      {"the UTF-8 mark before other bytes", "\xEF\xBB\xBF\xE9", TextEncoding::Ansi,
       u"\u00EF\u00BB\u00BF\u00E9"},
      {"nothing", "", TextEncoding::Utf8, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextEncoding encoding = TextEncoding::Utf8;
    EXPECT_TEXT(DecodeTextFile(Bytes(c.bytes.begin(), c.bytes.end()), env, encoding), c.text);
    EXPECT_EQ(encoding, c.encoding);
  }
}

}  // namespace
}  // namespace fl
