// A running IDE stops greening, ungreening and restoring before anything changes, and the
// procedures that destroy what the user has ask first.
#include <gtest/gtest.h>

#include "backup/restore.h"
#include "system/running_programs.h"
#include "system/text_files.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

constexpr char16_t kIde[] = u"C:\\RAD\\Studio\\bin\\bds.exe";

TEST(RunningPrograms, OnlyThoseOfTheFolderOrOfTheName) {
  const std::vector<RunningProgram> all = {
      {1, u"C:\\RAD\\Studio\\bin\\bds.exe"},
      {2, u"c:\\rad\\studio\\BIN64\\Tool.EXE"},  // letter case ignored
      {3, u"C:\\RAD\\Studio 11\\bin\\bds.exe"},  // a folder whose name goes on
      {4, u"C:\\RAD\\StudioX.exe"},
      {5, u"C:\\Windows\\explorer.exe"},
      {6, u"bds.exe"},  // its path could not be read
      {7, u"D:\\Other\\BDS.EXE"},
      {8, u"C:\\RAD\\Studio"},  // the folder itself is no program in it
  };
  auto ids = [](const std::vector<RunningProgram>& found) {
    std::vector<uint32_t> out;
    for (const RunningProgram& p : found)
      out.push_back(p.id);
    return out;
  };
  EXPECT_EQ(ids(ProgramsUnder(all, u"C:\\RAD\\Studio", u"C:\\Windows")),
            (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(ids(ProgramsUnder(all, u"C:\\RAD\\Studio\\", u"C:\\Windows")),
            (std::vector<uint32_t>{1, 2}));
  // A copy in a drive root: the Windows programs there are not the IDE's.
  EXPECT_EQ(ids(ProgramsUnder(all, u"C:", u"C:\\Windows")), (std::vector<uint32_t>{1, 2, 3, 4, 8}));
  EXPECT_EQ(ids(ProgramsNamed(all, u"bds.exe")), (std::vector<uint32_t>{1, 3, 6, 7}));
}

// The question names each program; nothing has changed while it is asked, and Cancel
// leaves everything as it was.
TEST(RunningIde, GreenAndUnGreenStopUntilTheFolderProgramsEnd) {
  for (const bool green : {true, false}) {
    SCOPED_TRACE(green ? "green" : "ungreen");
    GreenBench b(false);
    TMainForm& f = b.Start();
    b.m.processes.running = {{4711, kIde}, {12, u"C:\\Windows\\system32\\notepad.exe"}};
    // Only a greened folder is ungreened at all.
    if (!green) b.GreenedByAnEarlierVersion();
    b.m.ui.answers = {true, false};  // ungreen: Yes to its question; then Cancel
    if (green) b.m.ui.answers = {false};
    (green ? f.ButtonGreen : f.ButtonUnGreen).Click();
    const auto& q = b.m.ui.questions;
    ASSERT_EQ(q.size(), green ? 1u : 2u);
    EXPECT_EQ(q.back().kind, Question::RetryCancel);
    EXPECT_TEXT(q.back().text, u"以下程序正在运行，" + Text(green ? u"绿化" : u"卸载") +
                                   u"前请先关闭：\nC:\\RAD\\Studio\\bin\\bds.exe（进程号4711）\n"
                                   u"关闭后请点“重试”；点“取消”则不做任何更改。");
    EXPECT_TRUE(b.timeline.empty());
    EXPECT_TRUE(b.m.processes.trace.empty());
    EXPECT_TRUE(b.m.ui.messages.empty());
    EXPECT_TRUE(f.LastOutcome.commands.empty() && !f.LastOutcome.completed);
    // The log keeps the refused run and its question.
    const std::string log = b.Log(green ? test::kGreenLog : test::kUnGreenLog);
    EXPECT_NE(log.find(ToUtf8(u"结果：拒绝，未做任何更改")), std::string::npos) << log;
    // Greening wrote nothing; the earlier greening's version key stays as it was.
    EXPECT_EQ(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"),
              !green);
  }
}

TEST(RunningIde, RetryAfterTheIdeEndedGoesAhead) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  b.m.processes.running = {{4711, kIde}};
  // The user closes the IDE while the question is shown, then says Retry.
  b.m.processes.on_list = [&] {
    if (b.m.processes.lists == 2) b.m.processes.running.clear();
  };
  b.m.ui.answers = {true};
  f.ButtonGreen.Click();
  EXPECT_EQ(b.m.ui.questions.size(), 1u);
  EXPECT_EQ(b.m.processes.lists, 2);
  EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog));
}

