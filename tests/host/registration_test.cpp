// The registration commands as the program runs them itself: a script line expanded as cmd
// would, the program it names, the bound on commands at once, and the runner against a
// fake process layer (and through the form: order between scripts, progress, failures).
#include <gtest/gtest.h>

#include "green/registration.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

TEST(Registration, BatchLineExpandedWithTheSystemsWindowsFolderOnly) {
  test::FakeMachine m;
  // What the user's account may set: none of it reaches a command.
  m.env.vars[u"WINDIR"] = u"C:\\evil";
  m.env.vars[u"SystemRoot"] = u"C:\\evil";
  m.env.vars[u"DOTNET"] = u"C:\\Net";
  m.env.windows_folder = u"C:\\WINNT";
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"\"%WINDIR%\\regasm.exe\" \"x\"", u"\"C:\\WINNT\\regasm.exe\" \"x\""},
      {u"%windir%\\a", u"C:\\WINNT\\a"},  // names without regard to case
      {u"%SystemRoot%\\a", u"C:\\WINNT\\a"},
      {u"\"D:\\RAD 100%% Studio\\bin\\a.dll\"", u"\"D:\\RAD 100% Studio\\bin\\a.dll\""},
      {u"a %UNSET% b", u"a  b"},
      {u"%1 %0x", u" x"},
      {u"%DOTNET%%DOTNET%", u""},   // set by the user: nothing
      {u"100% done", u"100 done"},  // a lone % is dropped
      {u"plain", u"plain"},
  };
  for (const auto& [line, want] : cases)
    EXPECT_TEXT(ExpandBatchLine(m.env, line), want) << ToUtf8(line);
  EXPECT_EQ(test::Utf8All(ScriptCommands(m.env, u"@echo OFF\r\na %%\r\n\r\n  \r\nb\r\n")),
            test::Utf8All({u"a %", u"b"}));
}

TEST(Registration, ABareToolNameIsLookedForInTheFolderAndTheSystemsFoldersNeverAlongPath) {
  test::FakeMachine m;
  // The user's environment points elsewhere, and holds a copy of every tool there.
  m.env.vars[u"WINDIR"] = u"C:\\evil";
  m.env.vars[u"PATH"] = u"C:\\evil;C:\\SDK\\bin";
  m.env.vars[u"PATHEXT"] = u".BAT;.EXE";
  for (const char16_t* f : {u"C:\\evil\\gacutil.exe", u"C:\\evil\\sn.exe", u"C:\\evil\\tool.bat",
                            u"C:\\SDK\\bin\\sdkonly.exe",
                            u"C:\\evil\\Microsoft.NET\\Framework\\"
                            u"v4.0.30319\\regasm.exe"})
    m.files.AddFile(f);
  m.files.AddFile(u"C:\\RAD\\gacutil.exe");
  m.files.AddFile(u"C:\\RAD\\bin\\gacutil.exe");
  m.files.AddFile(u"C:\\RAD\\bin\\instsvc.exe");
  m.files.AddFile(u"C:\\Windows\\caspol.exe");
  m.files.AddFile(u"C:\\Windows\\system32\\sn.exe");
  m.files.AddFile(u"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe");
  m.files.AddFile(u"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\old.exe");
  m.files.AddFile(u"C:\\Windows\\tool.bat");
  m.files.AddFile(u"C:\\Windows\\tool.com");
  m.files.AddFile(u"C:\\Windows\\tool.exe");
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"\"bin\\tregsvr.exe\" -q \"bin\\a.dll\"", u"C:\\RAD\\bin\\tregsvr.exe"},
      {u"\"C:\\Windows\\regasm.exe\" \"x\"", u"C:\\Windows\\regasm.exe"},
      // The program folder's root, then its bin.
      {u"gacutil.exe /if \"x\"", u"C:\\RAD\\gacutil.exe"},
      {u"instsvc.exe install", u"C:\\RAD\\bin\\instsvc.exe"},
      // Then the Windows folder, the system folder, the .NET 4 and 2.0 folders.
      {u"caspol -q", u"C:\\Windows\\caspol.exe"},
      {u"\"sn.exe\" -k x", u"C:\\Windows\\system32\\sn.exe"},
      {u"regasm.exe x", u"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe"},
      {u"old x", u"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\old.exe"},
      // Without an extension .com, then .exe; never a batch file, whatever PATHEXT says.
      {u"tool x", u"C:\\Windows\\tool.com"},
      {u"sdkonly.exe /x", u""},  // only along PATH: nothing starts
      // A batch file, named in full or by path: it would run through cmd without /D.
      {u"tool.bat x", u""},
      {u"\"C:\\Windows\\tool.BAT\" x", u""},
      {u"bin\\x.cmd", u""},
      {u"  bin\\t.exe", u"C:\\RAD\\bin\\t.exe"},
      {u"\\Tools\\x.exe", u"C:\\Tools\\x.exe"},  // from the working folder's drive
      {u"", u""},
  };
  for (const auto& [line, want] : cases)
    EXPECT_TEXT(ProgramOf(m.files, m.env, line, u"C:\\RAD"), want) << ToUtf8(line);
  EXPECT_TEXT(FindTool(m.files, m.env, u"C:\\RAD", u"tool"), u"C:\\Windows\\tool.com");
  m.files.RemoveFile(u"C:\\Windows\\tool.com");
  m.files.RemoveFile(u"C:\\Windows\\tool.exe");
  EXPECT_TEXT(FindTool(m.files, m.env, u"C:\\RAD", u"tool"), u"");
}

