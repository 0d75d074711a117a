#include "system/run_lock.h"

#include <gtest/gtest.h>

#include "backup/restore.h"
#include "capture/capture.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

constexpr TextView kOther = u"D:\\其他\\Studio";

TEST(RunLockText, SaysWhichFolderAndProcess) {
  const RunLockHolder h = ParseRunLockContent(RunLockContent(kOther, 31337));
  EXPECT_TEXT(h.folder, kOther);
  EXPECT_EQ(h.pid, 31337u);
  const Text message = BusyMessage(h);
  EXPECT_NE(message.find(u"另一个Fernlight正在工作（进程号31337）"), Text::npos);
  EXPECT_NE(message.find(Text(u"\n") + Text(kOther) + u"\n"), Text::npos);
  EXPECT_NE(message.find(u"本次没有做任何更改"), Text::npos);
  // What a cut-short or foreign file holds names no process rather than a wrong one.
  const std::string odd = "C:\\RAD\r\n99999999999\r\n";
  EXPECT_EQ(ParseRunLockContent(Bytes(odd.begin(), odd.end())).pid, 0u);
  EXPECT_TEXT(BusyMessage(ParseRunLockContent({})),
              u"另一个Fernlight正在工作。请等它结束后再试。本次没有做任何更改。");
}

// Another run holds the lock: each of the four runs that change the machine says so and
// changes nothing.
struct Held : ::testing::Test {
  GreenBench b{false};
  std::unique_ptr<RunLock> other;
  void Hold() {
    test::FakeEnvironment env;
    env.pid = 777;
    other = std::make_unique<RunLock>(b.m.files, env, kOther);
    ASSERT_TRUE(other->Taken());
  }
  void ExpectOnlyTheBusyMessage() {
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TEXT(b.m.ui.messages[0].text, BusyMessage({Text(kOther), 777}));
    EXPECT_TRUE(b.timeline.empty()) << ToUtf8(b.timeline.front());
    EXPECT_TRUE(b.m.processes.trace.empty());
  }
};

TEST_F(Held, GreenAndUngreenRefuse) {
  TMainForm& f = b.Start();
  Hold();
  for (auto* button : {&f.ButtonGreen, &f.ButtonUnGreen}) {
    b.m.ui.messages.clear();
    button->Click();
    ExpectOnlyTheBusyMessage();
    EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::Busy);
  }
  EXPECT_FALSE(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"));
  // Once the other run has ended, greening goes ahead as it would have.
  other.reset();
  b.m.ui.messages.clear();
  f.ButtonGreen.Click();
  EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::None);
  EXPECT_TRUE(f.LastOutcome.completed);
}

TEST_F(Held, RestoreAndCaptureRefuse) {
  b.Start();
  Hold();
  Services sv = b.m.services();
  b.m.ui.open_answer = u"C:\\RAD\\Studio\\backup.reg";
  EXPECT_EQ(EndingOf(RestoreSettings(ProgramContext{sv, u"C:\\RAD\\Studio", u""},
                                     RestoreMode::Fresh, u"C:\\RAD\\Studio")),
            Ending::Busy);
  ExpectOnlyTheBusyMessage();
  // Not even the file dialog opened.
  EXPECT_TRUE(b.m.ui.dialogs.empty());
  b.m.ui.messages.clear();
  EXPECT_EQ(CaptureInstalledImage(sv).refusal, RunRefusal::Busy);
  ExpectOnlyTheBusyMessage();
}

TEST_F(Held, TheLockIsTheProgramFolderAndProcessOfTheRunAndGoesWithIt) {
  TMainForm& f = b.Start();
  const Text lock = u"C:\\ProgramData\\FernlightProtected\\run.lock";
  // Seen from inside a run: the regedit import happens while the lock is held.
  bool held_during = false;
  auto inner = b.m.processes.on_run;
  b.m.processes.on_run = [&](TextView cmd) {
    held_during =
        held_during || (b.m.files.held->size() == 1 && EqualsNoCase(b.m.files.held->front(), lock));
    return inner(cmd);
  };
  f.ButtonGreen.Click();
  EXPECT_TRUE(held_during);
  EXPECT_TRUE(b.m.files.held->empty());
  const RunLockHolder h = ParseRunLockContent(b.m.files.ReadFile(lock));
  EXPECT_TEXT(h.folder, u"C:\\RAD\\Studio");
  EXPECT_EQ(h.pid, b.m.env.pid);
  // Only the trusted accounts may open it.
  EXPECT_TEXT(b.m.files.SecurityOf(lock), u"O:BA" + AdminOnlyFileDescriptor());
}

TEST(RunLockFolder, AFolderOthersCanWriteStopsTheRunWithItsReason) {
  struct Planted {
    const char* what;
    std::function<void(test::FakeFileSystem&)> plant;
    TextView says;
  };
  const Text folder = u"C:\\ProgramData\\FernlightProtected";
  const Planted cases[] = {
      {"a file named as the folder", [&](test::FakeFileSystem& f) { f.AddFile(folder, "x"); },
       u"是一个文件，不是文件夹"},
      {"a folder a user made",
       [&](test::FakeFileSystem& f) {
         f.AddDirectory(folder);
         f.SetSecurity(folder, u"O:S-1-5-21-1-2-3-1002D:(A;OICI;FA;;;S-1-5-21-1-2-3-1002)");
       },
       u"所有者是S-1-5-21-1-2-3-1002"},
      {"ProgramData that cannot be written",
       [&](test::FakeFileSystem& f) { f.read_only_prefixes = {u"C:\\ProgramData"}; },
       u"无法使用本程序的受保护文件夹“C:\\ProgramData\\FernlightProtected”"},
  };
  for (const Planted& p : cases) {
    GreenBench b(false);
    p.plant(b.m.files);
    TMainForm& f = b.Start();
    f.ButtonGreen.Click();
    ASSERT_EQ(b.m.ui.messages.size(), 1u) << p.what;
    EXPECT_NE(b.m.ui.messages[0].text.find(p.says), Text::npos)
        << p.what << ": " << ToUtf8(b.m.ui.messages[0].text);
    EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::UntrustedFolder) << p.what;
    EXPECT_TRUE(b.timeline.empty()) << p.what;
    EXPECT_TRUE(b.m.processes.trace.empty()) << p.what;
  }
}

}  // namespace
}  // namespace fl
