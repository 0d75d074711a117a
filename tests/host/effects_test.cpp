// What greening's record covers, read from the real prepared texts, and what ungreening
// without a record still removes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "green/effects.h"
#include "green/folder_record.h"
#include "green/procedures.h"
#include "green/removal.h"
#include "templates/prepare.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::FakeMachine;

struct Bench {
  FakeMachine m;
  Services sv = m.services();
  test::Progress progress;
  TemplateStore store;
  PreparedRegTexts texts;
  ProcedureContext ctx{sv,
                       progress,
                       store,
                       texts,
                       u"C:\\RAD\\Studio",
                       u"C:\\\\RAD\\\\Studio",
                       u"C:\\Windows",
                       u"",
                       u"28.0.47991.2819",
                       false};
  Bench() {
    m.env.vars[u"ProgramData"] = u"C:\\ProgramData";
    m.env.vars[u"ALLUSERSPROFILE"] = u"C:\\ProgramData";
    InitReg(store, ctx.reg_path, false, texts);
    m.files.AddFile(u"C:\\RAD\\Studio\\Extra\\Fonts\\Hack-Bold.ttf", "shipped hack");
    m.files.AddFile(u"C:\\RAD\\Studio\\Extra\\SysWOW64\\gds32.dll", "shipped gds32");
    m.files.AddFile(u"C:\\RAD\\Studio\\Extra\\Styles\\Win\\Glow.vsf", "style");
  }
};

bool HasKey(const std::vector<RegKeyRef>& keys, RegRoot root, TextView path) {
  for (const RegKeyRef& k : keys)
    if (k.root == root && EqualsNoCase(k.path, path)) return true;
  return false;
}

