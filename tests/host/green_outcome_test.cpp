// What a green or ungreen run says about itself: the outcome, the final message and the
// run log, when everything works and when outside tools fail.
#include <gtest/gtest.h>

#include "green/procedures.h"
#include "system/program_version.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

bool Has(const std::string& log, TextView line) {
  return log.find(ToUtf8(line)) != std::string::npos;
}

TEST(GreenOutcome, LogHoldsTimeOptionsStepsCommandsFilesAndResult) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  const Outcome& o = f.LastOutcome;
  EXPECT_TRUE(o.completed);
  EXPECT_FALSE(o.Fatal());
  EXPECT_TRUE(o.failures.empty());
  EXPECT_TRUE(o.log_written);
  // Every command the run started is in the outcome, with its exit code.
  size_t runs = 0;
  for (const Text& t : b.m.processes.trace)
    runs += StartsWith(t, u"run ");
  EXPECT_EQ(o.commands.size(), runs);
  auto written = [&o](TextView path) {
    return std::find(o.files_written.begin(), o.files_written.end(), path) != o.files_written.end();
  };
  EXPECT_TRUE(written(Text(kRoot) + u"\\bin\\dcc32.cfg"));
  EXPECT_TRUE(written(Text(kRoot) + u"\\Extra\\FireDAC\\FDConnectionDefs.ini"));
  for (const Text& link : b.m.shell.link_order)
    EXPECT_TRUE(written(link)) << ToUtf8(link);

  const std::string log = b.Log(test::kGreenLog);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.substr(0, 3), "\xEF\xBB\xBF");
  for (const Text& line :
       {Text(u"2026-12-22 09:05:07.000  ==== Fernlight " + Text(kFernlightFileVersion) +
             u" 绿化 ====\r\n"),
        Text(u"2026-12-22 09:05:07.000  绿化\r\n"), Text(u"选项：C++Builder 是，帮助 是"),
        Text(u"文件关联 19个"), Text(u"注册表映像：内置的映像（模板BDS+）\r\n"),
        Text(u"步骤：导入注册表\r\n"),
        u"  命令：" + test::RegImportLine(test::FakeTempFile(u"temp.reg")) + u" → 退出码 0\r\n",
        Text(u"  写入文件：C:\\RAD\\Studio\\bin\\dcc32.cfg\r\n"),
        u"  命令：" +
            Text(u"\"C:\\RAD\\Studio\\instsvc.exe\" install \"C:\\RAD\\Studio\\InterBase2020\" "
                 u"instance gds_db") +
            u" → 退出码 0\r\n",
        Text(u"  完成：桌面快捷方式\r\n"), Text(u"结果：成功。\r\n")})
    EXPECT_TRUE(Has(log, line)) << ToUtf8(line) << "\n" << log;
  EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1);
}

TEST(GreenOutcome, FailingToolsAreCountedAndFailingImportEndsTheRun) {
  const Text interbase =
      u"\"C:\\RAD\\Studio\\instsvc.exe\" install \"C:\\RAD\\Studio\\InterBase2020\" instance "
      u"gds_db";
  const Text help = u"\"C:\\RAD\\Studio\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini";
  struct Case {
    const char* name;
    std::function<void(GreenBench&)> arrange;
    std::vector<Text> failures;  // counted, the run went on
    const char16_t* fatal_step;  // null: the run completed
    Text in_message;
  };
  const Case cases[] = {
      {"InterBase tool exits with 2",
       [&](GreenBench& b) { b.exit_codes[interbase] = 2; },
       {u"安装InterBase服务（instsvc）（退出码 2）"},
       nullptr,
       u"绿化成功：）\n" + GreenBench::Components(false) +
           u"\n\n其中有1项操作没有成功，详情见运行记录：C:"
           u"\\ProgramData\\FernlightProtected\\fernlight.log"},
      {"help tool cannot start and a copy fails",
       [&](GreenBench& b) {
         b.exit_codes[help] = -1;
         b.m.files.read_only_prefixes = {u"C:\\Windows\\Fonts\\"};
       },
       {u"注册帮助（H2Reg）（无法启动）",
        u"复制字体：无法复制：C:\\RAD\\Studio\\Extra\\Fonts\\Hack-Bold.ttf → "
        u"C:\\Windows\\Fonts\\Hack-Bold.ttf"},
       nullptr,
       u"其中有2项操作没有成功"},
      {"regedit imports nothing",
       [](GreenBench& b) { b.editor_imports = false; },
       {},
       u"导入注册表",
       u"“导入注册表”这一步没有成功：导入后注册表中没有"},
      {"regedit cannot start",
       [](GreenBench& b) {
         b.exit_codes[test::RegImportLine(test::FakeTempFile(u"temp.reg"))] = -1;
       },
       {},
       u"导入注册表",
       u"注册表编辑器（regedit）无法启动。"},
      {"RootDir left by another installation",
       [](GreenBench& b) {
         b.editor_imports = false;
         b.m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                                u"RootDir", u"D:\\Other\\");
       },
       {},
       u"导入注册表",
       u"导入后注册表中的RootDir是“D:\\Other”，不是本程序所在的目录。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(false);
    c.arrange(b);
    TMainForm& f = b.Start();
    f.ButtonGreen.Click();
    const Outcome& o = f.LastOutcome;
    EXPECT_EQ(test::Utf8All(o.failures), test::Utf8All(c.failures));
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    const Text& message = b.m.ui.messages[0].text;
    EXPECT_TRUE(ContainsNoCase(message, c.in_message)) << ToUtf8(message);
    EXPECT_TRUE(EndsWith(message, test::kRunLog)) << ToUtf8(message);
    const std::string log = b.Log(test::kGreenLog);
    for (const Text& failure : c.failures)
      EXPECT_TRUE(Has(log, u"  没有成功：" + failure)) << log;
    if (c.fatal_step == nullptr) {
      EXPECT_TRUE(o.completed);
      EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Information);
      EXPECT_TRUE(Has(log, u"结果：成功，其中" + FromUtf8(std::to_string(c.failures.size())) +
                               u"项没有成功：\r\n"));
    } else {
      EXPECT_FALSE(o.completed);
      EXPECT_TEXT(o.fatal_step, c.fatal_step);
      EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
      EXPECT_FALSE(ContainsNoCase(message, u"绿化成功"));
      EXPECT_TRUE(Has(log, u"结果：失败，在步骤“" + Text(c.fatal_step) + u"”结束。")) << log;
      // Nothing after the failed import ran: no file rewritten, no tool started.
      EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\bin\\dcc32.cfg"));
      ASSERT_EQ(b.timeline.size(), 1u) << "the import only";
      EXPECT_TRUE(b.m.files.ListDirectory(test::kFakeTemp).empty());
    }
  }
}

