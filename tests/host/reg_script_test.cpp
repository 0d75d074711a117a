#include "system/reg_script.h"

#include <gtest/gtest.h>

#include "system/utf16.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

// Every entry on a line of its own: kind, key, value name, type, bytes and line numbers;
// then the refusal's line number and the line found.
std::string Show(const RegScript& s) {
  std::string out;
  for (const RegScriptEntry& e : s.entries) {
    // Indexed by the entry's kind, so the order must follow the enum: Key, DeleteKey, Value, then
    // the deleted value. A new kind needs a new string here.
    static const char* const kinds[] = {"K", "-K", "V", "-V"};
    out += kinds[e.kind];
    out += " " + ToUtf8(e.key);
    if (e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::DeleteKey) {
      out += e.known_root ? "" : " (other root)";
    } else {
      out += " [" + ToUtf8(e.name) + "]";
    }
    if (e.kind == RegScriptEntry::Value) {
      out += " " + std::to_string(e.type) + ":";
      char hex[4];
      for (uint8_t b : e.data) {
        snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
      }
      // The string is shown only for a quoted value. Hex data of a string type, such as hex(2),
      // shows its bytes alone.
      if (e.quoted) out += " \"" + ToUtf8(e.string) + "\"";
    }
    out += " @" + std::to_string(e.line);
    if (e.last_line != e.line) out += "-" + std::to_string(e.last_line);
    out += "\n";
  }
  // Comes after the entries, so a row also shows what was read before the reader stopped at the
  // refused line.
  if (s.Refused())
    out += "refused " + std::to_string(s.refusal.line) + ": " + ToUtf8(s.refusal.found) + "\n";
  return out;
}

constexpr char16_t kStart[] = u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\T]\r\n";
constexpr char kKeyShown[] = "K HKEY_CURRENT_USER\\T @2\n";

