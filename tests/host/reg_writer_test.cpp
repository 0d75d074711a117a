// The registry-script writer: hex renderings, value lines and the walk, against the fake
// registry (which lists names in creation order).
#include <algorithm>

#include <gtest/gtest.h>

#include "system/reg_script.h"
#include "system/reg_writer.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeRegistry;

constexpr RegRoot kCU = RegRoot::CurrentUser;

Bytes Sequence(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = uint8_t(0xA0 + i);  // two-letter digits show case
  return b;
}

// The hex list cut at its breaks; every line but the last must end with ",\".
std::vector<Text> HexLines(const Text& hex) {
  std::vector<Text> lines;
  size_t start = 0;
  for (size_t at; (at = hex.find(u"\r\n", start)) != Text::npos; start = at + 2) {
    lines.push_back(hex.substr(start, at - start));
  }
  lines.push_back(hex.substr(start));
  return lines;
}

size_t BytesOnLine(TextView line) {
  if (line.empty()) return 0;
  size_t commas = 0;
  for (char16_t c : line)
    commas += c == u',';
  return EndsWith(line, u",\\") ? commas : commas + 1;
}

TEST(BytesToRegHex, BreaksAfterTheByteOfEveryIndexDivisibleBy25) {
  struct Case {
    size_t count;
    std::vector<size_t> per_line;
  } cases[] = {
      {1, {1}}, {25, {25}}, {26, {26}}, {27, {26, 1}}, {51, {26, 25}}, {52, {26, 25, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Text hex = BytesToRegHex(Sequence(c.count), u",");
    const std::vector<Text> lines = HexLines(hex);
    ASSERT_EQ(lines.size(), c.per_line.size()) << ToUtf8(hex);
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(BytesOnLine(lines[i]), c.per_line[i]) << ToUtf8(lines[i]);
      EXPECT_EQ(EndsWith(lines[i], u",\\"), i + 1 < lines.size()) << ToUtf8(lines[i]);
    }
    EXPECT_FALSE(EndsWith(hex, u",")) << "no separator after the last byte";
    EXPECT_EQ(std::count(hex.begin(), hex.end(), u'\n'), ptrdiff_t(lines.size() - 1))
        << "every break is CR LF";
  }
}

TEST(BytesToRegHex, ExactText) {
  EXPECT_TEXT(BytesToRegHex(Bytes{}, u","), u"");
  EXPECT_TEXT(BytesToRegHex(nullptr, -1, u","), u"");
  EXPECT_TEXT(BytesToRegHex(Bytes{0x01, 0xA0, 0xFF}, u","), u"01,A0,FF");
  // The index of the last byte limits the rendering, whatever the buffer holds after it.
  const Bytes b{0x0F, 0xF0, 0x42};
  EXPECT_TEXT(BytesToRegHex(b.data(), 1, u","), u"0F,F0");
  EXPECT_TEXT(BytesToRegHex(Sequence(27), u","),
              u"A0,A1,A2,A3,A4,A5,A6,A7,A8,A9,AA,AB,AC,AD,AE,AF,B0,B1,B2,B3,B4,B5,B6,B7,B8,B9,"
              u"\\\r\nBA");
}

TEST(WideTextToRegHex, BreaksAfterEvery25thByteAndEndsWithTheTerminator) {
  struct Case {
    size_t chars;
    std::vector<size_t> per_line;  // the terminator's two bytes included
  } cases[] = {
      {0, {2}}, {1, {4}}, {12, {26}}, {13, {25, 3}}, {25, {25, 27}}, {26, {25, 25, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chars);
    const Text hex = WideTextToRegHex(Text(c.chars, u'x'), u",");
    const std::vector<Text> lines = HexLines(hex);
    ASSERT_EQ(lines.size(), c.per_line.size()) << ToUtf8(hex);
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(BytesOnLine(lines[i]), c.per_line[i]) << ToUtf8(lines[i]);
    EXPECT_TRUE(EndsWith(hex, u"00,00")) << ToUtf8(hex);
  }
}

TEST(WideTextToRegHex, ExactText) {
  EXPECT_TEXT(WideTextToRegHex(u"", u","), u"00,00");
  EXPECT_TEXT(WideTextToRegHex(u"%A%", u","), u"25,00,41,00,25,00,00,00");
  EXPECT_TEXT(WideTextToRegHex(u"中", u","), u"2D,4E,00,00");  // low byte first
  // 13 characters: the break falls between the two bytes of the 13th.
  EXPECT_TEXT(WideTextToRegHex(u"abcdefghijklm", u","),
              u"61,00,62,00,63,00,64,00,65,00,66,00,67,00,68,00,69,00,6A,00,6B,00,6C,00,6D,"
              u"\\\r\n00,00,00");
}

TEST(RegKeyLine, KeyAndDeletionLinesReadBackAsWritten) {
  const Text text = Text(kRegHeader) + u"\r\n" +
                    RegKeyLine(RegRoot::CurrentUser, u"Software\\A b") + u"\r\n" +
                    RegDeleteValueLine(u"x\"\\y") + u"\r\n" + RegDeleteValueLine(u"") + u"\r\n";
  const RegScript script = ReadRegScript(text);
  ASSERT_FALSE(script.Refused()) << ToUtf8(text);
  ASSERT_EQ(script.entries.size(), 3u);
  EXPECT_TEXT(script.entries[0].key, u"HKEY_CURRENT_USER\\Software\\A b");
  EXPECT_EQ(script.entries[1].kind, RegScriptEntry::DeleteValue);
  EXPECT_TEXT(script.entries[1].name, u"x\"\\y");
  EXPECT_EQ(script.entries[2].kind, RegScriptEntry::DeleteValue);
  EXPECT_TEXT(script.entries[2].name, u"");
}

TEST(EscapeRegString, BackslashesFirstThenQuotes) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"C:\\Studio\\22.0\\", u"C:\\\\Studio\\\\22.0\\\\"},
      {u"say \"hi\"", u"say \\\"hi\\\""},
      {u"\\\"", u"\\\\\\\""},  // the backslash put before the quote is not doubled
  };
  for (const auto& c : cases)
    EXPECT_TEXT(EscapeRegString(c.in), c.out);
}