TEST(GreenTargets, WhatGreeningWritesAndNothingItDoesNot) {
  Bench b;
  const Targets t = GreenTargets(b.ctx, GreenCopies::Walk(b.ctx));
  const auto trees = t.Trees();
  const auto keys = t.Keys();
  struct Row {
    const char* what;
    bool got;
    bool want;
  };
  bool font_value = false, launcher_value = false;
  for (const RegValueRef& v : t.Values()) {
    font_value = font_value || (EndsWith(v.path, u"\\Fonts") && v.name == u"Hack-Bold (TrueType)");
    launcher_value =
        launcher_value || ContainsNoCase(v.path, u"Applications\\bdsLauncher.exe\\shell\\open");
  }
  const Row rows[] = {
      {"product key as a whole",
       HasKey(trees, RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"), true},
      {"the user's own 22.0 settings",
       HasKey(trees, RegRoot::CurrentUser, u"SOFTWARE\\Embarcadero\\BDS\\22.0"), true},
      {"service keys",
       HasKey(trees, RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\IBS_gds_db"),
       true},
      {"older versions' settings", HasKey(trees, RegRoot::CurrentUser, u"Software\\Borland"),
       false},
      {"user associations greening never writes",
       HasKey(trees, RegRoot::CurrentUser, u"SOFTWARE\\Classes\\.pas"), false},
      {"association of a ticked or unticked type",
       HasKey(trees, RegRoot::LocalMachine, u"SOFTWARE\\Classes\\.cbproj"), true},
      {"launcher entry no removal text names",
       HasKey(keys, RegRoot::LocalMachine, u"SOFTWARE\\Classes\\Applications\\bdsLauncher.exe"),
       true},
      {"its values", launcher_value, true},
      {"parent keys shared with other products",
       HasKey(keys, RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero"), true},
      {"font values", font_value, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.got, r.want) << r.what;

  auto has_file = [&](TextView p) {
    for (const Text& f : t.Files())
      if (EqualsNoCase(f, p)) return true;
    return false;
  };
  EXPECT_TRUE(has_file(u"C:\\Windows\\Fonts\\Hack-Bold.ttf"));
  EXPECT_TRUE(has_file(u"C:\\Windows\\System32\\gds32.dll"));
  EXPECT_TRUE(
      has_file(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\Win\\Glow.vsf"));
  EXPECT_TRUE(has_file(u"C:\\Users\\dev\\Desktop\\RAD Studio 11.lnk"));
  EXPECT_EQ(t.Directories().back(),
            u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\Win");
}

TEST(GreenTargets, WithoutRecordOnlyWhatGreeningWrites) {
  Bench b;
  const Text fonts = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  // A font of the same name with other bytes: the user's own, its entry stays.
  b.m.files.AddFile(u"C:\\Windows\\Fonts\\Hack-Bold.ttf", "their hack");
  // The machine as greening left it: the fonts' values and the .pas association.
  const Text pas = ReplaceAllNoCase(b.store.Get(u".pas"), DefaultInstallRegPath(), b.ctx.reg_path);
  for (const Text* text : std::initializer_list<const Text*>{&b.texts.font_add, &pas})
    for (const RegScriptEntry& e : ParseRegText(*text))
      if (e.kind == RegScriptEntry::Value && e.quoted)
        b.m.registry.SetString(e.root, e.path, e.name, e.string);
  // Another product's value of the same name, and another RAD Studio's association.
  b.m.registry.SetString(RegRoot::LocalMachine, fonts, u"Hack-Italic (TrueType)", u"theirs.ttf");
  b.m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Classes\\BDS.PasFile\\shell\\open", u"",
                         u"D:\\Other\\bin\\bds.exe");
  const Text file_del = b.store.Get(u"File-");
  Text removal = RemovalWithoutRecord(
      b.ctx,
      JoinRegTexts({&b.texts.bds_del, &b.texts.bds_launcher_del, &b.texts.font_del, &file_del}));
  EXPECT_FALSE(ContainsNoCase(removal, u"Software\\Borland]"));
  EXPECT_FALSE(ContainsNoCase(removal, u"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\.pas]"));
  EXPECT_FALSE(ContainsNoCase(removal, u"HKEY_CLASSES_ROOT\\BDS.pas]"));
  // No association goes whole: only the values that lead into this folder.
  EXPECT_FALSE(ContainsNoCase(removal, u"[-HKEY_LOCAL_MACHINE"));
  EXPECT_FALSE(ContainsNoCase(removal, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.pas]"));
  EXPECT_TRUE(ContainsNoCase(removal, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\BDS.PasFile\\"))
      << ToUtf8(removal);
  EXPECT_FALSE(ContainsNoCase(removal, u"BDS.PasFile\\shell\\open]"));
  EXPECT_TRUE(ContainsNoCase(removal, u"[-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\BDS\\22.0]"));
  EXPECT_FALSE(ContainsNoCase(removal, u"\"Hack-Bold (TrueType)\"=-"));
  EXPECT_TRUE(ContainsNoCase(removal, u"\"Hack-Regular (TrueType)\"=-"));
  EXPECT_FALSE(ContainsNoCase(removal, u"Hack-Italic"));

  // The program folder's own copy: it goes, with its entry.
  b.m.files.AddFile(u"C:\\Windows\\Fonts\\Hack-Bold.ttf", "shipped hack");
  removal = RemovalWithoutRecord(b.ctx, b.texts.font_del);
  EXPECT_TRUE(ContainsNoCase(removal, u"\"Hack-Bold (TrueType)\"=-")) << ToUtf8(fonts);

  // Files: only byte-identical copies go; the user's gds32 stays.
  b.m.files.AddFile(u"C:\\Windows\\System32\\gds32.dll", "another product's gds32");
  b.m.files.AddFile(
      u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\Win\\Glow.vsf", "style");
  b.m.files.AddFile(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Samples\\x.pas",
                    "the user's");
  EXPECT_FALSE(FindRecord(b.ctx).Greened());
  for (CopyKind kind : {CopyKind::Libraries, CopyKind::Fonts, CopyKind::Styles})
    EXPECT_EQ(DeleteCopiesWithoutRecord(b.ctx, kind), std::vector<Text>{});
  EXPECT_EQ(b.m.files.Content(u"C:\\Windows\\System32\\gds32.dll"), "another product's gds32");
  EXPECT_FALSE(b.m.files.FileExists(u"C:\\Windows\\Fonts\\Hack-Bold.ttf"));
  EXPECT_FALSE(b.m.files.DirectoryExists(
      u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles"));
  EXPECT_TRUE(b.m.files.FileExists(
      u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Samples\\x.pas"));
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

TEST(GreenRecord, TakenBeforeTheFirstChangeAndKeptByASecondGreening) {
  test::GreenBench b(false);
  TMainForm& f = b.Start();
  b.record_state_writes = true;
  f.ButtonGreen.Click();
  ASSERT_GE(b.timeline.size(), 3u);
  // Written under another name, then renamed: both show as a write of the record.
  EXPECT_EQ(test::Utf8All({b.timeline[0], b.timeline[1], b.timeline[2]}),
            test::Utf8All({u"record", u"record", u"reg"}));
  b.timeline.clear();
  f.ButtonGreen.Click();
  EXPECT_EQ(std::count(b.timeline.begin(), b.timeline.end(), u"record"), 0);
  ASSERT_EQ(b.Messages().size(), 2u);
  for (const Text& message : b.Messages())
    EXPECT_TRUE(StartsWith(message, u"绿化成功：）")) << ToUtf8(message);
}

TEST(GreenRecord, NoRecordNoGreening) {
  // Where the record cannot be kept, greening changes nothing.
  test::GreenBench b(false);
  b.m.files.read_only_prefixes = {u"C:\\ProgramData\\FernlightProtected\\records"};
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  EXPECT_EQ(std::count(b.timeline.begin(), b.timeline.end(), u"reg"), 0);
  EXPECT_TRUE(b.m.processes.trace.empty());
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(ContainsNoCase(b.m.ui.messages[0].text, u"记录绿化前状态"))
      << ToUtf8(b.m.ui.messages[0].text);
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

// What the file layer saw change outside the program folder, the protected folder and the
// run's temporary folder, each path once, in lower case.
struct Touched {
  std::set<std::string> paths;
  void Add(TextView path) {
    for (TextView own :
         {TextView(test::kRoot), TextView(test::GreenBench::kProtected), TextView(test::kFakeTemp)})
      if (EqualsNoCase(path, own) ||
          StartsWith(ToLowerAscii(path), ToLowerAscii(Text(own) + u"\\")))
        return;
    paths.insert(ToUtf8(ToLowerAscii(path)));
  }
  void Watch(test::FakeFileSystem& files) {
    for (auto* hook :
         {&files.on_write, &files.on_delete, &files.on_folder_made, &files.on_folder_removed}) {
      auto inner = *hook;
      *hook = [this, inner](TextView path) {
        if (inner) inner(path);
        Add(path);
      };
    }
  }
};

class EffectsTable : public ::testing::TestWithParam<bool> {};

// The table of effects is the one source of the doing and of the undoing: whatever a green
// writes is a target of its record, and ungreening that record touches exactly what the
// green wrote, the user's own file given back its bytes and the user's folder left alone.
TEST_P(EffectsTable, EveryPathAGreenWritesIsRecordedAndUngreenTouchesExactlyThose) {
  test::GreenBench b(GetParam());
  const Text theirs = u"C:\\Windows\\Fonts\\Hack-Bold.ttf";
  const Text old_style = u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\21.0\\Old.vsf";
  b.m.files.AddFile(theirs, "the user's hack");
  b.m.files.AddFile(old_style, "10.4");
  TMainForm& f = b.Start();
  Touched green;
  green.Watch(b.m.files);
  f.ButtonGreen.Click();
  ASSERT_TRUE(f.LastOutcome.completed);
  ASSERT_EQ(f.LastOutcome.failures, std::vector<Text>{});

  test::Progress bar;
  Services sv = b.m.services();
  const RecordFinding found = FindRecord(test::ContextOf(f, sv, bar));
  ASSERT_TRUE(found.Trusted());
  std::set<std::string> recorded;
  for (const RecordedFile& r : found.state.files)
    recorded.insert(ToUtf8(ToLowerAscii(r.path)));
  for (const RecordedDirectory& r : found.state.dirs)
    recorded.insert(ToUtf8(ToLowerAscii(r.path)));
  // Each copy step wrote something, so that the walk of each is seen.
  for (const CopyStep& step : kCopySteps) {
    if (!FitsBitness(step.bitness, b.is64)) continue;
    const Text root = ToLowerAscii(CopyRoot(test::ContextOf(f, sv, bar), step));
    EXPECT_TRUE(std::any_of(green.paths.begin(), green.paths.end(), [&](const std::string& p) {
      return p.rfind(ToUtf8(root) + "\\", 0) == 0;
    })) << ToUtf8(step.what);
  }
  for (const std::string& p : green.paths)
    EXPECT_TRUE(recorded.count(p)) << p << " written, not recorded";
  for (const Text& link : b.m.shell.link_order)
    EXPECT_TRUE(recorded.count(ToUtf8(ToLowerAscii(link)))) << ToUtf8(link);

  Touched ungreen;
  ungreen.Watch(b.m.files);
  f.ButtonUnGreen.Click();
  EXPECT_EQ(f.LastOutcome.failures, std::vector<Text>{});
  EXPECT_EQ(ungreen.paths, green.paths);
  EXPECT_EQ(b.m.files.Content(theirs), "the user's hack");
  EXPECT_EQ(b.m.files.Content(old_style), "10.4");
  EXPECT_FALSE(
      b.m.files.DirectoryExists(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0"));
}

// A second greening after a style was added to the folder writes it too: the first record
// gains it, as it was then, and ungreening takes it away with the rest.
TEST(EffectsTable, ASecondGreeningCoversWhatTheFolderGainedSince) {
  test::GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  ASSERT_TRUE(f.LastOutcome.completed);
  const Text added = Text(test::kRoot) + u"\\Extra\\Styles\\New\\Added.vsf";
  const Text copied = u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\New";
  b.m.files.AddFile(added, "added");
  Touched green;
  green.Watch(b.m.files);
  f.ButtonGreen.Click();
  ASSERT_TRUE(f.LastOutcome.completed);
  ASSERT_EQ(b.m.files.Content(copied + u"\\Added.vsf"), "added");
  test::Progress bar;
  Services sv = b.m.services();
  const RecordFinding found = FindRecord(test::ContextOf(f, sv, bar));
  ASSERT_TRUE(found.Trusted());
  std::set<std::string> recorded;
  for (const RecordedFile& r : found.state.files)
    recorded.insert(ToUtf8(ToLowerAscii(r.path)));
  for (const RecordedDirectory& r : found.state.dirs)
    recorded.insert(ToUtf8(ToLowerAscii(r.path)));
  for (const std::string& p : green.paths)
    EXPECT_TRUE(recorded.count(p)) << p << " written, not recorded";
  f.ButtonUnGreen.Click();
  EXPECT_EQ(f.LastOutcome.failures, std::vector<Text>{});
  EXPECT_TRUE(f.LastOutcome.completed);
  EXPECT_FALSE(b.m.files.FileExists(copied + u"\\Added.vsf"));
  EXPECT_FALSE(b.m.files.DirectoryExists(copied));
}

INSTANTIATE_TEST_SUITE_P(Bitness, EffectsTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Win64" : "Win32"; });

}  // namespace
}  // namespace fl
