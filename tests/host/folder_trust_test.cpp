// The program folder's security before greening and ungreening: descriptors of the folder
// and its files against the question, the decision and what the fake runner started; the
// descriptors securing changes, kept in the record and given back by ungreening; links in
// the folder's tree.
#include <gtest/gtest.h>

#include "green/folder_trust.h"
#include "green/procedures.h"
#include "record/record_file.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

const Text kUserSid = u"S-1-5-21-1004336348-1177238915-682003330-1001";
const Text kAdminsOnly = u"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;FX;;;BU)";
const Text kDriveRootModify =
    u"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIIOID;SDGXGWGR;;;AU)"
    u"(A;ID;0x1301bf;;;AU)(A;OICIID;0x1200a9;;;BU)";
const Text kUsersMayWrite = u"O:BAD:AI(A;;FA;;;BA)(A;;FA;;;SY)(A;;FW;;;BU)";
const Text kOwnerAUser = u"O:" + kUserSid + u"D:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)";

struct Bench {
  GreenBench b{false};
  TMainForm* form = nullptr;
  // How many descriptors had been set when the first outside program ran; -1: none ran.
  long writes_at_first_run = -1;

  Bench() {
    b.m.env.user_sid = kUserSid;
    b.m.files.AddFile(Text(kRoot) + u"\\bin\\tregsvr.exe");
  }
  TMainForm& Start() {
    form = &b.Start();
    auto inner = b.m.processes.on_run;
    b.m.processes.on_run = [this, inner](TextView cmd) {
      if (writes_at_first_run < 0) writes_at_first_run = long(b.m.files.security_writes.size());
      return inner(cmd);
    };
    return *form;
  }
  bool AnyToolRan() const {
    for (const Text& t : b.m.processes.trace)
      if (ContainsNoCase(t, u"instsvc") || ContainsNoCase(t, u"tregsvr")) return true;
    return false;
  }
  // The one record in the protected folder.
  PriorState Record() {
    const Text folder = u"C:\\ProgramData\\FernlightProtected\\records";
    PriorState state;
    for (const DirEntry& e : b.m.files.ListDirectory(folder))
      if (EndsWith(e.name, u".state")) {
        const Bytes data = b.m.files.ReadFile(folder + u"\\" + e.name);
        EXPECT_TRUE(ParseState(std::string(data.begin(), data.end()), state));
      }
    return state;
  }
};