// Exports one key holding the given values and returns its value lines.
std::vector<Text> ValueLines(FakeRegistry& reg) {
  std::vector<Text> lines;
  TraversingReg(reg, kCU, u"K", lines, u"Software\\T\\");
  EXPECT_GE(lines.size(), 2u);
  EXPECT_TEXT(lines[0], u"");
  EXPECT_TEXT(lines[1], u"[HKEY_CURRENT_USER\\Software\\T\\K]");
  return std::vector<Text>(lines.begin() + 2, lines.end());
}

TEST(TraversingReg, ValueLinesOfEveryType) {
  const struct {
    const char16_t* name;
    uint32_t type;
    Bytes data;
    const char16_t* line;
  } cases[] = {
      {u"", kRegSz, test::Utf16Z(u"text of the default value"), u"@=\"text of the default value\""},
      {u"@", kRegSz, test::Utf16Z(u"x"), u"\"@\"=\"x\""},
      {u"RootDir", kRegSz, test::Utf16Z(u"C:\\Studio\\22.0\\"),
       u"\"RootDir\"=\"C:\\\\Studio\\\\22.0\\\\\""},
      {u"a\\b\"c", kRegSz, test::Utf16Z(u"say \"hi\""), u"\"a\\\\b\\\"c\"=\"say \\\"hi\\\"\""},
      {u"Empty", kRegSz, Bytes{}, u"\"Empty\"=\"\""},
      {u"中文", kRegSz, test::Utf16Z(u"数据"), u"\"中文\"=\"数据\""},
      // String data that is not text ended by one NUL keeps its exact bytes in hex form.
      {u"Cut", kRegSz, Bytes{'a', 0, 0, 0, 'b', 0, 0, 0},
       u"\"Cut\"=hex(1):61,00,00,00,62,00,00,00"},
      {u"OddSz", kRegSz, Bytes{'a', 0, 0, 0, 'b'}, u"\"OddSz\"=hex(1):61,00,00,00,62"},
      {u"NoNul", kRegSz, Bytes{'a', 0, 'b', 0}, u"\"NoNul\"=hex(1):61,00,62,00"},
      {u"TwoNuls", kRegSz, Bytes{'a', 0, 0, 0, 0, 0}, u"\"TwoNuls\"=hex(1):61,00,00,00,00,00"},
      {u"OneByte", kRegSz, Bytes{0}, u"\"OneByte\"=hex(1):00"},
      {u"JustNul", kRegSz, Bytes{0, 0}, u"\"JustNul\"=\"\""},
      {u"CutPath", kRegExpandSz, Bytes{'%', 0, 0, 0, 'X', 0, 0, 0},
       u"\"CutPath\"=hex(2):25,00,00,00,58,00,00,00"},
      {u"OddPath", kRegExpandSz, Bytes{'%', 0, 0}, u"\"OddPath\"=hex(2):25,00,00"},
      {u"NoNulPath", kRegExpandSz, Bytes{'%', 0}, u"\"NoNulPath\"=hex(2):25,00"},
      {u"UseCount", kRegDword, Bytes{0x1E, 0, 0, 0}, u"\"UseCount\"=dword:0000001E"},
      {u"Max", kRegDword, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, u"\"Max\"=dword:FFFFFFFF"},
      {u"", kRegDword, Bytes{0x78, 0x56, 0x34, 0x12}, u"@=dword:12345678"},
      {u"Size", kRegBinary, Bytes{0x01, 0xA0, 0xFF}, u"\"Size\"=hex:01,A0,FF"},
      {u"Nothing", kRegBinary, Bytes{}, u"\"Nothing\"=hex:"},
      {u"Path", kRegExpandSz, test::Utf16Z(u"%A%"), u"\"Path\"=hex(2):25,00,41,00,25,00,00,00"},
      {u"NoPath", kRegExpandSz, Bytes{}, u"\"NoPath\"=hex(2):00,00"},
      {u"", kRegExpandSz, test::Utf16Z(u""), u"@=hex(2):00,00"},
      // Kinds the four forms do not cover keep their bytes in the hex(N) form.
      {u"Multi", kRegMultiSz, Bytes{'a', 0, 0, 0, 0, 0}, u"\"Multi\"=hex(7):61,00,00,00,00,00"},
      {u"Q", kRegQword, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, u"\"Q\"=hex(b):01,02,03,04,05,06,07,08"},
      {u"None", kRegNone, Bytes{}, u"\"None\"=hex(0):"},
      {u"Big", 5, Bytes{0, 0, 0, 1}, u"\"Big\"=hex(5):00,00,00,01"},
      {u"Odd", 0x12ABu, Bytes{0xEE}, u"\"Odd\"=hex(12ab):EE"},
      {u"Short", kRegDword, Bytes{1, 2}, u"\"Short\"=hex(4):01,02"},
      // A line break in a string would end the line; the hex(1) form carries it.
      {u"Lines", kRegSz, test::Utf16Z(u"a\r\nb"),
       u"\"Lines\"=hex(1):61,00,0D,00,0A,00,62,00,00,00"},
      {u"LF", kRegSz, test::Utf16Z(u"\n"), u"\"LF\"=hex(1):0A,00,00,00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    FakeRegistry reg;
    reg.SetRaw(kCU, u"Software\\T\\K", c.name, c.type, c.data);
    const std::vector<Text> lines = ValueLines(reg);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TEXT(lines[0], c.line);
  }
}

TEST(TraversingReg, LongValuesContinueOnCrLfLines) {
  FakeRegistry reg;
  reg.SetRaw(kCU, u"Software\\T\\K", u"Bin", kRegBinary, Sequence(27));
  reg.SetString(kCU, u"Software\\T\\K", u"Exp", Text(13, u'z'), kRegExpandSz);
  const std::vector<Text> lines = ValueLines(reg);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TEXT(lines[0], u"\"Bin\"=hex:" + BytesToRegHex(Sequence(27), u","));
  EXPECT_TRUE(EndsWith(lines[0], u"B9,\\\r\nBA"));
  EXPECT_TEXT(lines[1], u"\"Exp\"=hex(2):" + WideTextToRegHex(Text(13, u'z'), u","));
  EXPECT_TRUE(EndsWith(lines[1], u"7A,\\\r\n00,00,00"));
}

TEST(TraversingReg, WalksDepthFirstValuesBeforeSubkeysAndSkipsCaches) {
  FakeRegistry reg;
  const Text base = u"Software\\Embarcadero\\BDS\\22.0";
  reg.SetString(kCU, base, u"RootDir", u"R");
  reg.Ensure(kCU, base + u"\\Globals\\Inner");
  reg.SetDword(kCU, base + u"\\Globals", u"G", 1);
  reg.SetString(kCU, base + u"\\Cache\\Deep", u"lost", u"x");
  reg.Ensure(kCU, base + u"\\ToolCacheFiles");
  reg.SetString(kCU, base + u"\\diskcache", u"kept", u"y");
  reg.Ensure(kCU, base + u"\\CACHED");
  reg.SetString(kCU, base + u"\\Later", u"L", u"z");
  reg.SetString(kCU, base, u"AfterSubkeys", u"v");  // still listed with the key's values

  std::vector<Text> lines{u"existing"};
  EXPECT_EQ(TraversingReg(reg, kCU, u"22.0", lines, u"Software\\Embarcadero\\BDS\\"), 1);
  const std::vector<Text> expected = {
      u"existing",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]",
      u"\"RootDir\"=\"R\"",
      u"\"AfterSubkeys\"=\"v\"",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]",
      u"\"G\"=dword:00000001",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals\\Inner]",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\diskcache]",
      u"\"kept\"=\"y\"",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\CACHED]",
      u"",
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Later]",
      u"\"L\"=\"z\"",
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TEXT(lines[i], expected[i]) << i;
}

