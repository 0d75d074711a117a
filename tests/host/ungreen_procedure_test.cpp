// The ungreen procedure against the fakes: its full trace on 32- and 64-bit Windows, the
// .NET precondition, the help option, a write-protected program folder, and two runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

std::vector<Text> ExpectedUnGreenTimeline(bool /*is64*/, bool help = true) {
  std::vector<Text> t = {u"reg",
                         u"+",
                         u"run \"C:\\Windows\\system32\\cmd.exe\" /C instsvc remove gds_db",
                         u"run \"C:\\Windows\\system32\\cmd.exe\" /C instreg remove gds_db",
                         u"reg",
                         u"+"};
  // Every file of which Extra\ConfigOrg holds the as-shipped copy goes back to where an
  // installation keeps it: the compiler configurations and rsvars.bat in bin, the dbExpress
  // connections in Extra\dbExpress, the FireDAC connection definitions in Extra\FireDAC.
  std::vector<std::pair<Text, Text>> files = {{u"rsvars.bat", u".\\bin\\"},
                                              {u"dbxconnections.ini", u".\\Extra\\dbExpress\\"},
                                              {u"FDConnectionDefs.ini", u".\\Extra\\FireDAC\\"}};
  for (const char16_t* cfg : test::kDelphiCfg)
    files.emplace_back(Text(cfg) + u".cfg", u".\\bin\\");
  for (const char16_t* cfg : test::kCBuilderCfg)
    files.emplace_back(Text(cfg) + u".cfg", u".\\bin\\");
  for (const auto& [name, to] : files) {
    t.push_back(u"run \"C:\\Windows\\system32\\cmd.exe\" /C copy /y .\\Extra\\ConfigOrg\\" + name +
                u" " + to);
    t.push_back(u"+");
  }
  if (help) t.push_back(u"run \"C:\\RAD\\Studio\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini");
  t.push_back(u"+");
  // Without a record, libraries and fonts go through the file system, and only those that
  // are the program folder's copies: this sample has none installed.
  t.push_back(u"+");
  t.insert(t.end(),
           {u"+", u"script gacutil", u"script tregsvr", u"write security.bat", u"script regasm",
            u"delete security.bat", u"delete security.txt", u"+", u"+", u"delete temp.reg"});
  return t;
}

// In which order the files are copied back is no fact of the installation: each copy with
// its advance, in sorted order.
std::vector<Text> CopiesSorted(std::vector<Text> t) {
  const auto is_copy = [&](size_t i) {
    return i + 1 < t.size() && t[i].find(u" /C copy /y ") != Text::npos && t[i + 1] == u"+";
  };
  for (size_t i = 0; i < t.size(); ++i) {
    std::vector<Text> copies;
    size_t end = i;
    for (; is_copy(end); end += 2)
      copies.push_back(t[end]);
    std::sort(copies.begin(), copies.end());
    for (size_t k = 0; k < copies.size(); ++k)
      t[i + 2 * k] = copies[k];
    i = std::max(i, end);
  }
  return t;
}

class UnGreenRun : public ::testing::TestWithParam<bool> {};

