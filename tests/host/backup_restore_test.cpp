// The restore procedure against fake machines: the file checks of a fresh restore, the
// two modes, and the safety export that puts a branch back when the import fails.
#include <gtest/gtest.h>

#include "backup/restore.h"
#include "system/text_files.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;

constexpr char16_t kProgram[] = u"C:\\RAD\\Studio";
constexpr char16_t kFile[] = u"D:\\b\\x.reg";
constexpr char16_t kBds22[] = u"Software\\Embarcadero\\BDS\\22.0";
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00\r\n";
constexpr RegRoot kCU = RegRoot::CurrentUser;

const char16_t* BoxOf(const RestoreTarget& t) {
  return t.kind == RestoreFileKind::VersionBranch ? BackupTable()[t.row].box : u"";
}

TEST(ExamineRestoreFile, DecidesByHeaderAndFirstUserKeyLine) {
  const struct {
    const char16_t* text;
    RestoreFileKind kind;
    const char16_t* box;
  } cases[] = {
      {u"Windows Registry Editor Version 5.00\r\n\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup11"},
      // Blank lines before the header and blanks or tabs around it are accepted.
      {u"\r\n \r\n\t\r\n  \t Windows Registry Editor Version 5.00 \t\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackupSydney"},
      {u"Windows Registry Editor Version 5.00\r"
       u"[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0]\r"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\r"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r",
       RestoreFileKind::VersionBranch, u"CheckBoxBackupSydney"},
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]\r\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup11"},
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\18.0]\r\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackupBerlin"},
      {u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Borland\\BDS\\5.0]",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup2007"},
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\5.0]",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup5"},
      {u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\x]\r\n",
       RestoreFileKind::NoUserKey, u""},
      {u"", RestoreFileKind::NoUserKey, u""},
      {u"\r\n  \r\n", RestoreFileKind::NoUserKey, u""},
      // Markers are case-sensitive.
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[hkey_current_user\\Software\\Embarcadero\\BDS\\22.0]\r\n",
       RestoreFileKind::NoUserKey, u""},
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\software\\embarcadero\\bds\\22.0]\r\n",
       RestoreFileKind::NotDelphiBackup, u""},
      {u"Windows Registry Editor Version 5.00\r\n\r\n"
       u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]"
       u"\r\n\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n",
       RestoreFileKind::NotDelphiBackup, u""},
      // Only the first HKEY_CURRENT_USER line decides.
      {u"Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n",
       RestoreFileKind::NotDelphiBackup, u""},
      {u"windows registry editor version 5.00\r\n", RestoreFileKind::NotRegistryFile, u""},
      {u"REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n",
       RestoreFileKind::NotRegistryFile, u""},
      {u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
       u"Windows Registry Editor Version 5.00\r\n",
       RestoreFileKind::NotRegistryFile, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const RestoreTarget t = ExamineRestoreFile(c.text);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_TEXT(BoxOf(t), c.box);
  }
}

