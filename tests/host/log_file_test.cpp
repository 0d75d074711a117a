// The administrator's log: runs appended one after another, each line with its time, a
// header and a footer per run, and the rename to ".1" once the log has grown past its limit.
#include <gtest/gtest.h>

#include "app/unattended.h"
#include "system/log_file.h"
#include "system/program_version.h"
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
  const Text path = DefaultLogPath(m.env);
  const std::string big(kLogRotateBytes, 'x');
  m.files.AddFile(path, big);  // at the limit: kept
  LogFile(m.files, m.env, path, true).Begin(u"绿化", u"1.1");
  EXPECT_GT(m.files.Content(path).size(), kLogRotateBytes);
  EXPECT_FALSE(m.files.FileExists(path + u".1"));

  // Past it: renamed, replacing an older .1, and a new log with its mark.
  m.files.AddFile(path + u".1", "oldest");
  const std::string full = m.files.Content(path);
  LogFile(m.files, m.env, path, true).Begin(u"卸载", u"1.1");
  EXPECT_EQ(m.files.Content(path + u".1"), full);
  const std::string fresh = m.files.Content(path);
  EXPECT_EQ(fresh.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(fresh.find(ToUtf8(u"==== Fernlight 1.1 卸载 ====")), std::string::npos);
  EXPECT_LT(fresh.size(), 1000u);
}

// The default log is rotated only in a protected folder found sound, never through a link at
// its name; a log /log: names is never rotated.
TEST(LogFile, OnlyTheDefaultLogInASoundFolderIsRotated) {
  constexpr char16_t kFolder[] = u"C:\\ProgramData\\FernlightProtected";
  const Text log = Text(kFolder) + u"\\fernlight.log", old = log + u".1";
  const std::string big(kLogRotateBytes + 1, 'x');
  const Text other_user = u"S-1-5-21-1004336348-1177238915-682003330-1002";
  struct Case {
    const char* what;
    bool is_default;
    Text folder_descriptor;  // empty: none made beforehand
    bool log_is_link;
    bool rotated;
    bool written;
  };
  const Case cases[] = {
      {"the default log, its folder made by the program", true, u"", false, true, true},
      {"the default log in a sound folder", true, u"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)",
       false, true, true},
      {"a folder another user made, links at both names", true,
       u"O:" + other_user + u"D:PAI(A;OICI;FA;;;" + other_user + u")", true, false, false},
      {"a folder users may write", true, u"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", false, false,
       false},
      // Neither moved nor appended to: the append opens the name itself and refuses it.
      {"a link at the default log's name in a sound folder", true,
       u"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true, false, false},
      {"a /log: file past the limit", false, u"", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMachine m;
    const Text path = c.is_default ? log : Text(kPath);
    if (!c.folder_descriptor.empty()) {
      m.files.AddDirectory(kFolder);
      m.files.SetSecurity(kFolder, c.folder_descriptor);
    }
    m.files.AddFile(path, big);
    if (c.log_is_link) {
      m.files.SetSecurity(path, u"O:BAD:", true);
      m.files.AddFile(path + u".1", "the user's file the link leads to");
    }
    const std::string before_old = m.files.Content(path + u".1");
    LogFile file(m.files, m.env, c.is_default ? DefaultLogPath(m.env) : Text(kPath), c.is_default);
    file.Begin(u"绿化", u"1.1");
    EXPECT_EQ(m.files.Content(path + u".1") == big, c.rotated);
    if (!c.rotated) {
      EXPECT_EQ(m.files.Content(path + u".1"), before_old);
      EXPECT_EQ(m.files.Content(path).substr(0, big.size()), big);
    }
    EXPECT_EQ(
        m.files.Content(path).find(ToUtf8(u"==== Fernlight 1.1 绿化 ====")) != std::string::npos,
        c.written);
    EXPECT_EQ(file.Ok(), c.written);
  }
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

// A log /log: names may lie where any user can write. A link at any folder on the way is
// not passed through, and no folder on the way can be swapped for one while the run lasts.
TEST(LogFile, ALogNamedOnTheCommandLineIsWrittenOnlyThroughItsOwnFolders) {
  constexpr char16_t kDeep[] = u"C:\\Users\\Public\\logs\\lab.log";
  for (const TextView link : {u"C:\\Users", u"C:\\Users\\Public", u"C:\\Users\\Public\\logs"}) {
    SCOPED_TRACE(ToUtf8(link));
    FakeMachine m;
    m.files.AddDirectory(u"C:\\Users\\Public\\logs");
    m.files.MakeLink(link);
    LogFile log(m.files, m.env, kDeep, false);
    log.Begin(u"绿化", u"1.1");
    log.End(Ending::Done);
    EXPECT_FALSE(log.Ok());
    EXPECT_EQ(test::Utf8All(m.files.breaches), test::Utf8All({}));
  }
  FakeMachine m;
  m.files.AddDirectory(u"C:\\Users\\Public\\logs");
  LogFile log(m.files, m.env, kDeep, false);
  log.Begin(u"绿化", u"1.1");
  for (const TextView folder : {u"C:\\Users", u"C:\\Users\\Public", u"C:\\Users\\Public\\logs"})
    EXPECT_FALSE(m.files.SwapForLink(folder)) << ToUtf8(folder);
  log.End(Ending::Done);
  EXPECT_TRUE(log.Ok());
  EXPECT_EQ(Lines(m, kDeep).size(), 4u);  // the header and the footer
}

TEST(FullPathRoot, NamesTheDriveOrTheShareAFullPathBeginsWith) {
  const struct {
    const char16_t* path;
    const char16_t* root;
  } cases[] = {
      {u"C:\\logs\\x.log", u"C:"},
      {u"d:\\x.log", u"d:"},
      {u"C:", u"C:"},
      {u"\\\\lab\\share\\x.log", u"\\\\lab\\share"},
      {u"\\\\lab\\share", u"\\\\lab\\share"},
      {u"x.log", u""},
      {u"logs\\x.log", u""},
      {u"C:x.log", u""},        // relative to the drive's working folder
      {u"\\logs\\x.log", u""},  // relative to the working folder's drive
      {u"\\\\lab", u""},
      {u"\\\\lab\\", u""},
      {u"\\\\\\share\\x", u""},
      {u"\\\\?\\C:\\x.log", u""},
      {u"\\\\.\\pipe\\x", u""},
      {u"1:\\x", u""},
  };
  for (const auto& c : cases)
    EXPECT_TEXT(FullPathRoot(c.path), c.root) << ToUtf8(c.path);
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
  EXPECT_EQ(heads, (std::vector<std::string>{
                       ToUtf8(u"==== Fernlight " + Text(kFernlightFileVersion) + u" 绿化 ===="),
                       ToUtf8(u"==== Fernlight " + Text(kFernlightFileVersion) + u" 备份 ===="),
                       ToUtf8(u"==== Fernlight " + Text(kFernlightFileVersion) + u" 卸载 ====")}));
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
