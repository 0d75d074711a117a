// Unattended use on the fake machine: the command line fills the window's controls, the
// window's own handler does the work, and its ending becomes the exit code.
#include <gtest/gtest.h>

#include "app/unattended.h"
#include "backup/backup.h"
#include "backup/restore_journal.h"
#include "record/mark.h"
#include "record/record_file.h"
#include "system/program_version.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

// A bench whose form talks to the console instead of message boxes.
struct Unattended {
  explicit Unattended(bool is64 = false) : bench(is64) {
    bench.ui_seen = &ui;
    bench.record_repaints = false;
  }
  TMainForm& Start() { return bench.Start(); }
  int Run(const std::vector<Text>& args) {
    const ParsedCommandLine p = ParseCommandLine(args, WindowFacts());
    EXPECT_TRUE(p.valid) << ToUtf8(p.error);
    if (!bench.form) Start();
    Services sv = bench.Seen();
    return RunCommand(*bench.form, sv, ui, p.line);
  }
  Text console;
  UnattendedInterface ui{[this](TextView t) { console += t; }};
  GreenBench bench;
};

TEST(ExitCodes, EachEndingHasItsOwnCode) {
  const std::pair<Ending, int> table[] = {
      {Ending::Done, 0},     {Ending::DoneWithFailures, 1}, {Ending::Refused, 2},
      {Ending::Fatal, 1603}, {Ending::Busy, 1618},
  };
  for (const auto& [ending, code] : table)
    EXPECT_EQ(ExitCodeOf(ending), code) << int(ending);
  EXPECT_EQ(kExitInvalidCommandLine, 1639);
}

TEST(ExitCodes, OutcomesOfARunMapToTheirEnding) {
  struct Case {
    const char* name;
    std::function<void(Outcome&)> make;
    Ending ending;
  };
  const Case cases[] = {
      {"refused before the start", [](Outcome&) {}, Ending::Refused},
      {"another Fernlight at work", [](Outcome& o) { o.refusal = RunRefusal::Busy; }, Ending::Busy},
      {"ran to its end",
       [](Outcome& o) {
         o.started = true;
         o.completed = true;
       },
       Ending::Done},
      {"ran to its end with a failed command",
       [](Outcome& o) {
         o.started = true;
         o.completed = true;
         o.failures.push_back(u"tregsvr");
       },
       Ending::DoneWithFailures},
      {"a step ended it",
       [](Outcome& o) {
         o.started = true;
         o.fatal_step = u"编译器配置文件";
       },
       Ending::Fatal},
      {"did not reach its end", [](Outcome& o) { o.started = true; }, Ending::Fatal},
  };
  for (const Case& c : cases) {
    Outcome o;
    c.make(o);
    EXPECT_EQ(EndingOf(o), c.ending) << c.name;
  }
}

// The run of the window's 绿化 with its defaults and of /green change the machine alike.
TEST(Unattended, GreenWithDefaultsDoesWhatTheWindowsGreenDoes) {
  GreenBench window(false);
  window.record_repaints = false;
  TMainForm& wf = window.Start();
  wf.ButtonGreen.Click();
  ASSERT_EQ(EndingOf(wf.LastOutcome), Ending::Done);

  Unattended u;
  EXPECT_EQ(u.Run({u"/green"}), 0);
  EXPECT_EQ(test::Utf8All(u.bench.timeline), test::Utf8All(window.timeline));
  EXPECT_EQ(u.bench.imports, window.imports);
  EXPECT_EQ(u.bench.batches, window.batches);
  EXPECT_EQ(u.bench.m.shell.links.size(), window.m.shell.links.size());
  EXPECT_TRUE(u.bench.m.ui.messages.empty());  // no message box
  EXPECT_TRUE(u.bench.m.ui.trace.empty());     // no cursor, no busy window
  EXPECT_EQ(u.console, u.bench.Done(u"绿化成功：）", test::kGreenLog) + u"\n");
}