// What greening does with a folder whose descriptors others may change, by the answer.
TEST(FolderTrust, DescriptorsAgainstTheDecisionAndWhatRan) {
  const Text r = kRoot;
  const struct {
    const char* what;
    Text path;  // whose descriptor the case sets
    Text descriptor;
    std::vector<Answer> answers;
    bool asked;
    bool greened;
    bool secured;
  } cases[] = {
      {"only admins", r, kAdminsOnly, {}, false, true, false},
      {"only admins below Program Files, owned by TrustedInstaller",
       r + u"\\bin\\tregsvr.exe",
       u"O:" + Text(kSidTrustedInstaller) + u"D:AI(A;;FA;;;SY)",
       {},
       false,
       true,
       false},
      {"inherited Modify from the drive root, cancelled",
       r,
       kDriveRootModify,
       {Answer::Cancel},
       true,
       false,
       false},
      {"inherited Modify from the drive root, secured",
       r,
       kDriveRootModify,
       {Answer::Yes},
       true,
       true,
       true},
      {"owner a user: the service's image, greened as it is",
       r + u"\\InterBase2020\\bin\\ibguard.exe",
       kOwnerAUser,
       {Answer::No},
       true,
       true,
       false},
      {"users may write: the folder of a registered server, secured",
       r + u"\\bin",
       kUsersMayWrite,
       {Answer::Yes},
       true,
       true,
       true},
      {"users may write: what is copied into System32, nobody answers",
       r + u"\\Extra\\SysWOW64",
       kUsersMayWrite,
       {},
       true,
       false,
       false},
      {"a folder the IDE writes may stay user-writable",
       r + u"\\Extra\\FireDAC",
       kUsersMayWrite,
       {},
       false,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench t;
    t.b.m.files.AddFile(r + u"\\InterBase2020\\bin\\ibguard.exe");
    t.b.m.files.AddDirectory(r + u"\\Extra\\SysWOW64");
    t.b.m.files.SetSecurity(c.path, c.descriptor);
    t.b.m.ui.three_way = c.answers;
    TMainForm& f = t.Start();
    f.ButtonGreen.Click();
    ASSERT_EQ(t.b.m.ui.three_way_questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const Text& q = t.b.m.ui.three_way_questions[0];
      EXPECT_NE(q.find(c.path + u"："), Text::npos) << ToUtf8(q);
      EXPECT_NE(q.find(u"能更改这些文件的任何用户都能以SYSTEM身份运行代码。"), Text::npos);
    }
    EXPECT_EQ(t.AnyToolRan(), c.greened);
    if (!c.greened) {
      EXPECT_TRUE(t.b.m.processes.trace.empty());
      EXPECT_TRUE(t.b.m.files.security_writes.empty());
      EXPECT_NE(f.LastOutcome.refusal, RunRefusal::None);
      continue;
    }
    EXPECT_EQ(test::Utf8All(t.b.Messages()),
              test::Utf8All({t.b.Done(u"绿化成功：）", test::kGreenLog)}));
    if (!c.secured) {
      EXPECT_TRUE(t.b.m.files.security_writes.empty());
      continue;
    }
    // Every descriptor set before the first program ran, each kept in the record as it was.
    const std::vector<Text>& writes = t.b.m.files.security_writes;
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(t.writes_at_first_run, long(writes.size()));
    EXPECT_NE(std::find(writes.begin(), writes.end(), r + u" " + SecuredFolderDescriptor()),
              writes.end());
    const PriorState record = t.Record();
    ASSERT_EQ(record.securities.size(), writes.size());
    bool kept = false;
    for (const RecordedSecurity& s : record.securities)
      if (s.path == c.path) kept = s.descriptor == c.descriptor;
    EXPECT_TRUE(kept);
    // What the question named is the administrators' now.
    EXPECT_EQ(CheckWriters(t.b.m.files.ReadSecurity(c.path)).verdict, FolderVerdict::Sound);
  }
}

// The folders the IDE writes keep what they had as their own; the rest follows the folder.
TEST(FolderTrust, SecuringKeepsTheIdeFoldersRightsAndUngreeningGivesAllBack) {
  Bench t;
  const Text r = kRoot;
  const Text firedac = r + u"\\Extra\\FireDAC";
  const Text tregsvr = r + u"\\bin\\tregsvr.exe";
  t.b.m.files.SetSecurity(r, kDriveRootModify);
  t.b.m.files.SetSecurity(firedac, kDriveRootModify);
  t.b.m.files.SetSecurity(tregsvr, kOwnerAUser);
  t.b.m.ui.three_way = {Answer::Yes};
  TMainForm& f = t.Start();
  f.ButtonGreen.Click();
  Text keeping;
  ASSERT_TRUE(KeepingDescriptor(kDriveRootModify, keeping));
  const std::vector<Text>& writes = t.b.m.files.security_writes;
  ASSERT_GE(writes.size(), 3u);
  // The IDE's folders before the program folder, whose change would reach them.
  const auto kept = std::find(writes.begin(), writes.end(), firedac + u" " + keeping);
  const auto root = std::find(writes.begin(), writes.end(), r + u" " + SecuredFolderDescriptor());
  ASSERT_NE(kept, writes.end());
  EXPECT_LT(kept, root);
  EXPECT_NE(std::find(writes.begin(), writes.end(), tregsvr + u" " + InheritingDescriptor()),
            writes.end());
  EXPECT_TEXT(t.b.m.files.SecurityOf(r), SecuredFolderDescriptor());

  // Ungreening finds the folder sound, asks nothing about it, and gives every descriptor back.
  t.b.m.files.security_writes.clear();
  f.ButtonUnGreen.Click();
  EXPECT_EQ(t.b.m.ui.three_way_questions.size(), 1u);
  EXPECT_EQ(f.LastOutcome.failures, std::vector<Text>{});
  for (const auto& [path, was] : std::vector<std::pair<Text, Text>>{
           {r, kDriveRootModify}, {firedac, kDriveRootModify}, {tregsvr, kOwnerAUser}}) {
    Text want, now;
    ASSERT_TRUE(RestoringDescriptor(was, want));
    ASSERT_TRUE(RestoringDescriptor(t.b.m.files.SecurityOf(path), now));
    EXPECT_TEXT(now, want) << ToUtf8(path);
  }
  // Last changed, first given back: the file before the program folder, the IDE's folders
  // after it, so that they take what it passes on again.
  const std::vector<Text>& back = t.b.m.files.security_writes;
  auto at = [&](const Text& path) {
    return std::find_if(back.begin(), back.end(),
                        [&](const Text& w) { return StartsWith(w, path + u" "); });
  };
  EXPECT_LT(at(tregsvr), at(r));
  EXPECT_LT(at(r), at(firedac));
  EXPECT_NE(at(firedac), back.end());
}

// Greened as it was (否), ungreened with 是: the folder is secured for the run before any
// tool runs and gets its own descriptors back at the end; 取消 changes nothing.
TEST(FolderTrust, UngreeningSecuresForItsOwnRunAndGivesBack) {
  const Text r = kRoot;
  for (const Answer answer : {Answer::Yes, Answer::Cancel}) {
    SCOPED_TRACE(int(answer));
    Bench t;
    t.b.m.files.SetSecurity(r, kDriveRootModify);
    t.b.m.ui.three_way = {Answer::No, answer};
    TMainForm& f = t.Start();
    f.ButtonGreen.Click();
    ASSERT_TRUE(t.b.m.files.security_writes.empty());
    t.b.m.processes.trace.clear();
    t.writes_at_first_run = -1;
    f.ButtonUnGreen.Click();
    ASSERT_EQ(t.b.m.ui.three_way_questions.size(), 2u);
    EXPECT_NE(t.b.m.ui.three_way_questions[1].find(u"然后卸载"), Text::npos);
    if (answer == Answer::Cancel) {
      EXPECT_TRUE(t.b.m.processes.trace.empty());
      EXPECT_TRUE(t.b.m.files.security_writes.empty());
      EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::Precondition);
      continue;
    }
    EXPECT_TRUE(t.AnyToolRan());
    EXPECT_EQ(f.LastOutcome.failures, std::vector<Text>{});
    const std::vector<Text>& writes = t.b.m.files.security_writes;
    // Secured before the first program ran, given back after the last.
    ASSERT_GT(t.writes_at_first_run, 0);
    EXPECT_GT(long(writes.size()), t.writes_at_first_run);
    Text want, now;
    ASSERT_TRUE(RestoringDescriptor(kDriveRootModify, want));
    ASSERT_TRUE(RestoringDescriptor(t.b.m.files.SecurityOf(r), now));
    EXPECT_TEXT(now, want);
  }
}