TEST(HoldsKeysOf, NeedsAKeyLineOfTheBranchOrBelowIt) {
  const struct {
    const char16_t* text;
    bool holds;
  } cases[] = {
      {u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]", true},
      {u"  [hkey_current_user\\software\\embarcadero\\bds\\22.0\\Globals]  ", true},
      {u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.01]", false},
      {u"[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]", false},
      {u"\"v\"=\"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\"", false},
      {u"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HoldsKeysOf(Text(kHeader) + c.text + u"\r\n", kBds22), c.holds) << ToUtf8(c.text);
}

// What the registry editor does in the fake: imports key lines and simple string and dword
// values of a UTF-16 file, and nothing when its first line is not the header, as Wine does.
void FakeImport(FakeMachine& m, TextView path) {
  if (!m.files.FileExists(path)) return;
  const std::vector<Text> lines = SplitLines(LoadUnicodeText(m.files, path));
  if (lines.empty() || lines[0] != u"Windows Registry Editor Version 5.00") return;
  Text key;
  for (const Text& line : lines) {
    const Text root = u"[HKEY_CURRENT_USER\\";
    if (StartsWith(line, root) && EndsWith(line, u"]")) {
      key = line.substr(root.size(), line.size() - root.size() - 1);
      m.registry.Ensure(kCU, key);
    } else if (!key.empty() && StartsWith(line, u"\"")) {
      const size_t eq = line.find(u"\"=");
      const Text name = line.substr(1, eq - 1), data = line.substr(eq + 2);
      if (StartsWith(data, u"dword:"))
        m.registry.SetDword(kCU, key, name, std::stoul(ToUtf8(data.substr(6)), nullptr, 16));
      else
        m.registry.SetString(kCU, key, name, data.substr(1, data.size() - 2));
    }
  }
}

struct Restore {
  FakeMachine m;
  Services sv = m.services();
  ProgramContext ctx{sv, kProgram, u""};
  std::vector<Text> imported;  // files handed to the registry editor
  bool editor_starts = true;
  bool editor_imports = true;
  std::function<void()> before_import;

  Restore() {
    m.files.AddDirectory(kProgram);
    m.files.AddDirectory(u"D:\\b");
    m.ui.open_answer = kFile;
    m.processes.on_run = [this](TextView cmd) -> int32_t {
      const Text prefix = Text(test::kFakeRegedit) + u" -s \"";
      EXPECT_TRUE(StartsWith(cmd, prefix) && EndsWith(cmd, u"\"")) << ToUtf8(cmd);
      if (!editor_starts) return -1;
      if (before_import) before_import();
      const Text path(cmd.substr(prefix.size(), cmd.size() - prefix.size() - 1));
      imported.push_back(path);
      if (editor_imports) FakeImport(m, path);
      return 0;
    };
  }
  void Write(TextView text) { SaveUnicodeText(m.files, kFile, text); }
  void Run(int mode) {
    RestoreSettings(ctx, mode == 0 ? RestoreMode::Overwrite : RestoreMode::Fresh, kProgram);
  }
  Text LastMessage() { return m.ui.messages.empty() ? Text() : m.ui.messages.back().text; }
  // The settings the user has: a branch with a value and a subkey.
  void UserHasSettings() {
    m.registry.SetString(kCU, kBds22, u"Old", u"1");
    m.registry.SetString(kCU, Text(kBds22) + u"\\Old Sub", u"Deep", u"2");
  }
  bool Has(TextView key, TextView name) {
    test::FakeKey* k = m.registry.Find(kCU, key);
    return k != nullptr && k->FindValue(name) != nullptr;
  }
};

constexpr char16_t kBackupOf22[] =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
    u"\"New\"=\"3\"\r\n";
constexpr char16_t kSafety[] = u"C:\\RAD\\Studio\\恢复前备份-20261222090507-RAD Studio 11.reg";

TEST(Restore, CancelledDialogDoesNothing) {
  for (int mode : {0, 1}) {
    Restore r;
    r.m.ui.open_answer.clear();
    r.Run(mode);
    ASSERT_EQ(r.m.ui.dialogs.size(), 1u);
    EXPECT_TEXT(r.m.ui.dialogs[0].filter, u"reg文件|*.reg|所有文件|*.*");
    EXPECT_TEXT(r.m.ui.dialogs[0].initial_dir, kProgram);
    EXPECT_TRUE(r.m.processes.trace.empty());
    EXPECT_TRUE(r.m.ui.messages.empty());
  }
}

TEST(Restore, OverwriteImportsAnyFileAndKeepsWhatTheFileDoesNotMention) {
  Restore r;
  r.UserHasSettings();
  r.Write(kBackupOf22);
  r.Run(0);
  ASSERT_EQ(r.m.processes.trace.size(), 1u);
  EXPECT_TEXT(r.m.processes.trace[0], u"run " + test::RegImportLine(u"D:\\b\\x.reg"));
  EXPECT_TRUE(r.Has(kBds22, u"Old"));
  EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
  EXPECT_TRUE(r.Has(kBds22, u"New"));
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  EXPECT_EQ(r.m.ui.messages.back().icon, MessageIcon::Information);

  Restore missing;  // no check at all in this mode
  missing.Run(0);
  EXPECT_EQ(missing.m.processes.trace.size(), 1u);
  EXPECT_TEXT(missing.LastMessage(), u"恢复完毕！");
}

TEST(Restore, FreshReplacesTheBranchAndDropsTheSafetyFile) {
  Restore r;
  r.UserHasSettings();
  r.Write(kBackupOf22);
  r.before_import = [&] {
    if (!r.imported.empty()) return;
    // The branch is gone and its copy is on disk by the time the file is imported.
    EXPECT_FALSE(r.m.registry.Exists(kCU, kBds22));
    const Text safety = LoadUnicodeText(r.m.files, kSafety);
    EXPECT_NE(safety.find(u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Old Sub]"),
              Text::npos)
        << ToUtf8(safety);
  };
  r.Run(1);
  ASSERT_EQ(r.imported.size(), 1u);
  EXPECT_TEXT(r.imported[0], kFile);
  EXPECT_FALSE(r.Has(kBds22, u"Old"));
  EXPECT_FALSE(r.m.registry.Exists(kCU, Text(kBds22) + u"\\Old Sub"));
  EXPECT_TRUE(r.Has(kBds22, u"New"));
  EXPECT_FALSE(r.m.files.FileExists(kSafety));
  ASSERT_EQ(r.m.ui.messages.size(), 1u);
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

TEST(Restore, FreshPutsTheBranchBackWhenTheImportFails) {
  const struct {
    const char* what;
    bool starts;
    bool imports;
    const char16_t* file;
  } cases[] = {
      {"editor cannot be started", false, true, kBackupOf22},
      {"editor imports nothing", true, false, kBackupOf22},
      {"file the editor refuses", true, true,
       u"\r\nWindows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    r.Write(c.file);
    r.editor_imports = c.imports;
    bool first = true;
    r.m.processes.on_run = [&, inner = r.m.processes.on_run](TextView cmd) {
      // Only the backup's import fails; the safety file imports.
      const bool fail = first;
      first = false;
      if (fail && !c.starts) return -1;
      r.editor_imports = !fail || c.imports;
      return inner(cmd);
    };
    r.Run(1);
    ASSERT_EQ(r.m.processes.trace.size(), 2u);
    EXPECT_TEXT(r.m.processes.trace[1], u"run " + test::RegImportLine(kSafety));
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
    EXPECT_TRUE(r.m.files.FileExists(kSafety));
    ASSERT_EQ(r.m.ui.messages.size(), 1u);
    EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TEXT(r.LastMessage(),
                u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + Text(kSafety));
  }
}

TEST(Restore, FreshTellsWhereTheSafetyFileIsWhenNothingCouldBePutBack) {
  Restore r;
  r.UserHasSettings();
  r.Write(kBackupOf22);
  r.editor_starts = false;
  r.Run(1);
  EXPECT_EQ(r.m.processes.trace.size(), 2u);
  EXPECT_FALSE(r.m.registry.Exists(kCU, kBds22));
  EXPECT_TRUE(r.m.files.FileExists(kSafety));
  EXPECT_TEXT(r.LastMessage(), u"恢复失败，原有设置未能还原。恢复前的备份文件：" + Text(kSafety) +
                                   u"，请手动导入。");
  EXPECT_EQ(r.m.ui.messages.back().icon, MessageIcon::Error);
}

TEST(Restore, FreshWithoutAnExistingBranchNeedsNoSafetyFile) {
  Restore r;
  r.Write(kBackupOf22);
  r.Run(1);
  EXPECT_EQ(r.m.processes.trace.size(), 1u);
  EXPECT_TRUE(r.Has(kBds22, u"New"));
  EXPECT_EQ(r.m.files.ListDirectory(kProgram).size(), 0u);
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

TEST(Restore, FreshRefusesFilesThatAreNoVersionBackup) {
  const struct {
    const char* what;
    Bytes bytes;
    const char16_t* message;
  } cases[] = {
      {"UTF-8 script",
       [] {
         const std::string s =
             "Windows Registry Editor Version 5.00\r\n\r\n"
             "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n";
         return Bytes(s.begin(), s.end());
       }(),
       u"不是有效的注册表文件！"},
      {"environment backup", {}, u"不是有效的Delphi备份文件，不能恢复！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    if (c.bytes.empty())
      r.Write(
          u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n");
    else
      r.m.files.WriteFile(kFile, c.bytes);
    r.Run(1);
    EXPECT_TRUE(r.m.processes.trace.empty());
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    ASSERT_EQ(r.m.ui.messages.size(), 1u);
    EXPECT_TEXT(r.m.ui.messages[0].text, c.message);
    EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(r.m.files.ListDirectory(kProgram).size(), 0u);
  }
}

TEST(Restore, FreshOfAFileWithoutUserKeysDeletesNothingAndImports) {
  for (const char16_t* text :
       {u"",
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"}) {
    Restore r;
    r.UserHasSettings();
    r.m.files.WriteFile(kFile, {});
    if (*text) r.Write(text);
    r.Run(1);
    EXPECT_EQ(r.m.processes.trace.size(), 1u);
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  }
}

TEST(Restore, FreshEndsBeforeDeletingWhenAFileCannotBeReadOrWritten) {
  Restore unreadable;  // the chosen file does not exist
  unreadable.UserHasSettings();
  EXPECT_THROW(unreadable.Run(1), SystemError);
  EXPECT_TRUE(unreadable.Has(kBds22, u"Old"));
  EXPECT_TRUE(unreadable.m.processes.trace.empty());

  Restore no_room;  // the safety file cannot be written
  no_room.UserHasSettings();
  no_room.Write(kBackupOf22);
  no_room.m.files.read_only_prefixes.push_back(Text(kProgram) + u"\\");
  EXPECT_THROW(no_room.Run(1), SystemError);
  EXPECT_TRUE(no_room.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
  EXPECT_TRUE(no_room.m.processes.trace.empty());
  EXPECT_TRUE(no_room.m.ui.messages.empty());
}

TEST(SafetyFilePath, NamesTheVersionAndNeverReplacesAnEarlierOne) {
  Restore r;
  const BackupRow& row11 = BackupTable()[1];
  const BackupRow& row5 = BackupTable().back();
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11), kSafety);
  EXPECT_TEXT(SafetyFilePath(r.ctx, row5),
              u"C:\\RAD\\Studio\\恢复前备份-20261222090507-Delphi 5.reg");
  r.m.files.AddFile(kSafety, "kept");
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11),
              u"C:\\RAD\\Studio\\恢复前备份-20261222090507-RAD Studio 11-2.reg");
  r.m.files.AddFile(u"C:\\RAD\\Studio\\恢复前备份-20261222090507-RAD Studio 11-2.reg");
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11),
              u"C:\\RAD\\Studio\\恢复前备份-20261222090507-RAD Studio 11-3.reg");
}

TEST(Restore, FreshKeepsAnEarlierSafetyFile) {
  Restore r;
  r.UserHasSettings();
  r.Write(kBackupOf22);
  r.m.files.AddFile(kSafety, "from a restore that failed");
  r.Run(1);
  EXPECT_EQ(r.m.files.Content(kSafety), "from a restore that failed");
  EXPECT_FALSE(
      r.m.files.FileExists(u"C:\\RAD\\Studio\\恢复前备份-20261222090507-RAD Studio 11-2.reg"));
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

}  // namespace
}  // namespace fl