TEST_P(UnGreenRun, FullTraceAndRemovalText) {
  const bool is64 = GetParam();
  GreenBench b(is64);
  TMainForm& f = b.Start();
  // Nothing of the window's other options matters to ungreening.
  f.CheckBoxAllFile.SetChecked(false);
  f.CheckBoxAllFileCB.SetChecked(false);
  f.CheckBoxCreateLink.SetChecked(false);
  f.ComboBoxType.SetItemIndex(0);
  b.m.files.AddFile(b.m.shell.desktop + u"\\RAD Studio 11.lnk");
  b.m.files.AddFile(b.m.shell.desktop + u"\\Mine.lnk");
  f.ButtonUnGreen.Click();

  std::vector<Text> expected = ExpectedUnGreenTimeline(is64);
  expected.insert(expected.end() - 2, u"delete C:\\Users\\dev\\Desktop\\RAD Studio 11.lnk");
  EXPECT_EQ(test::Utf8All(CopiesSorted(b.timeline)), test::Utf8All(CopiesSorted(expected)));
  // The steps' advances and one per registration command.
  EXPECT_EQ(f.ProgressBar.Max(), 27 + 3 * 175);
  EXPECT_EQ(f.ProgressBar.Position(), 27 + 3 * 175);
  EXPECT_EQ(b.Advances(), 27);  // the three scripts move the bar without a repaint
  EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({test::GreenBench::Done(u"卸载成功！")}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Information);
  EXPECT_EQ(test::Utf8All(b.m.ui.trace),
            test::Utf8All({u"hourglass on", u"disable", u"enable", u"hourglass off",
                           u"message " + test::GreenBench::Done(u"卸载成功！")}));
  EXPECT_TRUE(b.m.files.FileExists(b.m.shell.desktop + u"\\Mine.lnk"));

  // Without a record, only deletions of what greening writes: not the older versions'
  // settings, not the user's own associations.
  const Text header = u"Windows Registry Editor Version 5.00";
  const Text sw = is64 ? u"SOFTWARE\\Wow6432Node\\" : u"SOFTWARE\\";
  ASSERT_EQ(b.imports.size(), 2u);
  EXPECT_TRUE(StartsWith(b.imports[0], header));
  EXPECT_EQ(FindNoCase(b.imports[0], header, 1), TextView::npos);
  for (const Text& kept :
       {u"[-HKEY_LOCAL_MACHINE\\" + sw + u"Embarcadero\\BDS\\22.0]",
        Text(u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\BDS\\22.0]"),
        Text(u"[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\IBS_gds_db]"),
        Text(u"\"CascadiaCode (TrueType)\"=-")})
    EXPECT_TRUE(ContainsNoCase(b.imports[0], kept)) << ToUtf8(kept);
  EXPECT_FALSE(ContainsNoCase(b.imports[0], u"[-HKEY_CURRENT_USER\\Software\\Borland]"));
  EXPECT_FALSE(
      ContainsNoCase(b.imports[0], u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\FireDAC]"));
  EXPECT_EQ(ContainsNoCase(b.imports[0], u"Wow6432Node"), is64);
  EXPECT_TRUE(ContainsNoCase(b.imports[1], u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.pas]"));
  EXPECT_TRUE(
      ContainsNoCase(b.imports[1], u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\BDS.PasFile]"));
  EXPECT_FALSE(ContainsNoCase(b.imports[1], u"HKEY_CURRENT_USER"));
  EXPECT_FALSE(ContainsNoCase(b.imports[1], u"HKEY_CLASSES_ROOT"));

  ASSERT_EQ(b.scripts.size(), 3u);
  for (const auto& script : b.scripts)
    EXPECT_EQ(script.size(), 175u);
  EXPECT_TEXT(b.scripts[0][0], u"gacutil.exe /uf bccbrow");
  EXPECT_TEXT(b.scripts[1][0], u"\"bin\\tregsvr.exe\" -q -u \"bin\\bccbrow.dll\"");
  EXPECT_TEXT(b.scripts[2][0],
              u"\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" "
              u"/unregister \"C:\\RAD\\Studio\\bin\\bccbrow.dll\"");
  EXPECT_TRUE(b.batches.empty());
  test::ExpectRegAsmWithSecurityOff(b);
  for (const char16_t* f : {u"\\temp.reg", u"\\temp.bat", u"\\security.bat"})
    EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + f)) << ToUtf8(f);
}

INSTANTIATE_TEST_SUITE_P(Bitness, UnGreenRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Win64" : "Win32"; });

TEST(UnGreen, WithoutDotNet4OnlyTheMessage) {
  GreenBench b(true);
  b.m.files.RemoveFile(test::kRegAsmPath);
  TMainForm& f = b.Start();
  const int max = f.ProgressBar.Max(), position = f.ProgressBar.Position();
  f.ButtonUnGreen.Click();
  EXPECT_EQ(test::Utf8All(b.m.ui.trace),
            test::Utf8All({u"message 没有安装Microsoft .NET Framework 4.5，无法进行卸载。"}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Information);
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_EQ(f.ProgressBar.Max(), max);
  EXPECT_EQ(f.ProgressBar.Position(), position);
  EXPECT_TRUE(f.FRegTexts.FRegBDSDel.empty());
}

TEST(UnGreen, HelpClearedSkipsH2RegButFillsTheBar) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.CheckBoxHelp.SetChecked(false);
  f.ButtonUnGreen.Click();
  EXPECT_EQ(test::Utf8All(CopiesSorted(b.timeline)),
            test::Utf8All(CopiesSorted(ExpectedUnGreenTimeline(false, false))));
  EXPECT_EQ(f.ProgressBar.Position(), 27 + 3 * 175);
  EXPECT_EQ(f.ProgressBar.Max(), 27 + 3 * 175);
  EXPECT_EQ(b.Messages().back(), test::GreenBench::Done(u"卸载成功！"));
}

TEST(UnGreen, WriteProtectedProgramFolderFailsAtTheFirstStep) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  // The log's folder is write-protected too.
  b.m.files.read_only_prefixes = {Text(kRoot) + u"\\",
                                  Text(u"C:\\ProgramData\\FernlightProtected\\")};
  b.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
  ASSERT_FALSE(f.CheckBoxBackup11.Enabled());
  f.ButtonUnGreen.Click();
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  // The log cannot be written either, and the message says so.
  const Text message = u"“删除注册表”这一步没有成功：" + f.LastOutcome.fatal_detail + u"\n\n" +
                       f.LastOutcome.fatal_advice +
                       u"\n\n运行记录无法写入：C:\\ProgramData\\FernlightProtected\\fernlight.log";
  EXPECT_TRUE(ContainsNoCase(f.LastOutcome.fatal_detail, u"temp.reg"));
  EXPECT_FALSE(b.m.files.FileExists(test::kRunLog));
  EXPECT_EQ(test::Utf8All(b.m.ui.trace), test::Utf8All({u"hourglass on", u"disable", u"enable",
                                                        u"hourglass off", u"message " + message}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Error);
  EXPECT_TRUE(f.CheckBoxBackup11.Enabled());  // CheckRAD ran
  EXPECT_EQ(f.ProgressBar.Position(), 0);
  EXPECT_EQ(f.ProgressBar.Max(), 27 + 3 * 175);
}

TEST(UnGreen, TwiceInARowBothSucceed) {
  GreenBench b(true);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  for (const Text& link : b.m.shell.link_order)
    b.m.files.AddFile(link, "link");
  b.timeline.clear();
  f.ButtonUnGreen.Click();
  std::vector<Text> first = b.timeline;
  b.timeline.clear();
  f.ButtonUnGreen.Click();
  // The first run puts the record back (the shortcuts greening made go, the mark that it
  // was put back is left); the second finds nothing of greening's left and removes nothing.
  const auto links_gone = std::remove_if(first.begin(), first.end(), [](const Text& t) {
    return StartsWith(t, u"delete C:\\Users\\dev\\Desktop\\") ||
           t == u"write fernlight-ungreened.txt";
  });
  EXPECT_EQ(first.end() - links_gone, 7);
  first.erase(links_gone, first.end());
  EXPECT_EQ(std::count(first.begin(), first.end(), u"reg"), 0);
  EXPECT_EQ(test::Utf8All(b.timeline), test::Utf8All(first));
  EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({test::GreenBench::Done(u"绿化成功：）"),
                                                        test::GreenBench::Done(u"卸载成功！"),
                                                        test::GreenBench::Done(u"卸载成功！")}));
  EXPECT_EQ(f.ProgressBar.Position(), 27 + 3 * 175);
}

}  // namespace
}  // namespace fl