// A folder tree with a link in it is refused, the link named, before anything runs; on a
// file system without access rights the question says so and only 否 goes on.
TEST(FolderTrust, LinksAndFileSystemsWithoutRights) {
  const Text r = kRoot;
  {
    Bench t;
    t.b.m.files.AddDirectory(r + u"\\Extra\\Styles\\Dark");
    t.b.m.files.SetSecurity(r + u"\\Extra\\Styles\\Dark", kAdminsOnly, true);
    t.b.m.ui.three_way = {Answer::No};
    t.Start().ButtonGreen.Click();
    ASSERT_EQ(t.b.Messages().size(), 1u);
    EXPECT_NE(t.b.Messages()[0].find(u"“" + r + u"\\Extra\\Styles\\Dark”是一个链接"), Text::npos)
        << ToUtf8(t.b.Messages()[0]);
    EXPECT_TRUE(t.b.m.processes.trace.empty());
    EXPECT_TRUE(t.b.m.ui.three_way_questions.empty());
  }
  const struct {
    Answer answer;
    bool greened;
  } answers[] = {{Answer::Yes, false}, {Answer::No, true}, {Answer::Cancel, false}};
  for (const auto& a : answers) {
    Bench t;
    t.b.m.files.keeps_access_rights = false;
    t.b.m.ui.three_way = {a.answer};
    t.Start().ButtonGreen.Click();
    ASSERT_EQ(t.b.m.ui.three_way_questions.size(), 1u);
    EXPECT_NE(t.b.m.ui.three_way_questions[0].find(u"不保存访问权限（ACL）"), Text::npos);
    EXPECT_EQ(t.AnyToolRan(), a.greened) << int(a.answer);
    EXPECT_TRUE(t.b.m.files.security_writes.empty());
  }
}

// Where the rights set are not kept (as under Wine), greening ends before any tool runs,
// says so, and gives back what it changed; the record keeps the descriptors for ungreening.
TEST(FolderTrust, SecuringThatDoesNotTakeEndsTheRunBeforeAnyTool) {
  Bench t;
  t.b.m.files.SetSecurity(kRoot, kOwnerAUser);
  t.b.m.files.keeps_security_written = false;
  t.b.m.ui.three_way = {Answer::Yes};
  TMainForm& f = t.Start();
  f.ButtonGreen.Click();
  EXPECT_FALSE(t.AnyToolRan());
  EXPECT_TEXT(f.LastOutcome.fatal_step, u"保护程序文件夹");
  ASSERT_EQ(t.b.Messages().size(), 1u);
  EXPECT_NE(t.b.Messages()[0].find(u"保护本文件夹后，其他用户仍能更改"), Text::npos)
      << ToUtf8(t.b.Messages()[0]);
  EXPECT_NE(t.b.Messages()[0].find(u"原来的权限已恢复。"), Text::npos);
  // Set, then given back: the last write is the program folder's own descriptor again.
  Text restoring;
  ASSERT_TRUE(RestoringDescriptor(kOwnerAUser, restoring));
  const std::vector<Text>& writes = t.b.m.files.security_writes;
  EXPECT_NE(std::find(writes.begin(), writes.end(), Text(kRoot) + u" " + restoring), writes.end());
  EXPECT_FALSE(t.Record().securities.empty());
}

// The paths judged: each file and the folders down to it, once; outside the folder, none.
TEST(FolderTrust, JudgesEachFileAndTheFoldersThatHoldIt) {
  EXPECT_EQ(test::Utf8All(JudgedPaths(u"C:\\RAD", {u"C:\\RAD\\bin\\a.exe", u"C:\\RAD\\bin\\b.dll",
                                                   u"C:\\Other\\c.exe", u"C:\\RAD\\x\\*"})),
            test::Utf8All({u"C:\\RAD", u"C:\\RAD\\bin", u"C:\\RAD\\bin\\a.exe",
                           u"C:\\RAD\\bin\\b.dll", u"C:\\RAD\\x"}));
}

}  // namespace
}  // namespace fl