TEST(Registration, OneCommandPerProcessorAtMostEight) {
  const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 2}, {6, 6}, {8, 8}, {64, 8}};
  for (const auto& [processors, at_once] : cases)
    EXPECT_EQ(CommandsAtOnce(processors), at_once) << processors;
}

TEST(Registration, RunnerKeepsTheBoundAndCollectsEveryExitCode) {
  struct Case {
    unsigned at_once;
    size_t commands;
  };
  for (const Case c : {Case{1, 5}, Case{3, 10}, Case{8, 20}, Case{8, 3}, Case{4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.at_once << " at once, " << c.commands << " commands");
    test::FakeMachine m;
    std::vector<Text> commands;
    for (size_t i = 0; i < c.commands; ++i)
      commands.push_back(u"\"bin\\t.exe\" " + FromUtf8(std::to_string(i)));
    // Exit code = the number in the command; the seventh cannot be started.
    m.processes.on_run = [](TextView cmd) {
      return int32_t(std::stoi(ToUtf8(cmd.substr(cmd.rfind(u' ') + 1))));
    };
    if (c.commands > 6) m.processes.unstartable = {commands[6]};
    std::vector<int32_t> codes(c.commands, -99);
    std::vector<size_t> order;
    RunCommands(m.processes, m.files, m.env, commands, u"C:\\RAD", c.at_once,
                [&](size_t i, int32_t code) {
                  EXPECT_EQ(codes[i], -99) << "reported twice: " << i;
                  codes[i] = code;
                  order.push_back(i);
                });
    ASSERT_EQ(order.size(), c.commands);
    for (size_t i = 0; i < c.commands; ++i)
      EXPECT_EQ(codes[i], i == 6 ? -1 : int32_t(i)) << i;
    EXPECT_EQ(m.processes.most_running, std::min<size_t>(c.at_once, c.commands - (c.commands > 6)));
    // Started in the script's order, each in the program folder with its program found.
    ASSERT_EQ(m.processes.starts.size(), c.commands);
    for (size_t i = 0; i < c.commands; ++i) {
      EXPECT_TEXT(m.processes.starts[i].command_line, commands[i]);
      EXPECT_TEXT(m.processes.starts[i].working_dir, u"C:\\RAD");
      EXPECT_TEXT(m.processes.starts[i].application, u"C:\\RAD\\bin\\t.exe");
    }
    // With more than one at a time, commands end out of their order.
    if (c.at_once > 1 && c.commands > 2) {
      EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
    }
  }
}

// Through the window, four at a time: each script's commands all end before the next
// script starts, the bar moves by one as each ends and is full only at the end, and a
// failing command is counted.
TEST(Registration, UngreenRunsScriptsInOrderSideBySideWithTheBarCounting) {
  GreenBench b(false);
  b.m.processes.processors = 4;
  TMainForm& f = b.Start();
  b.GreenedByAnEarlierVersion();
  const Text failing = u"\"bin\\tregsvr.exe\" -q -u \"bin\\stdvcl40.dll\"";
  b.exit_codes[failing] = 5;
  std::vector<int> positions;
  std::vector<Text> ended;
  auto inner = b.m.processes.on_run;
  b.m.processes.on_run = [&](TextView cmd) {
    if (!GreenBench::RegistrationTool(cmd).empty()) {
      positions.push_back(f.ProgressBar.Position());
      ended.emplace_back(cmd);
    }
    return inner(cmd);
  };
  f.ButtonUnGreen.Click();

  // Each tool on the files of its kind only: the strong-named assemblies, the 32-bit servers
  // and type libraries, all assemblies.
  const size_t sizes[] = {size_t(test::kSampleStrongNamed),
                          size_t(GreenBench::RegSvrCommands(false)),
                          size_t(test::kSampleAssemblies)};
  const size_t all = sizes[0] + sizes[1] + sizes[2];
  ASSERT_EQ(ended.size(), all);
  EXPECT_EQ(b.m.processes.most_running, 4u);
  // Scripts in order: every Gacutil command ends before any RegSvr one starts, and so on.
  const auto& starts = b.m.processes.starts;
  ASSERT_EQ(starts.size(), all);
  ASSERT_EQ(b.scripts.size(), 3u);
  size_t from = 0;
  for (size_t script = 0; script < 3; ++script) {
    const Text want_tool = script == 0 ? u"gacutil" : script == 1 ? u"tregsvr" : u"regasm";
    std::vector<Text> got(ended.begin() + from, ended.begin() + from + sizes[script]);
    std::vector<Text> started;
    for (size_t i = 0; i < sizes[script]; ++i) {
      EXPECT_TEXT(GreenBench::RegistrationTool(got[i]), want_tool) << script << " " << i;
      started.push_back(starts[from + i].command_line);
    }
    // The same set of commands as the script ran, whatever order they ended in.
    std::vector<Text> want = b.scripts[script];
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    std::sort(started.begin(), started.end());
    EXPECT_EQ(got, want);
    EXPECT_EQ(started, want);
    from += sizes[script];
  }
  // One advance per command as it ends.
  for (size_t i = 1; i < positions.size(); ++i)
    EXPECT_EQ(positions[i], positions[i - 1] + 1) << i;
  const int max = f.ProgressBar.Max();
  EXPECT_EQ(max, 27 + GreenBench::Commands(b.is64, true));
  EXPECT_LT(positions.back(), max);
  EXPECT_EQ(f.ProgressBar.Position(), max);
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures),
            test::Utf8All({u"RegSvr：" + failing + u"（退出码 5）"}));
  EXPECT_TRUE(EndsWith(b.Messages().back(),
                       u"其中有1项操作没有成功，详情见运行记录：" + Text(test::kRunLog)));
  const std::string log = b.Log();
  EXPECT_NE(log.find(ToUtf8(u"  命令：" + failing + u" → 退出码 5\r\n")), std::string::npos);
  size_t command_lines = 0;
  for (size_t at = log.find("\xE5\x91\xBD\xE4\xBB\xA4\xEF\xBC\x9A\"bin\\tregsvr.exe\"");
       at != std::string::npos;
       at = log.find("\xE5\x91\xBD\xE4\xBB\xA4\xEF\xBC\x9A\"bin\\tregsvr.exe\"", at + 1))
    ++command_lines;
  EXPECT_EQ(command_lines, sizes[1]);  // one log line per command
}

}  // namespace
}  // namespace fl