// The lines the registry editor reads one way and the program's former readers read in
// others: each is read after a header and a key line, so its first line is line 3.
TEST(ReadRegScript, ReadsEachLineAsTheRegistryEditorDoes) {
  using namespace std::literals;
  const struct {
    std::u16string_view lines;
    const char* shown;  // after the key line's entry
  } cases[] = {
      // Names: the two escapes are read, any other is refused (the editors part there).
      {u"\"a\\\\b\\\"c\"=\"q\"", "V HKEY_CURRENT_USER\\T [a\\b\"c] 1:71000000 \"q\" @3\n"},
      {u"\"A\\B\"=\"x\"", "refused 3: \"A\\B\"=\"x\"\n"},
      // Blanks inside the quotes belong to the name, as the editor takes them.
      {u"\"  Wine6a\"=\"x\"", "V HKEY_CURRENT_USER\\T [  Wine6a] 1:78000000 \"x\" @3\n"},
      {u"\"a b \"=\"x\"", "V HKEY_CURRENT_USER\\T [a b ] 1:78000000 \"x\" @3\n"},
      {u"\"a\"=\"x\\n\"", "refused 3: \"a\"=\"x\\n\"\n"},
      // Comments, blanks and the forms around '='.
      {u"# a comment\r\n; another\r\n\"a\"=\"x\"",
       "V HKEY_CURRENT_USER\\T [a] 1:78000000 \"x\" @5\n"},
      {u"\"a\"=\"x\" ; why", "V HKEY_CURRENT_USER\\T [a] 1:78000000 \"x\" @3\n"},
      {u"\"a\"=\"x;y\"", "V HKEY_CURRENT_USER\\T [a] 1:78003b0079000000 \"x;y\" @3\n"},
      {u"\"a\" = \"x\"", "V HKEY_CURRENT_USER\\T [a] 1:78000000 \"x\" @3\n"},
      {u"@  =  \"x\"", "V HKEY_CURRENT_USER\\T [] 1:78000000 \"x\" @3\n"},
      {u" \t\"a\"=\"x\" \t", "V HKEY_CURRENT_USER\\T [a] 1:78000000 \"x\" @3\n"},
      {u"\"d\"=dword: 0000001e", "V HKEY_CURRENT_USER\\T [d] 4:1e000000 @3\n"},
      {u"\"d\"=dword:1E ;x", "V HKEY_CURRENT_USER\\T [d] 4:1e000000 @3\n"},
      {u"\"a\"=\"x\" tail", "refused 3: \"a\"=\"x\" tail\n"},
      {u"\"a\"=\"open", "refused 3: \"a\"=\"open\n"},
      {u"\"a\"==\"x\"", "refused 3: \"a\"==\"x\"\n"},
      {u"a=\"x\"", "refused 3: a=\"x\"\n"},
      {u"\"d\"=dword:123456789", "refused 3: \"d\"=dword:123456789\n"},
      {u"\"d\"=dword:", "refused 3: \"d\"=dword:\n"},
      {u"\"d\"=DWORD:1", "refused 3: \"d\"=DWORD:1\n"},
      {u"\"a\"=-", "-V HKEY_CURRENT_USER\\T [a] @3\n"},
      {u"\"a\"=- x", "refused 3: \"a\"=- x\n"},
      // Line ends: CR LF, a lone LF and a lone CR.
      {u"\"a\"=\"1\"\n\"b\"=\"2\"\r\"c\"=\"3\"",
       "V HKEY_CURRENT_USER\\T [a] 1:31000000 \"1\" @3\n"
       "V HKEY_CURRENT_USER\\T [b] 1:32000000 \"2\" @4\n"
       "V HKEY_CURRENT_USER\\T [c] 1:33000000 \"3\" @5\n"},
      // Hex data and its continuation lines.
      {u"\"b\"=hex:01, a0 ,FF", "V HKEY_CURRENT_USER\\T [b] 3:01a0ff @3\n"},
      {u"\"b\"=hex:", "V HKEY_CURRENT_USER\\T [b] 3: @3\n"},
      {u"\"b\"=hex:01,\\\r\n  02,\\\n\t03 ; end", "V HKEY_CURRENT_USER\\T [b] 3:010203 @3-5\n"},
      {u"\"b\"=hex(2):61,00,\\\r\n  00,00", "V HKEY_CURRENT_USER\\T [b] 2:61000000 @3-4\n"},
      {u"\"q\"=hex(b):01,02,03,04,05,06,07,08",
       "V HKEY_CURRENT_USER\\T [q] 11:0102030405060708 @3\n"},
      {u"\"b\"=hex:0", "refused 3: \"b\"=hex:0\n"},
      {u"\"b\"=hex:001", "refused 3: \"b\"=hex:001\n"},
      {u"\"b\"=hex:01 02", "refused 3: \"b\"=hex:01 02\n"},
      {u"\"b\"=hex:01,", "refused 3: \"b\"=hex:01,\n"},
      {u"\"b\"=hex:01,\\", "refused 3: \"b\"=hex:01,\\\n"},
      {u"\"b\"=hex:01,\\\r\n\r\n", "refused 3: \"b\"=hex:01,\\\n"},
      {u"\"b\"=hex(x):01", "refused 3: \"b\"=hex(x):01\n"},
      {u"\"b\"=text", "refused 3: \"b\"=text\n"},
      // Key lines.
      {u"[hkey_local_machine\\Software\\X]", "K hkey_local_machine\\Software\\X @3\n"},
      {u"[HKEY_CURRENT_USER\\Environment\\]", "K HKEY_CURRENT_USER\\Environment @3\n"},
      {u"  [HKEY_CURRENT_USER]  ", "K HKEY_CURRENT_USER @3\n"},
      {u"[HKEY_USERS\\.DEFAULT]", "K HKEY_USERS\\.DEFAULT (other root) @3\n"},
      {u"[-HKEY_CURRENT_USER\\T\\Sub]", "-K HKEY_CURRENT_USER\\T\\Sub @3\n"},
      {u"[HKCU\\Software]", "refused 3: [HKCU\\Software]\n"},
      {u"[HKEY_NOWHERE\\Software]", "refused 3: [HKEY_NOWHERE\\Software]\n"},
      {u"[HKEY_CURRENT_USER\\T\\open", "refused 3: [HKEY_CURRENT_USER\\T\\open\n"},
      {u"[HKEY_CURRENT_USER\\a]b]", "refused 3: [HKEY_CURRENT_USER\\a]b]\n"},
      {u"[HKEY_CURRENT_USER\\a] ; x", "refused 3: [HKEY_CURRENT_USER\\a] ; x\n"},
      {u"[HKEY_CURRENT_USER\\a\\\\b]", "refused 3: [HKEY_CURRENT_USER\\a\\\\b]\n"},
      {u"[HKEY_CURRENT_USER\\\\a]", "refused 3: [HKEY_CURRENT_USER\\\\a]\n"},
      // Spaces the editor does not take for blanks, and a second byte-order mark.
      {u"\u00A0[HKEY_CURRENT_USER\\U]", "refused 3: \u00A0[HKEY_CURRENT_USER\\U]\n"},
      {u"\u3000\"a\"=\"x\"", "refused 3: \u3000\"a\"=\"x\"\n"},
      {u"\uFEFF[HKEY_CURRENT_USER\\U]", "refused 3: \uFEFF[HKEY_CURRENT_USER\\U]\n"},
      // A value where no key is open is passed over by the editor.
      {u"[-HKEY_CURRENT_USER\\T]\r\n\"a\"=\"x\"",
       "-K HKEY_CURRENT_USER\\T @3\nrefused 4: \"a\"=\"x\"\n"},
      // A NUL ends the line for the editor where it does not end here.
      {u"\"a\"=\"x\"\0\"b\"=\"y\""sv, "refused 3: \"a\"=\"x\"<NUL>\"b\"=\"y\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.lines));
    EXPECT_EQ(Show(ReadRegScript(Text(kStart) + Text(c.lines))), kKeyShown + std::string(c.shown));
  }
}

TEST(ReadRegScript, TheFirstLineWithTextIsTheHeader) {
  const struct {
    const char16_t* text;
    RegScriptFormat format;
    const char* shown;
  } cases[] = {
      {u"\r\n  \r\nWindows Registry Editor Version 5.00  \r\n[HKEY_CURRENT_USER\\T]",
       RegScriptFormat::Version5, "K HKEY_CURRENT_USER\\T @4\n"},
      {u"REGEDIT4\n\n[HKEY_CURRENT_USER\\T]", RegScriptFormat::Regedit4,
       "K HKEY_CURRENT_USER\\T @3\n"},
      {u"[HKEY_CURRENT_USER\\T]", RegScriptFormat::None, "refused 1: [HKEY_CURRENT_USER\\T]\n"},
      {u"; note\r\nWindows Registry Editor Version 5.00", RegScriptFormat::None,
       "refused 1: ; note\n"},
      {u"Windows Registry Editor Version 5.0", RegScriptFormat::None,
       "refused 1: Windows Registry Editor Version 5.0\n"},
      {u"windows registry editor version 5.00", RegScriptFormat::None,
       "refused 1: windows registry editor version 5.00\n"},
      {u"", RegScriptFormat::None, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const RegScript s = ReadRegScript(c.text);
    EXPECT_EQ(s.format, c.format);
    EXPECT_EQ(Show(s), c.shown);
  }
}

// The reader passes over plain characters several at a time: quotes, escapes, brackets,
// doubled backslashes and line ends are found at every place in a line.
TEST(ReadRegScript, FindsQuotesEscapesAndBracketsWhereverTheyStand) {
  for (size_t pad = 0; pad < 10; ++pad) {
    SCOPED_TRACE(pad);
    const Text a(pad, u'a'), b(pad, u'b');
    const Text text = Text(kStart) + u"\"" + a + u"\\\"" + b + u"\"=\"" + b +
                      u"\\\\\"\r\n[HKEY_CURRENT_USER\\" + a + u"\\\\" + b + u"]\r\n";
    const RegScript s = ReadRegScript(text);
    ASSERT_EQ(s.entries.size(), 2u);
    EXPECT_TEXT(s.entries[1].name, a + u"\"" + b);
    EXPECT_TEXT(s.entries[1].string, b + u"\\");
    EXPECT_EQ(s.refusal.line, 4u);  // the doubled backslash
    const RegScript bracket =
        ReadRegScript(Text(kStart) + u"[HKEY_CURRENT_USER\\" + a + u"]" + b + u"]\n\"x\"=\"y\"");
    EXPECT_EQ(bracket.refusal.line, 3u);
  }
}

// What a reading keeps leaves the reading alone: the same entries (those kept), the same
// refusal; and each entry tells where its lines and its data stand in the text.
TEST(ReadRegScript, KeepsWhatItIsAskedToAndTellsWhereEachEntryStands) {
  const Text text =
      Text(kStart) +
      u"\"s\"=\"a\\\\b\" ; note\r\n  \"d\" = dword:0000002a\r\n"
      u"\"h\"=hex(2):41,00,\\\r\n  "
      u"00,00\r\n\"q\"=hex(4):2a,00,00,00\r\n\"gone\"=-\r\n[-HKEY_CURRENT_USER\\T\\U]\r\n"
      u"[HKEY_CURRENT_USER\\V]\r\n@=hex:01\r\nbroken\r\n\"late\"=\"x\"";
  const RegScript all = ReadRegScript(text);
  ASSERT_EQ(all.refusal.line, 12u);
  const struct {
    const char* as_written;  // the entry's lines
    const char* data;        // its data as written
  } expected[] = {
      {"[HKEY_CURRENT_USER\\T]", ""},
      {"\"s\"=\"a\\\\b\" ; note", "\"a\\\\b\""},
      {"  \"d\" = dword:0000002a", "0000002a"},
      {"\"h\"=hex(2):41,00,\\\r\n  00,00", "41,00,\\\r\n  00,00"},
      {"\"q\"=hex(4):2a,00,00,00", "2a,00,00,00"},  // a number, written as hex
      {"\"gone\"=-", ""},
      {"[-HKEY_CURRENT_USER\\T\\U]", ""},
      {"[HKEY_CURRENT_USER\\V]", ""},
      {"@=hex:01", "01"},
  };
  ASSERT_EQ(all.entries.size(), std::size(expected));
  for (size_t i = 0; i < all.entries.size(); ++i) {
    const RegScriptEntry& e = all.entries[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(ToUtf8(text.substr(e.begin, e.end - e.begin)), expected[i].as_written);
    if (e.kind == RegScriptEntry::Value) {
      EXPECT_EQ(ToUtf8(text.substr(e.data_begin, e.data_end - e.data_begin)), expected[i].data);
    }
  }

  for (int mask = 0; mask < 64; ++mask) {
    SCOPED_TRACE(mask);
    RegScriptKeep keep;
    keep.keys = (mask & 1) != 0;
    keep.deletions = (mask & 2) != 0;
    keep.quoted_values = (mask & 4) != 0;
    keep.dword_values = (mask & 8) != 0;
    keep.hex_values = (mask & 16) != 0;
    keep.entry_keys = (mask & 32) != 0;
    RegScript wanted = all;
    std::erase_if(wanted.entries, [&](const RegScriptEntry& e) {
      switch (e.kind) {
        case RegScriptEntry::Key:
          return !keep.keys;
        case RegScriptEntry::DeleteKey:
        case RegScriptEntry::DeleteValue:
          return !keep.deletions;
        case RegScriptEntry::Value:
          if (e.quoted) return !keep.quoted_values;
          return e.name == u"d" ? !keep.dword_values : !keep.hex_values;
      }
      return false;
    });
    if (!keep.entry_keys) {
      for (RegScriptEntry& e : wanted.entries) {
        e.key.clear();
        e.known_root = false;
      }
    }
    EXPECT_EQ(Show(ReadRegScript(text, keep)), Show(wanted));
  }
}

// The value keeps its name as the text writes it.
TEST(SetStringValues, ReplacesTheWholeValueWhereverItStandsAndNothingElse) {
  const Text text =
      u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\T]\r\n"
      u"  \"RegOwner\" = \"old\" ; c\r\n\"Other\"=\"\\\"RegOwner\\\"=\\\"\"\r\n"
      u"\"regowner\"=hex(1):00,00\n[HKEY_CURRENT_USER\\U]\n\"REGOWNER\"=\"\"";
  EXPECT_TEXT(SetStringValues(text, u"RegOwner", u"a\\\"b"),
              u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\T]\r\n"
              u"\"RegOwner\"=\"a\\\\\\\"b\"\r\n\"Other\"=\"\\\"RegOwner\\\"=\\\"\"\r\n"
              u"\"regowner\"=hex(1):00,00\n[HKEY_CURRENT_USER\\U]\n\"REGOWNER\"=\"a\\\\\\\"b\"");
  // Only the empty ones.
  EXPECT_TEXT(SetStringValues(text, u"RegOwner", u"n",
                              [](const RegScriptEntry& e) { return e.string.empty(); }),
              u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\T]\r\n"
              u"  \"RegOwner\" = \"old\" ; c\r\n\"Other\"=\"\\\"RegOwner\\\"=\\\"\"\r\n"
              u"\"regowner\"=hex(1):00,00\n[HKEY_CURRENT_USER\\U]\n\"REGOWNER\"=\"n\"");
}

}  // namespace
}  // namespace fl
