// The ungreen procedure against the fakes: its full trace on 32- and 64-bit Windows, the
// .NET precondition, the help option, a write-protected program folder, and two runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "green/procedures.h"
#include "record/mark.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

// The success message of an ungreening without a record.
const Text kNoRecordDone = u"卸载成功！\n没有可信的绿化前记录，只删除了绿化本身写入的内容。";

std::vector<Text> ExpectedUnGreenTimeline(bool /*is64*/, bool help = true) {
  std::vector<Text> t = {u"reg",
                         u"+",
                         u"run \"C:\\RAD\\Studio\\instsvc.exe\" remove gds_db",
                         u"run \"C:\\RAD\\Studio\\instreg.exe\" remove gds_db",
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
    t.push_back(u"write " + to.substr(2) + name);
    t.push_back(u"+");
  }
  if (help) t.push_back(u"run \"C:\\RAD\\Studio\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini");
  t.push_back(u"+");
  // Without a record, libraries and fonts go through the file system, and only those that
  // are the program folder's copies: this sample has none installed.
  t.push_back(u"+");
  t.insert(t.end(), {u"+", u"script gacutil", u"script tregsvr", u"script regasm", u"+", u"+"});
  return t;
}

// In which order the files are copied back is no fact of the installation: each copy with
// its advance, in sorted order.
std::vector<Text> CopiesSorted(std::vector<Text> t) {
  const auto is_copy = [&](size_t i) {
    return i + 1 < t.size() && StartsWith(t[i], u"write ") && t[i + 1] == u"+";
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
  b.GreenedByAnEarlierVersion();
  // One of the six names leads to this folder's IDE: greening made it. Another of them the
  // user made to a program of his own.
  const Text ours = b.m.shell.desktop + u"\\RAD Studio 11.lnk";
  const Text theirs = b.m.shell.desktop + u"\\Delphi 11.lnk";
  b.m.files.AddFile(ours);
  b.m.shell.links[ours] = {Text(kRoot) + u"\\bin\\bds.exe", u"", Text(kRoot) + u"\\bin\\"};
  b.m.files.AddFile(theirs);
  b.m.shell.links[theirs] = {u"D:\\Delphi 11\\bin\\bds.exe", u"-pDelphi", u""};
  b.m.files.AddFile(b.m.shell.desktop + u"\\Mine.lnk");
  f.ButtonUnGreen.Click();
  // The window keeps answering while every outside command of the run runs.
  ASSERT_FALSE(b.m.processes.pumped.empty());
  EXPECT_EQ(b.m.processes.pumped, std::vector<bool>(b.m.processes.pumped.size(), true));

  std::vector<Text> expected = ExpectedUnGreenTimeline(is64);
  expected.insert(expected.end() - 1, u"delete C:\\Users\\dev\\Desktop\\RAD Studio 11.lnk");
  EXPECT_EQ(test::Utf8All(CopiesSorted(b.timeline)), test::Utf8All(CopiesSorted(expected)));
  // The steps' advances and one per registration command.
  EXPECT_EQ(f.ProgressBar.Max(), 27 + GreenBench::Commands(b.is64, true));
  EXPECT_EQ(f.ProgressBar.Position(), 27 + GreenBench::Commands(b.is64, true));
  EXPECT_EQ(b.Advances(), 27);  // the three scripts move the bar without a repaint
  EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({b.Done(kNoRecordDone, test::kUnGreenLog)}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Information);
  // No record it can trust: it asked first, and went on when the user said yes.
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures), test::Utf8All({}));
  ASSERT_EQ(b.m.ui.questions.size(), 1u);
  EXPECT_TRUE(StartsWith(b.m.ui.questions[0].text, u"没有找到可信的绿化前记录。"));
  EXPECT_EQ(b.m.ui.questions[0].kind, Question::YesNo);
  EXPECT_EQ(test::Utf8All(b.m.ui.trace),
            test::Utf8All({u"hourglass on", u"disable", u"enable", u"hourglass off",
                           u"message " + b.Done(kNoRecordDone, test::kUnGreenLog)}));
  EXPECT_TRUE(b.m.files.FileExists(b.m.shell.desktop + u"\\Mine.lnk"));
  EXPECT_TRUE(b.m.files.FileExists(theirs));

  // Without a record, only what greening writes and is provably this folder's: no tree goes
  // whole but the user's own settings of this version (backed up first), not the older
  // versions' settings, not the shared keys, not the associations' keys.
  const Text header = u"Windows Registry Editor Version 5.00";
  const Text sw = is64 ? u"SOFTWARE\\Wow6432Node\\" : u"SOFTWARE\\";
  ASSERT_EQ(b.imports.size(), 2u);
  EXPECT_TRUE(StartsWith(b.imports[0], header));
  EXPECT_EQ(FindNoCase(b.imports[0], header, 1), TextView::npos);
  EXPECT_TRUE(
      ContainsNoCase(b.imports[0], u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\BDS\\22.0]"));
  // The version key's RootDir, which leads here, goes; the key goes once empty.
  EXPECT_TRUE(ContainsNoCase(
      b.imports[0], u"[HKEY_LOCAL_MACHINE\\" + sw + u"Embarcadero\\BDS\\22.0]\r\n\"RootDir\"=-"))
      << ToUtf8(b.imports[0]);
  for (const Text& imported : b.imports) {
    EXPECT_FALSE(ContainsNoCase(imported, u"[-HKEY_LOCAL_MACHINE")) << ToUtf8(imported);
    EXPECT_FALSE(ContainsNoCase(imported, u"[-HKEY_CLASSES_ROOT"));
    EXPECT_FALSE(ContainsNoCase(imported, u"Software\\Borland"));
    EXPECT_FALSE(ContainsNoCase(imported, u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\FireDAC]"));
  }
  EXPECT_FALSE(ContainsNoCase(b.imports[1], u"HKEY_CURRENT_USER"));

  // What greening registered, each with its own tool: the strong-named assemblies out of
  // the cache, the servers and type libraries, the assemblies.
  ASSERT_EQ(b.scripts.size(), 3u);
  ASSERT_EQ(b.scripts[0].size(), size_t(test::kSampleStrongNamed));
  EXPECT_TRUE(GreenBench::OnAssembliesOnly(b.scripts[0]));
  EXPECT_TEXT(b.scripts[0][0], u"gacutil.exe /uf Borland.Build.Tasks.Common");
  EXPECT_EQ(test::Utf8All(b.scripts[1]), test::Utf8All(b.ExpectedRegSvr(false)));
  ASSERT_EQ(b.scripts[2].size(), size_t(test::kSampleAssemblies));
  EXPECT_TRUE(GreenBench::OnAssembliesOnly(b.scripts[2]));
  EXPECT_TEXT(b.scripts[2][0],
              u"\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" "
              u"/unregister \"C:\\RAD\\Studio\\bin\\Borland.Build.Tasks.Common.dll\"");
  EXPECT_TRUE(b.batches.empty());
  test::ExpectRegAsmWithSecurityOff(b);
  for (const char16_t* f : {u"\\temp.reg", u"\\temp.bat", u"\\security.txt"})
    EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + f)) << ToUtf8(f);
  EXPECT_TRUE(b.m.files.ListDirectory(test::kFakeTemp).empty());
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
  EXPECT_TRUE(f.FRegTexts.bds_del.empty());
}

