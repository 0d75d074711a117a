// The mark of a greened folder and the record it vouches for: what greening writes and in
// which order, and what ungreening does with a folder that has no mark, a record that is
// gone, one that was changed, and records planted by someone else.
#include "record/mark.h"

#include <gtest/gtest.h>

#include "green/folder_record.h"
#include "green/procedures.h"
#include "record/record_file.h"
#include "system/sha256.h"
#include "system/utf16.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

constexpr TextView kRecords = u"C:\\ProgramData\\FernlightProtected\\records";

TEST(MarkData, ReadsBackWhatItWritesAndRefusesANameThatLeadsElsewhere) {
  const GreenMark mark{u"0123-20261224-080000.state", Text(64, u'a'), u"1.1",
                       u"2026-12-24 08:00:00"};
  GreenMark back;
  ASSERT_TRUE(ParseMarkData(MarkData(mark), back));
  EXPECT_TEXT(back.record, mark.record);
  EXPECT_TEXT(back.sha256, mark.sha256);
  EXPECT_TEXT(back.version, u"1.1");
  EXPECT_TEXT(back.time, mark.time);
  for (TextView name : {u"..\\..\\Fernlight\\x.state", u"C:x.state", u"a/b.state", u".."}) {
    GreenMark bad = mark;
    bad.record = Text(name);
    EXPECT_FALSE(ParseMarkData(MarkData(bad), back)) << ToUtf8(name);
  }
  EXPECT_FALSE(ParseMarkData(Utf16Bytes(u"record=x"), back));  // no digest
}

// The last mark takes its keys along; a key that stays is no mark removed.
TEST(MarkData, RemovingTheLastMarkTellsWhetherItsKeysWent) {
  const Text greened = u"HKEY_LOCAL_MACHINE\\" + Text(kMarkKey);
  const Text parent = greened.substr(0, greened.rfind(u'\\'));
  const GreenMark mark{u"r.state", Text(64, u'a'), u"1.1", u""};
  for (const Text& kept : {Text(), greened, parent}) {
    SCOPED_TRACE(ToUtf8(kept.empty() ? Text(u"every key goes") : kept));
    test::FakeRegistry reg;
    WriteMark(reg, kRoot, mark);
    if (!kept.empty()) reg.undeletable = {kept};
    EXPECT_EQ(RemoveMark(reg, kRoot), kept.empty());
    GreenMark back;
    EXPECT_FALSE(ReadMark(reg, kRoot, back)) << "the value itself is gone";
  }
}

// A record and its mark as greening wrote them before the registry-script writer ended its
// continuation lines in CR LF (the record's own format is none of the writer's): read and
// trusted as then, and written again byte for byte.
TEST(MarkData, ARecordWrittenEarlierIsStillReadAndTrusted) {
  constexpr std::string_view kEarlier =
      "Fernlight prior state 1\n"
      "folder\tC:\\\\RAD\\\\Studio\n"
      "K\tHKLM\t0\tSOFTWARE\\\\Embarcadero\\\\BDS\\\\22.0\n"
      "V\tHKCU\t1\t1\t4400610072006b000000\tSoftware\\\\Embarcadero\\\\BDS\\\\22."
      "0\\\\Globals\tTheme\n"
      "F\t0\t\tC:\\\\Windows\\\\Fonts\\\\Hack-Bold.ttf\n"
      "D\t0\tC:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\Styles\n"
      "registrations\n"
      "end\t6\t551f512d\n";
  const Bytes bytes(kEarlier.begin(), kEarlier.end());
  const GreenMark mark{u"r.state",
                       u"8e11b44e4b5c9ea9411c1b974216e5e13308e451054212a0bcd3eb47319e70b0", u"1.1",
                       u"2026-12-24 08:00:00"};
  PriorState state;
  ASSERT_EQ(JudgeRecord(mark, &bytes, kRoot, state), RecordTrust::Trusted);
  ASSERT_EQ(state.values.size(), 1u);
  EXPECT_TEXT(state.values[0].name, u"Theme");
  EXPECT_EQ(state.values[0].data, Utf16Bytes(Text(u"Dark") + Text(1, u'\0')));
  ASSERT_EQ(state.dirs.size(), 1u);
  EXPECT_TRUE(state.registrations_listed);
  EXPECT_EQ(SerializeState(state), kEarlier);
}

