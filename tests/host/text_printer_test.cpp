// The printer that shows texts in test failures.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/text.h"

namespace fl {
namespace {

// Fixes how gtest prints UTF-16 texts, alone, in a vector and inside failure messages: as u"..."
// literals in which readable characters stay as they are, while quotes, backslashes, control
// characters and lone surrogates are escaped.
TEST(TextPrinter, ShowsTextsAsTheyRead) {
  const struct {
    Text text;
    const char* printed;
  } cases[] = {
      {u"绿化成功：）", "u\"绿化成功：）\""},
      {u"C:\\RAD\\\"Studio\"", R"(u"C:\\RAD\\\"Studio\"")"},
      {u"a\r\nb\tc", R"(u"a\r\nb\tc")"},
      {Text(u"\0\x1F\x7F", 3), R"(u"\x0\x1F\x7F")"},
      {u"\U0001F600 pair", "u\"\U0001F600 pair\""},
      {Text(1, char16_t(0xD800)) + u"x" + Text(1, char16_t(0xDC00)), R"(u"\xD800x\xDC00")"},
      {u"", "u\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(::testing::PrintToString(c.text), c.printed);
  }
  EXPECT_EQ(::testing::PrintToString(TextView(u"卸载")), "u\"卸载\"");
  EXPECT_EQ(::testing::PrintToString(std::vector<Text>{u"备份", u"恢复"}),
            "{ u\"备份\", u\"恢复\" }");
}

TEST(TextPrinter, FailedComparisonsShowBothTexts) {
  // The inner comparisons are meant to fail: EXPECT_NONFATAL_FAILURE passes only if its statement
  // yields exactly one non-fatal failure whose message contains the given piece.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Text(u"绿化成功：）"), Text(u"卸载成功！")),
                          "u\"绿化成功：）\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Text(u"绿化成功：）"), u"卸载成功！"), "u\"卸载成功！\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(std::vector<Text>{u"备份成功"}, std::vector<Text>{}),
                          "{ u\"备份成功\" }");
}

}  // namespace
}  // namespace fl
