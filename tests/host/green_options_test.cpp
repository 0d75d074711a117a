// How the option controls of the main window change a green run, and how the owner and
// organisation texts and the configuration files' encodings come through.
#include <gtest/gtest.h>

#include <algorithm>

#include "green/procedures.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

// Matches whole entries only, so counting "reg" takes in imports and never a "run ..." or "script
// ..." entry that happens to contain those letters.
int CountOf(const std::vector<Text>& v, TextView entry) {
  return int(std::count(v.begin(), v.end(), Text(entry)));
}

// The timeline between the InterBase commands and the first configuration file.
std::vector<std::string> AssociationSteps(const GreenBench& b) {
  const auto& t = b.timeline;
  auto from = std::find_if(t.begin(), t.end(), [](const Text& e) {
    return StartsWith(e, u"run \"C:\\RAD\\Studio\\instreg.exe\"");
  });
  auto to = std::find(t.begin(), t.end(), Text(u"write bin\\dcc32.cfg"));
  EXPECT_TRUE(from != t.end() && to != t.end());
  return test::Utf8All(std::vector<Text>(from + 1, to));
}

TEST(GreenOptions, NoAssociationTickedStillAdvancesTwice) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.CheckBoxAllFile.SetChecked(false);
  f.CheckBoxAllFileCB.SetChecked(false);
  f.ButtonGreen.Click();
  EXPECT_EQ(AssociationSteps(b), (std::vector<std::string>{"+", "+"}));
  EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog));
}

TEST(GreenOptions, TickedItemsOnlyAndThoseWithATemplate) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  // The text before "(" selects the template and the text inside the brackets does not matter:
  // ".dfm(x)" still imports .dfm. The four items cover a normal name, a name without a template, a
  // missing bracket and an arbitrary bracket text.
  f.CheckListBoxFile.SetItems({u".pas(BDS.PasFile)", u".xyz(BDS.XyzFile)", u"dpr", u".dfm(x)"});
  // With every item ticked, only the name and the template lookup can decide which ones are
  // imported.
  for (size_t i = 0; i < 4; ++i)
    f.CheckListBoxFile.SetItemChecked(i, true);
  f.CheckListBoxFileCB.SetItemChecked(0, false);  // .c
  f.CheckListBoxFileCB.SetItemChecked(3, false);  // .h
  f.ButtonGreen.Click();
  // .pas and .dfm; .xyz has no template, "dpr" no "(" and so no name; then .cbproj .cpp .hpp .rc
  EXPECT_EQ(AssociationSteps(b),
            (std::vector<std::string>{"reg", "+", "reg", "+", "+", "reg", "+", "reg", "+", "reg",
                                      "+", "reg", "+", "+"}));
  // Index 0 is the main import, so the associations start at 1: two from the first list, then
  // .cbproj, .cpp, .hpp and .rc at 3 to 6.
  EXPECT_TRUE(ContainsNoCase(b.imports[1], u"\\Classes\\.PAS]"));
  EXPECT_TRUE(ContainsNoCase(b.imports[2], u"\\Classes\\.DFM]"));
  EXPECT_TRUE(ContainsNoCase(b.imports[3], u"\\Classes\\.CBPROJ]"));
  EXPECT_TRUE(ContainsNoCase(b.imports[6], u"\\Classes\\.rc]"));
}

TEST(GreenOptions, CBuilderClearedSkipsItsAssociationsAndConfigurations) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.CheckBoxGreenCB.SetChecked(false);
  f.CheckListBoxFileCB.SetItemChecked(0, true);  // a tick left in the list counts for nothing
  f.ButtonGreen.Click();
  std::vector<std::string> expected;
  for (int i = 0; i < 13; ++i)
    expected.insert(expected.end(), {"reg", "+"});
  expected.insert(expected.end(), {"+", "+"});
  EXPECT_EQ(AssociationSteps(b), expected);
  for (const char16_t* n : test::kDelphiCfg)
    EXPECT_TRUE(b.Contains(u"write bin\\" + Text(n) + u".cfg")) << ToUtf8(n);
  for (const char16_t* n : test::kCBuilderCfg)
    EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\bin\\" + n + u".cfg")) << ToUtf8(n);
  EXPECT_EQ(b.Advances(), 51 - 6 - 8);
  EXPECT_EQ(f.ProgressBar.Position(), 51 - 6 - 8 + GreenBench::Commands(false, false));
  EXPECT_EQ(f.ProgressBar.Max(), f.ProgressBar.Position());
}