TEST(MarkData, JudgesTheRecordItNames) {
  PriorState state;
  state.folder = Text(kRoot);
  const std::string text = SerializeState(state);
  const Bytes bytes(text.begin(), text.end());
  PriorState other;
  other.folder = u"D:\\Elsewhere";
  const std::string other_text = SerializeState(other);
  const Bytes foreign(other_text.begin(), other_text.end());
  Bytes altered = bytes;
  altered.back() ^= 1;
  const GreenMark mark{u"r.state", Sha256Hex(Sha256(bytes)), u"1.1", u""};
  GreenMark mark_of_foreign = mark;
  mark_of_foreign.sha256 = Sha256Hex(Sha256(foreign));
  struct Case {
    const char* what;
    GreenMark mark;
    const Bytes* found;
    RecordTrust trust;
  };
  const Case cases[] = {
      {"the record the mark names", mark, &bytes, RecordTrust::Trusted},
      {"the digest in upper case", {mark.record, u"", u"", u""}, &bytes, RecordTrust::Altered},
      {"a changed byte", mark, &altered, RecordTrust::Altered},
      {"gone", mark, nullptr, RecordTrust::Missing},
      {"no record named", {u"", u"", u"", u""}, &bytes, RecordTrust::None},
      {"whole and vouched for, but of another folder", mark_of_foreign, &foreign,
       RecordTrust::Foreign},
  };
  for (const Case& c : cases) {
    PriorState out;
    EXPECT_EQ(JudgeRecord(c.mark, c.found, kRoot, out), c.trust) << c.what;
  }
  GreenMark upper = mark;
  for (char16_t& ch : upper.sha256)
    if (ch >= u'a' && ch <= u'f') ch = char16_t(ch - 32);
  PriorState out;
  EXPECT_EQ(JudgeRecord(upper, &bytes, kRoot, out), RecordTrust::Trusted);
  EXPECT_TEXT(out.folder, kRoot);
}

// ---------------------------------------------------------------- through the window

struct Marked : ::testing::Test {
  GreenBench b{false};
  TMainForm& f = b.Start();
  const Text dpr_command = u"SOFTWARE\\Classes\\BDS.DprFile\\Shell\\Open\\Command";

  GreenMark Mark() {
    GreenMark mark;
    EXPECT_TRUE(ReadMark(b.m.registry, kRoot, mark));
    return mark;
  }
  Text RecordFile() { return Text(kRecords) + u"\\" + Mark().record; }
};

TEST_F(Marked, GreeningWritesTheRecordThenTheMarkThatNamesIt) {
  f.ButtonGreen.Click();
  const GreenMark mark = Mark();
  ASSERT_FALSE(mark.record.empty());
  EXPECT_TRUE(EndsWith(mark.record, u".state"));
  // Named by the folder and the time of the run.
  EXPECT_NE(mark.record.find(u"-20261222-090507"), Text::npos) << ToUtf8(mark.record);
  const Bytes bytes = b.m.files.ReadFile(RecordFile());
  EXPECT_TEXT(mark.sha256, Sha256Hex(Sha256(bytes)));
  EXPECT_TEXT(mark.version, u"1.1");
  EXPECT_TEXT(mark.time, u"2026-12-22 09:05:07");
  // A second greening keeps the first record and its mark.
  f.ButtonGreen.Click();
  EXPECT_TEXT(Mark().record, mark.record);
  EXPECT_EQ(b.m.files.ReadFile(RecordFile()), bytes);
}

TEST_F(Marked, AMarkThatCannotBeWrittenStopsGreeningAndTakesItsRecordAlong) {
  b.m.registry.Ensure(RegRoot::LocalMachine, kMarkKey).read_only = true;
  f.ButtonGreen.Click();
  EXPECT_EQ(std::count(b.timeline.begin(), b.timeline.end(), u"reg"), 0);
  EXPECT_TRUE(b.m.files.ListDirectory(Text(kRecords) + u"\\").empty());
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
}