TEST(Unattended, SwitchesFillTheControlsTheGreenProcedureReads) {
  Unattended u;
  TMainForm& f = u.Start();
  Text refusal;
  const ParsedCommandLine p = ParseCommandLine(
      {u"/green", u"/assoc:dpr,cpp", u"/help:off", u"/idefixpack:off", u"/shortcuts:off",
       u"/checkandroid:on", u"/sdk:D:\\sdk", u"/mode:original", u"/owner:Lab", u"/company:"},
      WindowFacts());
  ASSERT_TRUE(p.valid);
  ASSERT_TRUE(ApplyGreenSwitches(f, p.line, refusal)) << ToUtf8(refusal);
  const GreenOptions o = f.GreenOptionsOfControls();
  std::vector<Text> ticked;
  for (const auto* list : {&o.files, &o.files_cb})
    for (const ListItem& item : *list)
      if (item.checked) ticked.push_back(item.text);
  EXPECT_EQ(test::Utf8All(ticked),
            (std::vector<std::string>{".dpr(BDS.DprFile)", ".cpp(BDS.CPPFile)"}));
  EXPECT_TRUE(o.green_cb);
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.export_idefixpack);
  EXPECT_TRUE(o.export_compiler);  // not given: the window's default
  EXPECT_FALSE(o.create_link);
  EXPECT_TRUE(o.green_android);
  EXPECT_TRUE(o.check_android);
  EXPECT_EQ(o.mode, GreenMode::Original);
  EXPECT_EQ(o.reg_owner, u"Lab");
  EXPECT_EQ(o.reg_company, u"");
  EXPECT_EQ(o.sdk_path, u"D:\\sdk");
  EXPECT_EQ(o.jdk_path, f.EditJDKPath.GetText());

  // /cpp:off clears the C++Builder list, as unticking the box does.
  ASSERT_TRUE(ApplyGreenSwitches(
      f, ParseCommandLine({u"/green", u"/cpp:off", u"/assoc:all"}, WindowFacts()).line, refusal));
  const GreenOptions off = f.GreenOptionsOfControls();
  EXPECT_FALSE(off.green_cb);
  for (const ListItem& item : off.files_cb)
    EXPECT_FALSE(item.checked) << ToUtf8(item.text);
  for (const ListItem& item : off.files)
    EXPECT_TRUE(item.checked) << ToUtf8(item.text);
}

