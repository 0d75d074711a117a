// A green run that fails part way: the clean-up runs, the message names the step that
// failed, and no success is reported.
#include <gtest/gtest.h>

#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

// A step that cannot do its work ends the run: the clean-up runs, the error message names
// the step, what went wrong and the log, and no success is reported.
TEST(GreenFailure, StepErrorsRunTheCleanUpAndEndInTheirMessage) {
  struct Case {
    const char* name;
    std::function<void(GreenBench&)> arrange;
    const char16_t* step;           // the step the message names
    const char16_t* in_error;       // part of the error text
    int position;                   // where the bar stopped
    const char16_t* before = u"+";  // the last entry before the clean-up
  };
  const Case cases[] = {
      {"dcc32.cfg unreadable",
       [](GreenBench& b) { b.m.files.RemoveFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\dcc32.cfg"); },
       u"编译器配置文件", u"dcc32.cfg", 1 + 14 + 7},
      {"bin\\dcc64.cfg write-protected",
       [](GreenBench& b) { b.m.files.read_only_prefixes = {Text(kRoot) + u"\\bin\\dcc64.cfg"}; },
       u"编译器配置文件", u"dcc64.cfg", 1 + 14 + 7 + 1},
      {"FDConnectionDefs.ini missing",
       [](GreenBench& b) {
         b.m.files.RemoveFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\FDConnectionDefs.ini");
       },
       u"FDConnectionDefs.ini", u"FDConnectionDefs.ini", 1 + 14 + 7 + 17 + 2},
      {"caspol's output cannot be created",
       [](GreenBench& b) { b.m.files.read_only_prefixes = {test::FakeTempFile(u"security.txt")}; },
       u"注册组件", u"security.txt",
       1 + 14 + 7 + 17 + 3 + 2 + 4 + GreenBench::RegSvrCommands(false), u"script tregsvr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(false);
    c.arrange(b);
    TMainForm& f = b.Start();
    ASSERT_FALSE(f.CheckBoxBackup11.Enabled());
    f.ButtonGreen.Click();
    // The step that failed advanced nothing; the run's temporary folder went with the run.
    ASSERT_FALSE(b.timeline.empty());
    EXPECT_TEXT(b.timeline.back(), c.before);
    EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\temp.reg"));
    EXPECT_TRUE(b.m.files.ListDirectory(test::kFakeTemp).empty());
    EXPECT_EQ(f.ProgressBar.Position(), c.position);
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    const Text& message = b.m.ui.messages[0].text;
    EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(StartsWith(message, u"“" + Text(c.step) + u"”这一步没有成功：")) << ToUtf8(message);
    EXPECT_TRUE(ContainsNoCase(message, c.in_error)) << ToUtf8(message);
    EXPECT_TRUE(EndsWith(message, u"运行记录：C:\\ProgramData\\FernlightProtected\\fernlight.log"));
    EXPECT_FALSE(ContainsNoCase(message, u"绿化成功"));
    EXPECT_EQ(test::Utf8All(b.m.ui.trace),
              (std::vector<std::string>{"hourglass on", "disable", "enable", "hourglass off",
                                        "message " + ToUtf8(message)}));
    EXPECT_TRUE(f.CheckBoxBackup11.Enabled());  // CheckRAD ran and found the key
    EXPECT_TRUE(f.LastOutcome.Fatal());
    EXPECT_FALSE(f.LastOutcome.completed);
    EXPECT_TEXT(f.LastOutcome.fatal_step, c.step);
    const std::string log = b.Log(test::kGreenLog);
    EXPECT_NE(log.find(ToUtf8(u"结果：失败，在步骤“" + Text(c.step) + u"”结束。")),
              std::string::npos)
        << log;
  }
}

TEST(GreenFailure, FirstFailedReadStopsBeforeAnyConfigurationIsWritten) {
  GreenBench b(false);
  b.m.files.RemoveFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\dcc32.cfg");
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  EXPECT_TRUE(f.LastOutcome.Fatal());
  for (const Text& t : b.timeline)
    EXPECT_FALSE(StartsWith(t, u"write bin")) << ToUtf8(t);
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\dcc64.cfg"), "");
  EXPECT_TRUE(b.m.shell.links.empty());
  // A later click starts from scratch and succeeds once the file is back.
  b.m.files.AddFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\dcc32.cfg", "-$D-");
  f.ButtonGreen.Click();
  EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog));
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\dcc32.cfg"), "-$D-\r\n");
}

}  // namespace
}  // namespace fl