// One option changed against the default run: what appears or goes, and the advances.
TEST(GreenOptions, EachOptionAddsOrRemovesItsOwnWork) {
  GreenBench base(true);
  base.Start().ButtonGreen.Click();
  const int base_advances = base.Advances();
  const int base_regs = CountOf(base.timeline, u"reg");
  const Text h2reg = u"run \"C:\\RAD\\Studio\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini";

  struct Case {
    const char* name;
    std::function<void(GreenBench&, TMainForm&)> change;
    int regs;     // change in imports
    int batches;  // scripts run (three: gacutil too)
    std::function<void(GreenBench&)> check;
  };
  const Case cases[] = {
      {"help cleared", [](GreenBench&, TMainForm& f) { f.CheckBoxHelp.SetChecked(false); }, 0, 2,
       [&](GreenBench& b) { EXPECT_FALSE(b.Contains(h2reg)); }},
      {"IDE Fix Pack cleared",
       [](GreenBench&, TMainForm& f) { f.CheckBoxExportIDEFixPack.SetChecked(false); }, -1, 2,
       [](GreenBench& b) {
         for (const Text& i : b.imports)
           EXPECT_FALSE(ContainsNoCase(i, u"\"IDEFixPack\"="));
       }},
      {"speed pack cleared",
       [](GreenBench&, TMainForm& f) { f.CheckBoxExportCompiler.SetChecked(false); }, -3, 2,
       [](GreenBench& b) {
         for (const Text& i : b.imports)
           EXPECT_FALSE(ContainsNoCase(i, u"CompilerSpeedPack"));
       }},
      {"no 64-bit speed pack file",
       [](GreenBench& b, TMainForm&) {
         b.m.files.RemoveFile(Text(kRoot) +
                              u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack64.dll");
       },
       -1, 2,
       [](GreenBench& b) {
         for (const Text& i : b.imports)
           EXPECT_FALSE(ContainsNoCase(i, u"CompilerSpeedPack64"));
       }},
      {"shortcuts cleared",
       [](GreenBench& b, TMainForm& f) {
         f.CheckBoxCreateLink.SetChecked(false);
         b.m.files.AddFile(b.m.shell.desktop + u"\\Delphi 11.lnk", "mine");
       },
       0, 2,
       [](GreenBench& b) {
         EXPECT_TRUE(b.m.shell.links.empty());
         EXPECT_EQ(b.m.files.Content(b.m.shell.desktop + u"\\Delphi 11.lnk"), "mine");
       }},
      {"plain mode runs Gacutil first",
       [](GreenBench&, TMainForm& f) { f.ComboBoxType.SetItemIndex(1); }, 0, 3,
       [](GreenBench& b) {
         EXPECT_TRUE(StartsWith(b.scripts[0][0], u"gacutil.exe /if \"C:\\RAD\\Studio\\bin\\"));
         EXPECT_TRUE(ContainsNoCase(b.scripts[1][0], u"tregsvr.exe"));
         EXPECT_TRUE(ContainsNoCase(b.scripts[2][0], u"regasm.exe"));
       }},
      {"Android cleared",
       [](GreenBench&, TMainForm& f) { f.CheckBoxGreenAndroid.SetChecked(false); }, -1, 2,
       [](GreenBench& b) {
         // The main import made the version key; the Android step would add the value.
         EXPECT_TEXT(b.m.registry.GetString(RegRoot::LocalMachine,
                                            u"SOFTWARE\\Embarcadero\\BDS\\22.0", u"AndroidPath"),
                     u"");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(true);
    TMainForm& f = b.Start();
    c.change(b, f);
    f.ButtonGreen.Click();
    EXPECT_EQ(CountOf(b.timeline, u"reg"), base_regs + c.regs);
    EXPECT_EQ(int(b.scripts.size()), c.batches);
    EXPECT_EQ(b.Registrations(), GreenBench::Commands(true, c.batches == 3));
    // Skipped work still moves the bar; a script moves it without a repaint.
    EXPECT_EQ(b.Advances(), base_advances);
    EXPECT_EQ(f.ProgressBar.Max(), base_advances + b.Registrations());
    EXPECT_EQ(f.ProgressBar.Position(), f.ProgressBar.Max());
    c.check(b);
    EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog));
  }
}

TEST(GreenOptions, OwnerAndCompanyCannotBreakTheImport) {
  struct Case {
    const char16_t* typed;
    const char16_t* stored;  // between the quotes
  };
  // Quotes and backslashes gain a backslash, and a tab or line break becomes a space, with CR LF
  // giving a single one. The text with the forged key section thus stays inside one quoted value.
  const Case cases[] = {
      {u"Ada", u"Ada"},
      {u"", u""},
      {u"Ada \"The Countess\"", u"Ada \\\"The Countess\\\""},
      {u"C:\\Users\\ada\\", u"C:\\\\Users\\\\ada\\\\"},
      {u"Ada\r\nLovelace", u"Ada Lovelace"},
      {u"x\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"Run\"=\"calc",
       u"x\\\" [HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Evil] \\\"Run\\\"=\\\"calc"},
      {u"a\tb\nc", u"a b c"},
      {u"莱布尼茨", u"莱布尼茨"},
  };
  // Zero means not measured yet. The harmless first case sets the line count, and a later text
  // that broke out of its value would change it.
  size_t plain_lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    GreenBench b(false);
    TMainForm& f = b.Start();
    f.EditRegOwner.SetText(c.typed);
    f.EditRegCompany.SetText(c.typed);
    f.ButtonGreen.Click();
    ASSERT_FALSE(b.imports.empty());
    const std::vector<Text> lines = SplitLines(b.imports[0]);
    if (plain_lines == 0) plain_lines = lines.size();
    EXPECT_EQ(lines.size(), plain_lines);
    const Text owner = u"\"RegOwner\"=\"" + Text(c.stored) + u"\"";
    const Text company = u"\"RegCompany\"=\"" + Text(c.stored) + u"\"";
    // Compares whole lines, so anything left over after the closing quote fails as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), owner), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), company), 1);
    // The default value must be gone even when the typed text is empty: empty is stored as empty.
    EXPECT_FALSE(ContainsNoCase(b.imports[0], u"\"RegOwner\"=\"User\""));
  }
}