TEST(UnGreen, HelpClearedSkipsH2RegButFillsTheBar) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  b.GreenedByAnEarlierVersion();
  f.CheckBoxHelp.SetChecked(false);
  f.ButtonUnGreen.Click();
  EXPECT_EQ(test::Utf8All(CopiesSorted(b.timeline)),
            test::Utf8All(CopiesSorted(ExpectedUnGreenTimeline(false, false))));
  EXPECT_EQ(f.ProgressBar.Position(), 27 + GreenBench::Commands(b.is64, true));
  EXPECT_EQ(f.ProgressBar.Max(), 27 + GreenBench::Commands(b.is64, true));
  EXPECT_EQ(b.Messages().back(), b.Done(kNoRecordDone, test::kUnGreenLog));
}

// The first step's registry script goes to the run's temporary folder: when that cannot be
// made, nothing runs.
TEST(UnGreen, WriteProtectedTemporaryAndProgramFoldersFailAtTheFirstStep) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  b.GreenedByAnEarlierVersion();
  b.m.files.read_only_prefixes = {Text(kRoot) + u"\\", Text(test::kFakeTemp) + u"\\"};
  ASSERT_FALSE(f.CheckBoxBackup11.Enabled());
  f.ButtonUnGreen.Click();
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  // The log lies in the protected folder, and keeps the failure.
  const Text message = u"“删除注册表”这一步没有成功：" + f.LastOutcome.fatal_detail + u"\n\n" +
                       f.LastOutcome.fatal_advice + u"\n\n运行记录：" + test::kRunLog;
  EXPECT_TRUE(ContainsNoCase(f.LastOutcome.fatal_detail, test::kFakeRunTemp));
  EXPECT_NE(b.Log(test::kUnGreenLog).find(ToUtf8(f.LastOutcome.fatal_detail)), std::string::npos);
  EXPECT_EQ(test::Utf8All(b.m.ui.trace), test::Utf8All({u"hourglass on", u"disable", u"enable",
                                                        u"hourglass off", u"message " + message}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Error);
  EXPECT_TRUE(f.CheckBoxBackup11.Enabled());  // CheckRAD ran
  EXPECT_EQ(f.ProgressBar.Position(), 0);
  EXPECT_EQ(f.ProgressBar.Max(), 27 + GreenBench::Commands(b.is64, true));
}

TEST(UnGreen, TheSecondOfTwoFindsTheFolderNoLongerGreened) {
  // 32-bit: the bench's registry editor writes the version key in the 32-bit view only.
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  for (const Text& link : b.m.shell.link_order)
    b.m.files.AddFile(link, "link");
  b.timeline.clear();
  f.ButtonUnGreen.Click();
  // The first run puts the record back: the shortcuts greening made go, mark and record go.
  EXPECT_EQ(std::count(b.timeline.begin(), b.timeline.end(), u"reg"), 0);
  EXPECT_EQ(std::count_if(
                b.timeline.begin(), b.timeline.end(),
                [](const Text& t) { return StartsWith(t, u"delete C:\\Users\\dev\\Desktop\\"); }),
            6);
  GreenMark mark;
  EXPECT_FALSE(ReadMark(b.m.registry, kRoot, mark));
  // The last mark took its keys along.
  EXPECT_FALSE(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Fernlight"));
  b.timeline.clear();
  b.m.processes.trace.clear();
  b.m.ui.questions.clear();
  f.ButtonUnGreen.Click();
  // The second finds no mark: it refuses, asks nothing and changes nothing.
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::NotGreened);
  EXPECT_EQ(test::Utf8All(b.Messages()),
            test::Utf8All({b.Done(u"绿化成功：）", test::kGreenLog),
                           b.Done(u"卸载成功！", test::kUnGreenLog,
                                  GreenBench::Unregistered(GreenBench::Commands(b.is64, false))),
                           NotGreenedText(kRoot)}));
  EXPECT_TRUE(b.m.ui.questions.empty());
}

}  // namespace
}  // namespace fl