// Each Retry looks again; the question comes back while the program still runs.
TEST(RunningIde, RetryWhileItStillRunsAsksAgain) {
  test::FakeMachine m;
  m.processes.running = {{7, u"D:\\x\\bds.exe"}};
  m.ui.answers = {true, true, false};
  Services s = m.services();
  EXPECT_FALSE(IdeEnded(s, u"恢复"));
  EXPECT_EQ(m.ui.questions.size(), 3u);
  EXPECT_EQ(m.processes.lists, 3);
}

TEST(Confirm, UnGreenAsksFirstAndNoChangesNothing) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  b.timeline.clear();
  b.m.processes.trace.clear();
  b.m.ui.messages.clear();
  const auto before =
      b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
  ASSERT_TRUE(before);
  b.m.ui.answers = {false};
  f.ButtonUnGreen.Click();
  ASSERT_EQ(b.m.ui.questions.size(), 1u);
  EXPECT_EQ(b.m.ui.questions[0].kind, Question::Confirm);
  EXPECT_TRUE(ContainsNoCase(b.m.ui.questions[0].text, u"确定要卸载吗？"));
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_TRUE(b.m.ui.messages.empty());
  EXPECT_EQ(b.m.processes.lists, 1) << "only greening looked for running programs";
  EXPECT_TRUE(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"));
}

struct RestoreBench {
  test::FakeMachine m;
  Services sv = m.services();
  ProgramContext ctx{sv, u"C:\\RAD\\Studio", u""};
  RestoreBench() {
    m.files.AddDirectory(u"C:\\RAD\\Studio");
    m.files.AddDirectory(u"D:\\b");
    m.ui.open_answer = u"D:\\b\\x.reg";
    SaveUnicodeText(m.files, u"D:\\b\\x.reg",
                    u"Windows Registry Editor Version 5.00\r\n\r\n"
                    u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"3\"\r\n");
    m.registry.SetString(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\22.0", u"Old", u"1");
  }
};

// Any bds.exe, wherever it lies, writes its settings back when it closes.
TEST(RunningIde, RestoreWaitsForAnyBdsExe) {
  for (int mode : {0, 1}) {
    RestoreBench r;
    r.m.processes.running = {{31, u"D:\\Embarcadero\\Studio\\21.0\\bin\\bds.exe"}};
    r.m.ui.answers = {false};
    RestoreSettings(r.ctx, mode == 0 ? RestoreMode::Overwrite : RestoreMode::Fresh, u"D:\\b");
    ASSERT_EQ(r.m.ui.questions.size(), 1u);
    EXPECT_TRUE(ContainsNoCase(r.m.ui.questions[0].text,
                               u"恢复前请先关闭：\nD:\\Embarcadero\\Studio\\21.0\\bin\\bds.exe"));
    EXPECT_TRUE(r.m.ui.dialogs.empty());
    EXPECT_TRUE(r.m.processes.trace.empty());
    EXPECT_TRUE(r.m.ui.messages.empty());
  }
}

TEST(Confirm, FreshRestoreAsksBeforeDeletingAndNoKeepsTheSettings) {
  RestoreBench r;
  r.m.ui.answers = {false};
  RestoreSettings(r.ctx, RestoreMode::Fresh, u"D:\\b");
  ASSERT_EQ(r.m.ui.questions.size(), 1u);
  EXPECT_EQ(r.m.ui.questions[0].kind, Question::Confirm);
  EXPECT_TEXT(r.m.ui.questions[0].text,
              u"全新恢复将先删除现有的全部RAD Studio 11设置（HKEY_CURRENT_USER\\Software\\"
              u"Embarcadero\\BDS\\22.0），再导入文件中的设置。\n确定要全新恢复吗？");
  EXPECT_TRUE(r.m.processes.trace.empty());
  EXPECT_TRUE(r.m.ui.messages.empty());
  test::FakeKey* k = r.m.registry.Find(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\22.0");
  ASSERT_NE(k, nullptr);
  EXPECT_NE(k->FindValue(u"Old"), nullptr);

  // The overwrite kind removes nothing and asks nothing.
  RestoreBench o;
  o.m.ui.answers = {false};
  RestoreSettings(o.ctx, RestoreMode::Overwrite, u"D:\\b");
  EXPECT_TRUE(o.m.ui.questions.empty());
  EXPECT_EQ(o.m.processes.trace.size(), 1u) << "the import ran";
}

}  // namespace
}  // namespace fl
