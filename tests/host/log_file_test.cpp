// The administrator's log: runs appended one after another, each line with its time, a
// header and a footer per run, and the rename to ".1" once the log has grown past its limit.
#include <gtest/gtest.h>

#include "app/unattended.h"
#include "system/log_file.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::FakeMachine;

constexpr char16_t kPath[] = u"C:\\logs\\lab.log";

std::vector<std::string> Lines(FakeMachine& m, TextView path) {
  std::vector<std::string> lines;
  for (const Text& l : SplitLines(FromUtf8(m.files.Content(path))))
    if (!l.empty()) lines.push_back(ToUtf8(l));
  return lines;
}

TEST(LogFile, RunsAreAppendedEachLineWithItsTime) {
  FakeMachine m;
  m.files.AddDirectory(u"C:\\logs");
  {
    LogFile log(m.files, m.env, kPath, false);
    m.env.tick = 1000;
    log.Begin(u"绿化", u"1.1.0.0");
    m.env.now.millisecond = 42;
    log.Line(u"步骤：导入注册表\n  第二行\r\n");
    m.env.tick = 13345;
    log.End(Ending::DoneWithFailures);
    EXPECT_TRUE(log.Ok());
  }
  {
    LogFile log(m.files, m.env, kPath, false);
    m.env.command_line = u"fernlight.exe /backup";
    m.env.elevated = false;
    m.env.user = u"";
    m.env.now.second = 9;
    log.Begin(u"备份", u"1.1.0.0");
    log.End(Ending::Refused);
  }
  const std::string content = m.files.Content(kPath);
  ASSERT_GE(content.size(), 3u);
  EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF");  // once, at the start of the file
  EXPECT_EQ(content.find("\xEF\xBB\xBF", 3), std::string::npos);
  EXPECT_EQ(Lines(m, kPath),
            (std::vector<std::string>{
                "\xEF\xBB\xBF"
                "2026-12-22 09:05:07.000  ==== Fernlight 1.1.0.0 绿化 ====",
                "2026-12-22 09:05:07.000  命令行：\"C:\\RAD\\Studio\\fernlight.exe\"",
                "2026-12-22 09:05:07.000  用户：LAB\\admin，以管理员权限运行",
                "2026-12-22 09:05:07.042  步骤：导入注册表",
                "2026-12-22 09:05:07.042    第二行",
                "2026-12-22 09:05:07.042  结束：用时 12.345 秒，结果：完成，但有部分没有成功",
                "2026-12-22 09:05:09.042  ==== Fernlight 1.1.0.0 备份 ====",
                "2026-12-22 09:05:09.042  命令行：fernlight.exe /backup",
                "2026-12-22 09:05:09.042  用户：（未知），没有管理员权限",
                "2026-12-22 09:05:09.042  结束：用时 0.000 秒，结果：拒绝，未做任何更改",
            }));
}

TEST(LogFile, PastTheLimitTheLogBecomesDotOneAndANewOneBegins) {
  FakeMachine m;
  const std::string big(kLogRotateBytes, 'x');
  m.files.AddFile(kPath, big);  // at the limit: kept
  LogFile(m.files, m.env, kPath, false).Begin(u"绿化", u"1.1");
  EXPECT_GT(m.files.Content(kPath).size(), kLogRotateBytes);
  EXPECT_FALSE(m.files.FileExists(Text(kPath) + u".1"));

  // Past it: renamed, replacing an older .1, and a new log with its mark.
  m.files.AddFile(Text(kPath) + u".1", "oldest");
  const std::string full = m.files.Content(kPath);
  LogFile(m.files, m.env, kPath, false).Begin(u"卸载", u"1.1");
  EXPECT_EQ(m.files.Content(Text(kPath) + u".1"), full);
  const std::string fresh = m.files.Content(kPath);
  EXPECT_EQ(fresh.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(fresh.find(ToUtf8(u"==== Fernlight 1.1 卸载 ====")), std::string::npos);
  EXPECT_LT(fresh.size(), 1000u);
}

TEST(LogFile, AFolderThatCannotBeWrittenIsToldNotHidden) {
  FakeMachine m;
  m.files.AddDirectory(u"C:\\logs");
  m.files.read_only_prefixes = {u"C:\\logs\\"};
  LogFile log(m.files, m.env, kPath, false);
  log.Begin(u"绿化", u"1.1");
  EXPECT_FALSE(log.Ok());
  EXPECT_FALSE(m.files.FileExists(kPath));
}

// Every run of the window and of the command line lands in the one log, each with its
// header and footer; /log: names another.
TEST(LogFile, WindowAndCommandLineRunsShareTheLog) {
  test::GreenBench b(false);
  b.m.env.tick = 0;
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();   // a green that works
  f.ButtonBackup.Click();  // the save dialog cancelled: refused
  b.m.files.RemoveFile(test::kRegAsmPath);
  f.ButtonUnGreen.Click();  // refused: no .NET 4
  const std::string log = b.Log();
  std::vector<std::string> heads, ends;
  for (const Text& line : SplitLines(FromUtf8(log))) {
    const std::string l = ToUtf8(line);
    if (l.find(ToUtf8(u"==== Fernlight ")) != std::string::npos)
      heads.push_back(l.substr(l.find("====")));
    if (l.find(ToUtf8(u"结束：用时")) != std::string::npos)
      ends.push_back(l.substr(l.find(ToUtf8(u"结果："))));
  }
  EXPECT_EQ(heads, (std::vector<std::string>{ToUtf8(u"==== Fernlight （版本未知） 绿化 ===="),
                                             ToUtf8(u"==== Fernlight （版本未知） 备份 ===="),
                                             ToUtf8(u"==== Fernlight （版本未知） 卸载 ====")}));
  EXPECT_EQ(ends,
            (std::vector<std::string>{ToUtf8(u"结果：成功"), ToUtf8(u"结果：拒绝，未做任何更改"),
                                      ToUtf8(u"结果：拒绝，未做任何更改")}));
  // The refusal's message is in the log too.
  EXPECT_NE(log.find(ToUtf8(u"消息：没有安装Microsoft .NET Framework 4.5，无法进行卸载。")),
            std::string::npos);

  // /log: sends a command-line run elsewhere and leaves the default log as it was.
  b.m.files.AddDirectory(u"D:\\logs");
  Text console;
  UnattendedInterface ui([&console](TextView t) { console += t; });
  Services sv = b.Seen();
  const ParsedCommandLine q =
      ParseCommandLine({u"/backup", u"/versions:XE8", u"/log:D:\\logs\\x.log"}, WindowFacts());
  ASSERT_TRUE(q.valid);
  EXPECT_EQ(RunCommand(f, sv, ui, q.line), 2);
  EXPECT_EQ(b.Log(), log);
  const std::string other = b.m.files.Content(u"D:\\logs\\x.log");
  EXPECT_NE(other.find(ToUtf8(u"命令行：")), std::string::npos);
  EXPECT_NE(other.find(ToUtf8(u"本机没有安装这个版本")), std::string::npos) << other;
  EXPECT_NE(other.find(ToUtf8(u"结果：拒绝，未做任何更改")), std::string::npos) << other;
}

}  // namespace
}  // namespace fl