// What the window has disabled on this machine cannot be asked for: nothing runs.
TEST(Unattended, SwitchForADisabledOptionIsRefusedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    std::function<void(GreenBench&)> arrange;
    std::vector<Text> args;
    Text reason;
  };
  const Text r = kRoot;
  const Case cases[] = {
      {"IDEFixPack missing",
       [r](GreenBench& b) {
         b.m.files.RemoveFile(r + u"\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll");
       },
       {u"/green", u"/idefixpack:on"},
       u"IDEFixPack"},
      {"Compiler Speed Pack missing",
       [r](GreenBench& b) {
         b.m.files.RemoveFile(r + u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll");
       },
       {u"/green", u"/speedpack:on"},
       u"Compiler Speed Pack"},
      {"help without Document Explorer",
       [](GreenBench& b) { b.m.registry.DeleteTree(RegRoot::ClassesRoot, u"AppID\\dexplore.exe"); },
       {u"/green", u"/help:on"},
       u"Document Explorer"},
      {"C++Builder without its compilers",
       [r](GreenBench& b) { b.m.files.RemoveFile(r + u"\\bin\\cpp32.exe"); },
       {u"/green", u"/cpp:on"},
       u"bcc32.exe"},
      {"a C++Builder type without its compilers",
       [r](GreenBench& b) { b.m.files.RemoveFile(r + u"\\bin\\bcc32.exe"); },
       {u"/green", u"/assoc:dpr,hpp"},
       u".hpp"},
      {"help on ungreen without Document Explorer",
       [](GreenBench& b) { b.m.registry.DeleteTree(RegRoot::ClassesRoot, u"AppID\\dexplore.exe"); },
       {u"/ungreen", u"/help:on"},
       u"Document Explorer"},
      {"backup of a version not installed",
       [](GreenBench&) {},
       {u"/backup", u"/versions:XE8"},
       u"备份RAD Studio XE8：本机没有安装这个版本"},
      {"backup into a folder that is not there",
       [](GreenBench&) {},
       {u"/backup", u"/to:D:\\nowhere"},
       u"D:\\nowhere"},
      {"restore of a file that is not there",
       [](GreenBench&) {},
       {u"/restore:D:\\b\\x.reg", u"/fresh"},
       u"D:\\b\\x.reg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unattended u;
    c.arrange(u.bench);
    u.bench.record_state_writes = true;
    u.Start();
    EXPECT_EQ(u.Run(c.args), 2);
    EXPECT_NE(u.console.find(c.reason), Text::npos) << ToUtf8(u.console);
    EXPECT_NE(u.console.find(u"未做任何更改。"), Text::npos) << ToUtf8(u.console);
    EXPECT_TRUE(u.bench.timeline.empty()) << ToUtf8(u.bench.timeline.front());
    EXPECT_TRUE(u.bench.m.processes.trace.empty());
    EXPECT_TRUE(u.bench.m.ui.messages.empty());
  }
  // Asking for off what is disabled anyway is no conflict.
  Unattended u;
  u.bench.m.files.RemoveFile(Text(kRoot) + u"\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll");
  EXPECT_EQ(u.Run({u"/green", u"/idefixpack:off"}), 0) << ToUtf8(u.console);
}

TEST(Unattended, EndingsOfGreenBecomeExitCodes) {
  {
    SCOPED_TRACE("a failing tool");
    Unattended u;
    u.bench.exit_codes
        [u"\"C:\\RAD\\Studio\\instsvc.exe\" install \"C:\\RAD\\Studio\\InterBase2020\" instance "
         u"gds_db"] = 3;
    EXPECT_EQ(u.Run({u"/green"}), 1);
    EXPECT_NE(u.console.find(u"其中有1项操作没有成功"), Text::npos) << ToUtf8(u.console);
  }
  {
    SCOPED_TRACE("a precondition");
    Unattended u;
    u.bench.m.files.RemoveFile(test::kRegAsmPath);
    EXPECT_EQ(u.Run({u"/green"}), 2);
    EXPECT_EQ(u.console, u"没有安装Microsoft .NET Framework 4.5，无法进行绿化。\n");
    EXPECT_TRUE(u.bench.timeline.empty());
  }
  {
    SCOPED_TRACE("a step that ends the run");
    Unattended u;
    u.bench.m.files.RemoveFile(Text(kRoot) + u"\\Extra\\ConfigOrg\\dcc32.cfg");
    EXPECT_EQ(u.Run({u"/green"}), 1603);
    EXPECT_NE(u.console.find(u"这一步没有成功"), Text::npos) << ToUtf8(u.console);
  }
}

// A folder that users may change: without /securefolder the run refuses with the reason; the
// switch answers the question either way.
TEST(Unattended, SecureFolderDecidesForAFolderUsersMayChange) {
  const Text modify = u"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)";
  const struct {
    std::vector<Text> args;
    int exit;
    TextView says;
    bool secured;
  } cases[] = {
      {{u"/green"}, 2, u"取消（没有给 /securefolder:on 或 /securefolder:off）", false},
      {{u"/green", u"/securefolder:off"}, 0, u"否（/securefolder:off）", false},
      {{u"/green", u"/securefolder:on"}, 0, u"是（/securefolder:on）", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.args.back()));
    Unattended u;
    u.bench.m.files.SetSecurity(kRoot, modify);
    EXPECT_EQ(u.Run(c.args), c.exit) << ToUtf8(u.console);
    EXPECT_NE(u.console.find(u"S-1-5-11可以写入"), Text::npos) << ToUtf8(u.console);
    EXPECT_NE(u.console.find(c.says), Text::npos) << ToUtf8(u.console);
    EXPECT_EQ(u.bench.m.processes.trace.empty(), c.exit == 2);
    EXPECT_EQ(u.bench.m.files.security_writes.empty(), !c.secured);
  }
  // A file system without access rights: refused unless /securefolder:off.
  for (const auto& [arg, exit] :
       std::vector<std::pair<Text, int>>{{u"/securefolder:on", 2}, {u"/securefolder:off", 0}}) {
    Unattended u;
    u.bench.m.files.keeps_access_rights = false;
    EXPECT_EQ(u.Run({u"/green", arg}), exit) << ToUtf8(u.console);
  }
}