TEST_F(Marked, ANeverGreenedFolderIsRefusedAndRecordsPlantedAnywhereChangeNothing) {
  // Records someone put where earlier versions kept them, and beside the protected ones.
  b.m.files.AddFile(RecordPath(b.m.env, kRoot), "Fernlight prior state 1\nplanted\n");
  b.m.files.AddFile(Text(kRecords) + u"\\planted.state", "planted");
  f.ButtonUnGreen.Click();
  EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::NotGreened);
  EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({NotGreenedText(kRoot)}));
  EXPECT_TRUE(b.m.ui.questions.empty());
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  // Greening takes its own record all the same; the planted files stay as they were.
  f.ButtonGreen.Click();
  EXPECT_FALSE(Mark().record.empty());
  EXPECT_NE(Mark().record, u"planted.state");
  EXPECT_EQ(b.m.files.Content(Text(kRecords) + u"\\planted.state"), "planted");
  EXPECT_TRUE(b.m.files.FileExists(RecordPath(b.m.env, kRoot)));
}

TEST_F(Marked, WithTheRecordGoneItAsksAndANoChangesNothing) {
  f.ButtonGreen.Click();
  ASSERT_TRUE(b.m.files.RemoveFile(RecordFile()));
  b.timeline.clear();
  b.m.processes.trace.clear();
  b.m.ui.answers = {false};
  f.ButtonUnGreen.Click();
  ASSERT_EQ(b.m.ui.questions.size(), 1u);
  const Text& q = b.m.ui.questions[0].text;
  EXPECT_TRUE(StartsWith(
      q, u"没有找到可信的绿化前记录。绿化标记指向的绿化前记录不存在：\n" + Text(kRecords) + u"\\"))
      << ToUtf8(q);
  EXPECT_NE(q.find(u"InterBase、Borland Shared等共享的注册表项"), Text::npos);
  EXPECT_NE(q.find(u"是否继续卸载？"), Text::npos);
  EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::NotConfirmed);
  EXPECT_TRUE(b.timeline.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_EQ(b.m.ui.messages.size(), 1u);  // greening's only
  // Yes: it goes on without a record, and the mark goes at the end.
  f.ButtonUnGreen.Click();
  EXPECT_EQ(f.LastOutcome.refusal, RunRefusal::None);
  EXPECT_TRUE(f.LastOutcome.completed);
  GreenMark mark;
  EXPECT_FALSE(ReadMark(b.m.registry, kRoot, mark));
}

TEST_F(Marked, AnAlteredRecordIsSetAsideKeptAndNotReplayed) {
  f.ButtonGreen.Click();
  const Text record = RecordFile();
  // Someone changed it after greening: the .dpr command the record would put back is theirs.
  std::string text = b.m.files.Content(record);
  text.insert(text.find('\n') + 1,
              "V\tHKLM\t1\t1\t"
              "43003a005c006d0069006e0065002e00650078006500"
              "0000\t" +
                  ToUtf8(dpr_command) + "\t\n");
  b.m.files.AddFile(record, text);
  b.m.ui.answers = {true};
  f.ButtonUnGreen.Click();
  ASSERT_EQ(b.m.ui.questions.size(), 1u);
  EXPECT_NE(b.m.ui.questions[0].text.find(u"与绿化标记中的SHA-256不符"), Text::npos);
  EXPECT_FALSE(b.m.files.FileExists(record));
  EXPECT_EQ(b.m.files.Content(record + u".untrusted"), text);
  EXPECT_NE(b.Messages().back().find(u"已移到：\n" + record + u".untrusted"), Text::npos)
      << ToUtf8(b.Messages().back());
  // Ungreening went on as without a record, and said so.
  EXPECT_NE(b.Messages().back().find(u"没有可信的绿化前记录"), Text::npos);
}

}  // namespace
}  // namespace fl