// The rewritten file keeps the source's encoding and mark, with CR LF after every line.
TEST(GreenOptions, ConfigurationFilesKeepTheirEncoding) {
  const std::string install = "C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0";
  // Widens each character with a zero high byte, which is correct for ASCII input only.
  auto utf16 = [](const std::string& ascii, bool mark) {
    std::string out = mark ? "\xFF\xFE" : "";
    for (char c : ascii)
      out += std::string{c, '\0'};
    return out;
  };
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  // The sources end lines with LF, CR LF or a lone CR, and some lack a final break; each line
  // comes out with CR LF. The ANSI byte E9 must pass through unconverted. The big-endian strings
  // need explicit lengths because they contain zero bytes: a, CR, b is 6 bytes and becomes a, CR,
  // LF, b, CR, LF, 12 bytes. An empty file has no line and so gains no break.
  const Case cases[] = {
      {"ANSI", "-u\"" + install + "\\lib\"\n-\xE9t\xE9",
       "-u\"C:\\RAD\\Studio\\lib\"\r\n-\xE9t\xE9\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBF-u\"" + install + "\\lib\"\r\n-\xC3\xA9\r\n",
       "\xEF\xBB\xBF-u\"C:\\RAD\\Studio\\lib\"\r\n-\xC3\xA9\r\n"},
      {"UTF-16LE with mark", utf16("-u\"" + install + "\\lib\"\r-x", true),
       utf16("-u\"C:\\RAD\\Studio\\lib\"\r\n-x\r\n", true)},
      {"big-endian UTF-16 with mark", "\xFE\xFF" + std::string("\0a\0\r\0b", 6),
       "\xFE\xFF" + std::string("\0a\0\r\0\n\0b\0\r\0\n", 12)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(false);
    // Takes the place of the file the bench laid out, and must be there before the click that
    // reads it.
    b.m.files.AddFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\dcc64.cfg", c.source);
    b.Start().ButtonGreen.Click();
    // Compares raw bytes, so a lost mark or a changed encoding shows up as well as wrong text.
    EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\dcc64.cfg"), c.expected);
  }
}

}  // namespace
}  // namespace fl