TEST(UnGreenOutcome, LogAndCountedFailures) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  b.exit_codes[u"\"C:\\RAD\\Studio\\instreg.exe\" remove gds_db"] = 3;
  b.m.files.read_only_prefixes = {Text(kRoot) + u"\\bin\\dcc32.cfg"};
  f.ButtonUnGreen.Click();
  const Outcome& o = f.LastOutcome;
  EXPECT_TRUE(o.completed);
  EXPECT_EQ(
      test::Utf8All(o.failures),
      test::Utf8All({u"删除InterBase实例登记（instreg）（退出码 3）",
                     u"恢复 dcc32.cfg：无法复制：C:\\RAD\\Studio\\Extra\\ConfigOrg\\dcc32.cfg → "
                     u"C:\\RAD\\Studio\\bin\\dcc32.cfg"}));
  EXPECT_EQ(b.Messages().back(), u"卸载成功！\n" +
                                     GreenBench::Unregistered(GreenBench::Commands(false, false)) +
                                     u"\n\n其中有2项操作没有成功，详情见运行记录：C:"
                                     u"\\ProgramData\\FernlightProtected\\fernlight.log");
  const std::string log = b.Log(test::kUnGreenLog);
  EXPECT_TRUE(Has(log, u" 卸载 ====\r\n"));
  // Greening left its record, so the last step put the machine back from it.
  EXPECT_TRUE(Has(log, u"恢复绿化前状态"));
  EXPECT_TRUE(Has(log, u"结果：成功，其中2项没有成功：\r\n"));
  // The removal took the version key that greening's import made.
  EXPECT_FALSE(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"));
  // The green run's lines stay before it.
  const std::string all = b.Log();
  EXPECT_LT(all.find(ToUtf8(u" 绿化 ====")), all.find(ToUtf8(u" 卸载 ====")));
}

// The fake's code page is Latin-1: é fits, a Chinese character or an emoji does not.
TEST(FolderFitsAnsi, RefusesAFolderWithACharacterOutsideTheCodePage) {
  struct Case {
    const char16_t* folder;
    const char16_t* named;  // null: accepted
  };
  const Case cases[] = {
      {u"C:\\RAD\\Studio", nullptr},
      {u"C:\\RAD 100% Café\\Studio", nullptr},
      {u"C:\\开发\\RAD", u"“开”（U+5F00）"},
      {u"C:\\RAD\\Ω", u"“Ω”（U+03A9）"},
      {u"C:\\RAD\\\U0001F33F", u"“\U0001F33F”（U+1F33F）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.folder));
    test::FakeMachine m;
    Services sv = m.services();
    test::Progress progress;
    const TemplateStore store;
    PreparedRegTexts texts;
    const ProcedureContext ctx{sv, progress, store, texts, c.folder, u"", u"", u"", u""};
    EXPECT_EQ(FolderFitsAnsi(ctx, u"绿化"), c.named == nullptr);
    if (c.named == nullptr) {
      EXPECT_TRUE(m.ui.messages.empty());
      continue;
    }
    ASSERT_EQ(m.ui.messages.size(), 1u);
    const Text& message = m.ui.messages[0].text;
    EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(ContainsNoCase(message, u"中有字符" + Text(c.named))) << ToUtf8(message);
    EXPECT_TRUE(ContainsNoCase(message, u"ANSI代码页")) << ToUtf8(message);
    EXPECT_TRUE(ContainsNoCase(message, u"无法进行绿化")) << ToUtf8(message);
  }
}

}  // namespace
}  // namespace fl