TEST(Unattended, BackupWritesWhereToSaysAndRestoreTakesItBack) {
  Unattended u;
  const Text key = u"Software\\Embarcadero\\BDS\\22.0\\Globals";
  u.bench.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
  u.bench.m.registry.SetString(RegRoot::CurrentUser, key, u"Theme", u"Dark");
  u.bench.m.files.AddDirectory(u"D:\\backups");
  EXPECT_EQ(u.Run({u"/backup", u"/versions:all", u"/env:off", u"/to:D:\\backups"}), 0)
      << ToUtf8(u.console);
  // The dialog's proposal, the time stamp, in the folder of /to.
  const Text file = u"D:\\backups\\" + TimeStampText(u.bench.m.env.now) + u"-RAD Studio 11.reg";
  ASSERT_TRUE(u.bench.m.files.FileExists(file)) << ToUtf8(u.console);
  EXPECT_FALSE(u.bench.m.files.FileExists(u"D:\\backups\\" + TimeStampText(u.bench.m.env.now) +
                                          u"-系统环境变量.reg"));
  EXPECT_EQ(u.console, u"备份成功\n已写入：\n" + file + u"\n");
}

// The mark says it, a record file any user could put there does not.
TEST(Unattended, StatusTellsFromTheMarkWhetherTheFolderIsGreened) {
  Unattended u;
  u.bench.m.files.AddFile(RecordPath(u.bench.m.env, kRoot), "Fernlight prior state 1\nplanted\n");
  EXPECT_EQ(u.Run({u"/status"}), 1);
  EXPECT_EQ(u.console, u"未绿化：C:\\RAD\\Studio\n");
  WriteMark(u.bench.m.registry, kRoot,
            GreenMark{u"r.state", u"00", u"1.1", u"2026-12-22 09:05:07"});
  u.console.clear();
  EXPECT_EQ(u.Run({u"/status"}), 0);
  EXPECT_EQ(u.console,
            u"已绿化：C:\\RAD\\Studio\n由 Fernlight 1.1 于 2026-12-22 09:05:07 绿化\n"
            u"绿化标记：HKEY_LOCAL_MACHINE\\SOFTWARE\\Fernlight\\Greened，值名：C:\\RAD\\Studio\n");
}