TEST(TraversingReg, CacheInThePrefixOrTheStartKeyIsNoReasonToSkip) {
  FakeRegistry reg;
  reg.SetString(kCU, u"Software\\CacheVendor\\MyCache\\Sub", u"v", u"1");
  std::vector<Text> lines;
  TraversingReg(reg, kCU, u"MyCache", lines, u"Software\\CacheVendor\\");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TEXT(lines[1], u"[HKEY_CURRENT_USER\\Software\\CacheVendor\\MyCache]");
  EXPECT_TEXT(lines[3], u"[HKEY_CURRENT_USER\\Software\\CacheVendor\\MyCache\\Sub]");
}

// A missing key adds nothing; one that exists but cannot be opened is left out and named,
// never taken for missing.
TEST(TraversingReg, MissingKeysAddNothingAndUnreadableOnesAreNamed) {
  FakeRegistry reg;
  std::vector<Text> lines;
  ExportGaps gaps;
  EXPECT_EQ(TraversingReg(reg, kCU, u"22.0", lines, u"Software\\Embarcadero\\BDS\\", &gaps), 1);
  EXPECT_TRUE(lines.empty()) << "not even the empty line";
  EXPECT_TRUE(gaps.None());

  reg.Ensure(kCU, u"Software\\T\\K\\Denied\\Below");
  reg.Ensure(kCU, u"Software\\T\\K\\Denied").denied = true;
  reg.SetString(kCU, u"Software\\T\\K\\Open", u"v", u"1");
  EXPECT_EQ(TraversingReg(reg, kCU, u"K", lines, u"Software\\T\\", &gaps), 1);
  const std::vector<Text> expected = {u"", u"[HKEY_CURRENT_USER\\Software\\T\\K]", u"",
                                      u"[HKEY_CURRENT_USER\\Software\\T\\K\\Open]", u"\"v\"=\"1\""};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_TEXT(lines[i], expected[i]);
  ASSERT_EQ(gaps.unreadable.size(), 1u);
  EXPECT_TEXT(gaps.unreadable[0], u"HKEY_CURRENT_USER\\Software\\T\\K\\Denied（错误 5）");
  EXPECT_FALSE(gaps.None());

  // Without a place to name it, the failure goes on.
  std::vector<Text> more;
  EXPECT_THROW(TraversingReg(reg, kCU, u"K", more, u"Software\\T\\"), SystemError);
}

TEST(TraversingReg, KeyLinesNameTheRootAndKeepThePrefixAsGiven) {
  FakeRegistry reg;
  reg.SetString(RegRoot::CurrentUser, u"Environment", u"TEMP", u"t");
  reg.SetString(RegRoot::LocalMachine,
                u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", u"OS", u"W");
  reg.Ensure(RegRoot::ClassesRoot, u".pas");
  std::vector<Text> lines;
  TraversingReg(reg, RegRoot::CurrentUser, u"", lines, u"Environment\\");
  TraversingReg(reg, RegRoot::LocalMachine, u"Environment", lines,
                u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\");
  TraversingReg(reg, RegRoot::ClassesRoot, u".pas", lines, u"");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_TEXT(lines[1], u"[HKEY_CURRENT_USER\\Environment\\]");
  EXPECT_TEXT(lines[4],
              u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\"
              u"Environment]");
  EXPECT_TEXT(lines[7], u"[HKEY_CLASSES_ROOT\\.pas]");
}

}  // namespace
}  // namespace fl