// A restore of this user cut off after its removal is mentioned; the exit code still says
// only whether the folder is greened, and nothing is asked or changed.
TEST(Unattended, StatusMentionsACutOffRestoreWithoutChangingItsExitCode) {
  Unattended u;
  test::FakeMachine& m = u.bench.m;
  const Text safety = u"C:\\ProgramData\\FernlightProtected\\恢复前备份-1-RAD Studio 11.reg";
  const Text journal = WriteRestoreJournal(m.files, m.env,
                                           RestoreJournal{{},
                                                          u"RAD Studio 11",
                                                          u"Software\\Embarcadero\\BDS\\22.0",
                                                          u"D:\\x.reg",
                                                          safety,
                                                          m.env.user_sid},
                                           u"-RAD Studio 11");
  const std::string before = m.files.Content(journal);
  const Text said = u"上次恢复RAD Studio 11设置时被中断，原有设置尚未还原。恢复前的备份：" +
                    safety + u"（打开本程序的窗口即可选择还原）\n";
  EXPECT_EQ(u.Run({u"/status"}), 1);
  EXPECT_EQ(u.console, u"未绿化：C:\\RAD\\Studio\n" + said);
  WriteMark(m.registry, kRoot, GreenMark{u"r.state", u"00", u"1.1", u"2026-12-22 09:05:07"});
  u.console.clear();
  EXPECT_EQ(u.Run({u"/status"}), 0);
  EXPECT_TRUE(EndsWith(u.console, said)) << ToUtf8(u.console);
  EXPECT_EQ(m.files.Content(journal), before);
  // Another user's is not this user's to restore.
  m.env.user_sid = u"S-1-5-21-1004336348-1177238915-682003330-1002";
  u.console.clear();
  EXPECT_EQ(u.Run({u"/status"}), 0);
  EXPECT_FALSE(ContainsNoCase(u.console, u"中断"));
}

// The window offers it once it shows, logged as a restore; an ordinary start logs nothing.
TEST(Unattended, TheWindowOffersACutOffRestoreWhenItShows) {
  test::GreenBench b(false);
  TMainForm& f = b.Start();
  f.FormShow();
  EXPECT_TRUE(b.m.ui.questions.empty());
  EXPECT_EQ(b.Log(), "");
  b.m.files.AddFile(u"C:\\ProgramData\\FernlightProtected\\恢复前备份-1-RAD Studio 11.reg", "");
  WriteRestoreJournal(
      b.m.files, b.m.env,
      RestoreJournal{{},
                     u"RAD Studio 11",
                     u"Software\\Embarcadero\\BDS\\22.0",
                     u"D:\\x.reg",
                     u"C:\\ProgramData\\FernlightProtected\\恢复前备份-1-RAD Studio 11.reg",
                     b.m.env.user_sid},
      u"-RAD Studio 11");
  b.m.ui.answers = {false};
  f.FormShow();
  ASSERT_EQ(b.m.ui.questions.size(), 1u);
  EXPECT_NE(b.Log().find(ToUtf8(u"==== Fernlight " + Text(kFernlightFileVersion) + u" 恢复 ====")),
            std::string::npos)
      << b.Log();
}

// The command is the confirmation the window asks for; what the program found about the
// machine needs /yes; a running program is not waited for.
TEST(Unattended, QuestionsAreAnsweredByTheCommandOrByYes) {
  struct Case {
    Question kind;
    bool yes;
    bool answer;
    const char16_t* said;
  };
  const Case cases[] = {
      {Question::Confirm, false, true, u"是（命令行的命令即为确认）"},
      {Question::Confirm, true, true, u"是（命令行的命令即为确认）"},
      {Question::YesNo, true, true, u"是（/yes）"},
      {Question::YesNo, false, false, u"否（没有给 /yes"},
      {Question::RetryCancel, true, false, u"取消（无人值守时不等待）"},
      {Question::RetryCancel, false, false, u"取消（无人值守时不等待）"},
  };
  for (const Case& c : cases) {
    Text console;
    UnattendedInterface ui([&console](TextView t) { console += t; });
    ui.SetYes(c.yes);
    EXPECT_EQ(ui.Ask(u"问题？", c.kind), c.answer) << int(c.kind) << c.yes;
    EXPECT_TRUE(StartsWith(console, u"问题？\n")) << ToUtf8(console);
    EXPECT_NE(console.find(c.said), Text::npos) << ToUtf8(console);
  }
}

TEST(Unattended, UsageIsPrintedAndChangesNothing) {
  Unattended u;
  u.bench.record_state_writes = true;
  EXPECT_EQ(u.Run({u"/?"}), 0);
  EXPECT_EQ(u.console, UsageText());
  EXPECT_TRUE(u.bench.timeline.empty());
}

}  // namespace
}  // namespace fl
