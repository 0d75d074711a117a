// The restore procedure against fake machines: the file checks of a fresh restore, the
// two modes, and the safety export that puts a branch back when the import fails.
#include <gtest/gtest.h>

#include "backup/machine_changes.h"
#include "backup/restore.h"
#include "backup/restore_journal.h"

#include "backup/backup.h"
#include "backup/branch_image.h"
#include "system/protected_folder.h"
#include "system/text_files.h"
#include "system/utf16.h"
#include "system/versions.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;

constexpr char16_t kProgram[] = u"C:\\RAD\\Studio";
// Safety copies lie in the protected folder, where no ordinary user can change one before the
// restore imports it again.
constexpr char16_t kKept[] = u"C:\\ProgramData\\FernlightProtected";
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
      // Roots and paths are read without regard to case, as the registry reads them.
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[hkey_current_user\\Software\\Embarcadero\\BDS\\22.0]\r\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup11"},
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\software\\embarcadero\\bds\\22.0]\r\n",
       RestoreFileKind::VersionBranch, u"CheckBoxBackup11"},
      // A key below the marker's text that is not the branch.
      {u"Windows Registry Editor Version 5.00\r\n"
       u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0x]\r\n",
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
       RestoreFileKind::VersionBranch, u"CheckBoxBackup11"},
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

// What the registry editor does in the fake: imports key lines, deletions and simple string
// and dword values of a UTF-16 file, and nothing when its first line is not the header.
void FakeImport(FakeMachine& m, TextView path) {
  if (!m.files.FileExists(path)) return;
  const std::vector<Text> lines = SplitLines(LoadUnicodeText(m.files, path));
  if (lines.empty() || lines[0] != u"Windows Registry Editor Version 5.00") return;
  Text key;
  RegRoot root = kCU;
  // Roots in any letter case, as the registry editor reads them.
  auto starts = [](TextView line, TextView head) {
    return line.size() >= head.size() && EqualsNoCase(line.substr(0, head.size()), head);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    Text line = lines[i];
    // Hex data goes on behind ",\" at the next line, whichever line break stands there.
    while (EndsWith(line, u"\\") && i + 1 < lines.size())
      line = line.substr(0, line.size() - 1) + Trim(lines[++i]);
    const Text user = u"[HKEY_CURRENT_USER\\", machine = u"[HKEY_LOCAL_MACHINE\\";
    if (starts(line, u"[-HKEY_CURRENT_USER\\") && EndsWith(line, u"]")) {
      m.registry.DeleteTree(kCU, line.substr(user.size() + 1, line.size() - user.size() - 2));
      key.clear();
    } else if ((starts(line, user) || starts(line, machine)) && EndsWith(line, u"]")) {
      root = starts(line, user) ? kCU : RegRoot::LocalMachine;
      const size_t start = root == kCU ? user.size() : machine.size();
      key = line.substr(start, line.size() - start - 1);
      while (!key.empty() && key.back() == u'\\')
        key.pop_back();
      m.registry.Ensure(root, key);
    } else if (!key.empty() && StartsWith(line, u"\"")) {
      const size_t eq = line.find(u"\"=");
      const Text name = line.substr(1, eq - 1), data = line.substr(eq + 2);
      if (data == u"-") {
        if (test::FakeKey* k = m.registry.Find(root, key)) {
          auto& values = k->values;
          for (auto v = values.begin(); v != values.end(); ++v)
            if (v->name == name) {
              values.erase(v);
              break;
            }
        }
      } else if (StartsWith(data, u"dword:")) {
        m.registry.SetDword(root, key, name, std::stoul(ToUtf8(data.substr(6)), nullptr, 16));
      } else if (StartsWith(data, u"hex")) {
        const size_t colon = data.find(u':');
        const uint32_t type = data[3] == u'('
                                  ? uint32_t(std::stoul(ToUtf8(data.substr(4)), nullptr, 16))
                                  : kRegBinary;
        Bytes bytes;
        for (size_t k = colon + 1; k + 1 < data.size(); k += 3)
          bytes.push_back(uint8_t(std::stoul(ToUtf8(data.substr(k, 2)), nullptr, 16)));
        m.registry.SetRaw(root, key, name, type, bytes);
      } else
        m.registry.SetString(root, key, name,
                             ReplaceAllNoCase(data.substr(1, data.size() - 2), u"\\\\", u"\\"));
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
  std::function<void()> after_import;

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
      if (after_import) after_import();
      return 0;
    };
  }
  void Write(TextView text) { SaveUnicodeText(m.files, kFile, text); }
  // The outcome's message is shown as the window shows it.
  void Run(int mode) {
    outcome =
        RestoreSettings(ctx, mode == 0 ? RestoreMode::Overwrite : RestoreMode::Fresh, kProgram);
    ShowOutcome(m.ui, outcome);
  }
  Outcome outcome;  // of the last run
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
  // What the restore left in the program folder, and the safety copies it kept.
  std::vector<Text> FilesLeft() {
    std::vector<Text> left;
    for (const DirEntry& e : m.files.ListDirectory(kProgram))
      left.push_back(e.name);
    if (m.files.DirectoryExists(kKept))
      for (const DirEntry& e : m.files.ListDirectory(kKept))
        if (StartsWith(e.name, u"恢复前备份")) left.push_back(e.name);
    return left;
  }
};

constexpr char16_t kBackupOf22[] =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
    u"\"New\"=\"3\"\r\n";
constexpr char16_t kSafety[] =
    u"C:\\ProgramData\\FernlightProtected\\恢复前备份-20261222090507-RAD Studio 11.reg";

// The registry editor gets the program's own copy of the checked bytes, never the picked
// file; the copy lies in the run's temporary folder, where no ordinary user can change it.
const Text kCheckedCopy = test::FakeTempFile(u"temp.reg");

TEST(Restore, ImportsTheBytesThatWereCheckedEvenWhenThePickedFileChanges) {
  const Text swapped =
      Text(u"Windows Registry Editor Version 5.00\r\n\r\n") +
      u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n" +
      u"\"x\"=\"evil.exe\"\r\n";
  for (int mode : {0, 1}) {
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    const Bytes checked = r.m.files.ReadFile(kFile);
    r.before_import = [&] {
      if (!r.imported.empty()) return;
      r.Write(swapped);  // another process rewrites the picked file after the check
      EXPECT_EQ(r.m.files.ReadFile(kCheckedCopy), checked);
    };
    r.Run(mode);
    ASSERT_FALSE(r.imported.empty()) << "mode " << mode;
    EXPECT_TEXT(r.imported[0], kCheckedCopy);
    EXPECT_FALSE(r.m.registry.Exists(RegRoot::LocalMachine,
                                     u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    EXPECT_TRUE(r.Has(kBds22, u"New"));
    EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  }
}

// The refusal as the user reads it: the file, the line, what stands there, what was expected.
Text Refusal(size_t line, TextView found, TextView expected) {
  return u"不能恢复，未做任何更改。\r\n文件：D:\\b\\x.reg\r\n第" + ToText(uint32_t(line)) +
         u"行：" + Text(found) + u"\r\n应为：" + Text(expected);
}

Bytes Bytes8(std::string_view s) { return Bytes(s.begin(), s.end()); }

Text ValueOf(Restore& r, TextView name) {
  auto key = r.m.registry.Open(kCU, kBds22, RegAccess::ReadOnly);
  return key ? key->ReadString(name) : Text(u"(no key)");
}

// The files people have: each brings its value back, and the editor gets a UTF-16 copy, in
// the current format, of the text checked.
TEST(Restore, ReadsTheEncodingsAndFormatsTheEditorReads) {
  const std::string v5 = "Windows Registry Editor Version 5.00\r\n\r\n";
  const std::string r4 = "REGEDIT4\r\n\r\n";
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"caf";
  auto be = [](TextView text) {
    Bytes b{0xFE, 0xFF};
    AppendUtf16(b, text, true);
    return b;
  };
  const struct {
    const char* what;
    Bytes file;
    const char16_t* value;
  } cases[] = {
      {"UTF-16, big-endian",
       be(u"Windows Registry Editor Version 5.00\r\n\r\n"
          u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"caf\u00E9\"\r\n"),
       u"caf\u00E9"},
      {"UTF-8 with its mark", Bytes8("\xEF\xBB\xBF" + v5 + key + "\xC3\xA9\"\r\n"), u"caf\u00E9"},
      {"UTF-8 as Notepad saves it", Bytes8(v5 + key + "\xC3\xA9\"\r\n"), u"caf\u00E9"},
      {"the ANSI code page", Bytes8(v5 + key + "\xE9\"\r\n"), u"caf\u00E9"},
      {"REGEDIT4 in the ANSI code page", Bytes8(r4 + key + "\xE9\"\r\n"), u"caf\u00E9"},
      {"REGEDIT4 bytes that are UTF-8 too are ANSI", Bytes8(r4 + key + "\xC3\xA9\"\r\n"),
       u"caf\u00C3\u00A9"},
      {"lower-case root and path",
       Bytes8(v5 + "[hkey_current_user\\software\\embarcadero\\bds\\22.0]"
                   "\r\n\"New\"=\"x\"\r\n"),
       u"x"},
  };
  for (const auto& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (mode == 0 ? ", overwrite" : ", fresh"));
      Restore r;
      r.UserHasSettings();
      r.m.files.WriteFile(kFile, c.file);
      Bytes copy;
      r.before_import = [&] {
        if (r.imported.empty()) copy = r.m.files.ReadFile(kCheckedCopy);
      };
      r.Run(mode);
      ASSERT_GE(copy.size(), 2u);
      EXPECT_EQ(copy[0], 0xFF);
      EXPECT_EQ(copy[1], 0xFE);
      EXPECT_TRUE(StartsWith(DecodeUtf16(copy, 2), u"Windows Registry Editor Version 5.00\r\n"));
      EXPECT_TEXT(ValueOf(r, u"New"), c.value);
      EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
    }
  }
}

// REGEDIT4 string data in hex form is ANSI text: the copy holds it as UTF-16.
TEST(Restore, Regedit4HexStringsReachTheEditorAsUtf16) {
  Restore r;
  r.m.files.WriteFile(kFile,
                      Bytes8("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS"
                             "\\22.0]\r\n\"Path\"=hex(2):25,50,e9,00\r\n\"Bin\"=hex:e9\r\n"));
  Text copy;
  r.before_import = [&] { copy = LoadUnicodeText(r.m.files, kCheckedCopy); };
  r.Run(0);
  EXPECT_TEXT(copy,
              u"Windows Registry Editor Version 5.00\r\n\r\n"
              u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
              u"\"Path\"=hex(2):25,00,50,00,E9,00,00,00\r\n\"Bin\"=hex:e9\r\n");
}

// Deletion lines in an overwrite restore may take the user's settings: the branch is copied
// first and the result checked after, as a fresh restore does; outside a version's branch
// they are refused.
TEST(Restore, OverwriteWithDeletionLinesCopiesTheBranchFirstAndChecksAfter) {
  const Text file =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"3\"\r\n\"Old\"=-\r\n"
      u"[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Old Sub]\r\n";
  const Text sub = Text(kBds22) + u"\\Old Sub";
  {
    Restore r;
    r.UserHasSettings();
    r.m.registry.SetString(kCU, Text(kBds22) + u"\\Kept", u"k", u"1");
    r.Write(file);
    r.before_import = [&] {
      EXPECT_NE(LoadUnicodeText(r.m.files, kSafety).find(u"\\Old Sub]"), Text::npos);
    };
    r.Run(0);
    ASSERT_EQ(r.imported.size(), 1u);
    EXPECT_FALSE(r.Has(kBds22, u"Old"));
    EXPECT_FALSE(r.Has(sub, u"Deep"));
    EXPECT_TRUE(r.Has(kBds22, u"New"));
    EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Kept", u"k"));  // what the file does not mention stays
    EXPECT_FALSE(r.m.files.FileExists(kSafety));
    EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  }
  {
    Restore r;  // the editor leaves a deletion undone: the copy goes back
    r.UserHasSettings();
    r.Write(file);
    r.after_import = [&] {
      if (r.imported.size() == 1) r.m.registry.SetString(kCU, sub, u"Deep", u"2");
    };
    r.Run(0);
    ASSERT_EQ(r.imported.size(), 2u);
    EXPECT_TEXT(r.imported[1], kSafety);
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    EXPECT_FALSE(r.Has(kBds22, u"New"));
    EXPECT_TRUE(r.m.files.FileExists(kSafety));
    EXPECT_TEXT(r.LastMessage(),
                u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + Text(kSafety));
  }
  {
    Restore r;  // the environment's keys: no deletion
    r.m.registry.SetString(kCU, u"Environment", u"TEMP", u"t");
    r.Write(
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n"
        u"\"TEMP\"=-\r\n");
    r.Run(0);
    EXPECT_TRUE(r.imported.empty());
    EXPECT_TEXT(r.LastMessage(),
                Refusal(4, u"\"TEMP\"=-",
                        u"不删除任何项或值的行：覆盖恢复只在某一版本的设置中删除，删除前先做备份"));
  }
}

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
  EXPECT_TEXT(r.m.processes.trace[0], u"run " + test::RegImportLine(kCheckedCopy));
  EXPECT_FALSE(r.m.files.FileExists(kCheckedCopy));
  EXPECT_TRUE(r.Has(kBds22, u"Old"));
  EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
  EXPECT_TRUE(r.Has(kBds22, u"New"));
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  EXPECT_EQ(r.m.ui.messages.back().icon, MessageIcon::Information);

  // The file is read and checked in this mode too: one that cannot be read ends it.
  Restore missing;
  EXPECT_THROW(missing.Run(0), SystemError);
  EXPECT_TRUE(missing.m.processes.trace.empty());
  EXPECT_TRUE(missing.m.ui.messages.empty());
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
  EXPECT_TEXT(r.imported[0], kCheckedCopy);
  EXPECT_FALSE(r.m.files.FileExists(kCheckedCopy));
  EXPECT_FALSE(r.Has(kBds22, u"Old"));
  EXPECT_FALSE(r.m.registry.Exists(kCU, Text(kBds22) + u"\\Old Sub"));
  EXPECT_TRUE(r.Has(kBds22, u"New"));
  EXPECT_FALSE(r.m.files.FileExists(kSafety));
  ASSERT_EQ(r.m.ui.messages.size(), 1u);
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
  EXPECT_EQ(EndingOf(r.outcome), Ending::Done);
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
    EXPECT_EQ(EndingOf(r.outcome), Ending::Fatal) << "put back is no restore";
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
  // The user may read it, to import it by hand; no ordinary user may change it.
  EXPECT_TEXT(r.m.files.SecurityOf(kSafety), u"O:BA" + ProtectedFileDescriptor(r.m.env.user_sid));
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
  EXPECT_TRUE(r.FilesLeft().empty());
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

// The backup file of every version in the table, RAD Studio 12 and 13 as well, is one the
// restore takes back: overwriting keeps what the file does not name, a fresh restore gives
// the branch exactly as it was backed up.
TEST(Restore, TakesBackTheBackupOfEveryVersion) {
  for (const char16_t* branch : {u"Embarcadero\\BDS\\23.0", u"Embarcadero\\BDS\\37.0"})
    EXPECT_NE(FindVersionBranch(branch), nullptr) << ToUtf8(branch);
  const std::vector<BackupRow>& table = BackupTable();
  for (const VersionInfo& v : kVersions) {
    const Text key = u"Software\\" + Text(v.branch);
    size_t at = 0;
    while (at < table.size() && TextView(table[at].box) != v.box)
      ++at;
    ASSERT_LT(at, table.size()) << ToUtf8(v.box);
    for (int mode : {0, 1}) {
      SCOPED_TRACE(ToUtf8(v.box) + (mode == 0 ? " overwrite" : " fresh"));
      Restore r;
      r.m.registry.SetString(kCU, key, u"Theme", u"Dark");
      r.m.registry.SetString(kCU, key + u"\\Editor", u"Font", u"Consolas");
      r.m.ui.save_answer = u"D:\\b\\s.reg";
      const Outcome backed_up = BackupSettings(
          r.ctx, [at](size_t i) { return i == at; }, [](TextView) { return Text(); }, kProgram);
      EXPECT_EQ(EndingOf(backed_up), Ending::Done);
      ShowOutcome(r.m.ui, backed_up);
      const Text file = u"D:\\b\\s" + Text(table[at].suffix) + u".reg";
      ASSERT_TEXT(r.LastMessage(), u"备份成功\n已写入：\n" + file);
      ASSERT_TRUE(r.m.files.FileExists(file)) << ToUtf8(file);

      r.m.registry.SetString(kCU, key, u"Theme", u"Light");
      r.m.registry.SetString(kCU, key, u"Later", u"1");
      r.m.ui.open_answer = file;
      r.Run(mode);
      EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
      EXPECT_TEXT(r.m.registry.GetString(kCU, key, u"Theme"), u"Dark");
      EXPECT_TEXT(r.m.registry.GetString(kCU, key + u"\\Editor", u"Font"), u"Consolas");
      EXPECT_EQ(r.Has(key, u"Later"), mode == 0);
    }
  }
}

// A backup written before the writer ended continuation lines in CR LF: its hex data goes
// on at lines ended by LF alone, inside a file of CR LF lines. Both modes take it back and
// find the import equal to the file.
TEST(Restore, TakesBackABackupWhoseContinuationLinesEndInLfAlone) {
  constexpr char16_t kEarlierBackup[] =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
      u"\"Theme\"=\"Dark\"\r\n"
      u"\"Layout\"=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,"
      u"18,19,\\\n1A\r\n"
      u"\"Path\"=hex(2):43,00,3A,00,5C,00,61,00,62,00,63,00,64,00,65,00,66,00,67,00,68,00,69,"
      u"00,\\\n6A,00,00,00\r\n";
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "overwrite" : "fresh");
    Restore r;
    r.UserHasSettings();
    r.Write(kEarlierBackup);
    r.Run(mode);
    EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
    test::FakeKey* k = r.m.registry.Find(kCU, kBds22);
    ASSERT_NE(k, nullptr);
    ASSERT_NE(k->FindValue(u"Layout"), nullptr);
    EXPECT_EQ(k->FindValue(u"Layout")->data.size(), 27u);
    ASSERT_NE(k->FindValue(u"Path"), nullptr);
    EXPECT_EQ(k->FindValue(u"Path")->type, kRegExpandSz);
    EXPECT_EQ(k->FindValue(u"Path")->data, Utf16Bytes(Text(u"C:\\abcdefghij") + Text(1, u'\0')));
  }
}

TEST(Restore, FreshRefusesAFileThatIsNoVersionBackupNamingItsLine) {
  Restore r;
  r.UserHasSettings();
  r.Write(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n");
  r.Run(1);
  EXPECT_TRUE(r.m.processes.trace.empty());
  EXPECT_TRUE(r.Has(kBds22, u"Old"));
  ASSERT_EQ(r.m.ui.messages.size(), 1u);
  EXPECT_TEXT(
      r.m.ui.messages[0].text,
      u"不能恢复，未做任何更改。\r\n文件：D:\\b\\x.reg\r\n第3行：[HKEY_CURRENT_USER\\Environment\\]"
      u"\r\n应为：某个 Delphi 或 RAD Studio 版本的设置，如 "
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]；全新恢复只恢复这样的备份");
  EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(r.FilesLeft().empty());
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
  no_room.m.files.read_only_prefixes.push_back(Text(kKept) + u"\\恢复前备份");
  EXPECT_THROW(no_room.Run(1), SystemError);
  EXPECT_TRUE(no_room.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
  EXPECT_TRUE(no_room.m.processes.trace.empty());
  EXPECT_TRUE(no_room.m.ui.messages.empty());
}

TEST(SafetyFilePath, NamesTheVersionAndNeverReplacesAnEarlierOne) {
  Restore r;
  const BackupRow& row11 = VersionBackupRow(u"Embarcadero\\BDS\\22.0");
  const BackupRow& row5 = BackupTable().back();
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11), kSafety);
  const Text kept = Text(kKept) + u"\\恢复前备份-20261222090507-";
  EXPECT_TEXT(SafetyFilePath(r.ctx, row5), kept + u"Delphi 5.reg");
  r.m.files.AddFile(kSafety, "kept");
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11), kept + u"RAD Studio 11-2.reg");
  r.m.files.AddFile(kept + u"RAD Studio 11-2.reg");
  EXPECT_TEXT(SafetyFilePath(r.ctx, row11), kept + u"RAD Studio 11-3.reg");
}

TEST(Restore, FreshKeepsAnEarlierSafetyFile) {
  Restore r;
  r.UserHasSettings();
  r.Write(kBackupOf22);
  r.m.files.AddFile(kSafety, "from a restore that failed");
  r.Run(1);
  EXPECT_EQ(r.m.files.Content(kSafety), "from a restore that failed");
  EXPECT_FALSE(
      r.m.files.FileExists(Text(kKept) + u"\\恢复前备份-20261222090507-RAD Studio 11-2.reg"));
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

Bytes FileBytes(TextView text) {
  Bytes b{0xFF, 0xFE};
  AppendUtf16(b, text);
  return b;
}

TEST(CheckRestoreFile, EveryKeyLineMustLieInTheRowOfTheFile) {
  const Text h = kHeader;
  const Text v22 = u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0";
  const Text env =
      u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\"
      u"Environment]\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n";
  const struct {
    const char* what;
    Text text;
    const char16_t* box;  // the row found, "" for none
    size_t refused;       // the line refused, 0 for none
    bool holds_root;
    size_t deletion = 0;  // the first deletion line
  } cases[] = {
      {"a version's backup", h + u"\r\n" + v22 + u"]\r\n\"a\"=\"1\"\r\n" + v22 + u"\\Sub]\r\n",
       u"CheckBoxBackup11", 0, true},
      {"keys below the branch only", h + v22 + u"\\Known Packages]\r\n", u"CheckBoxBackup11", 0,
       false},
      {"a deletion inside the branch", h + v22 + u"]\r\n[-" + v22.substr(1) + u"\\Old]\r\n",
       u"CheckBoxBackup11", 0, true, 3},
      {"a value deleted", h + v22 + u"]\r\n\"a\"=\"1\"\r\n\"b\"=-\r\n", u"CheckBoxBackup11", 0,
       true, 4},
      {"letter case as the registry ignores it",
       h + v22 + u"]\r\n[HKEY_CURRENT_USER\\SOFTWARE\\EMBARCADERO\\BDS\\22.0\\X]\r\n",
       u"CheckBoxBackup11", 0, true},
      {"an extra HKLM key", h + v22 + u"]\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Run]\r\n",
       u"CheckBoxBackup11", 4, true},
      {"a deletion outside the branch", h + v22 + u"]\r\n[-HKEY_CURRENT_USER\\Software\\Other]\r\n",
       u"CheckBoxBackup11", 3, true, 3},
      {"a key of another version",
       h + v22 + u"]\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\r\n",
       u"CheckBoxBackup11", 3, true},
      {"a sibling whose name begins like the branch", h + v22 + u"1]\r\n", u"", 2, false},
      {"a second bracket makes another name", h + v22 + u"]]\r\n", u"", 2, false},
      {"brackets inside a name below the branch", h + v22 + u"\\a]b]\r\n", u"", 2, false},
      {"blanks before the bracket", h + v22 + u"]\r\n \t[HKEY_LOCAL_MACHINE\\X]\r\n",
       u"CheckBoxBackup11", 3, true},
      {"no closing bracket, inside", h + v22 + u"\\Glo\r\n", u"", 2, false},
      {"no closing bracket, outside", h + v22 + u"]\r\n[HKEY_LOCAL_MACHINE\\X\r\n",
       u"CheckBoxBackup11", 3, true},
      {"hex continuation lines are counted",
       h + u"\r\n" + v22 + u"]\r\n\"b\"=hex:00,\\\n  01\r\n[HKEY_LOCAL_MACHINE\\X]\r\n",
       u"CheckBoxBackup11", 6, true},
      {"a value naming another key is no key line",
       h + v22 + u"]\r\n\"x\"=\"[HKEY_LOCAL_MACHINE\\\\X]\"\r\n", u"CheckBoxBackup11", 0, true},
      {"a control character in a key name", h + v22 + u"]\r\n" + v22 + u"\\a\tb]\r\n",
       u"CheckBoxBackup11", 3, true},
      {"a control character in a value name", h + v22 + u"]\r\n\"a\x1b\"=\"1\"\r\n",
       u"CheckBoxBackup11", 3, true},
      {"the environment backup", h + u"\r\n" + env, u"CheckBoxBackupSystemVar", 0, false},
      {"the environment and the Run key",
       h + env + u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n",
       u"CheckBoxBackupSystemVar", 4, false},
      {"first key line of no row", h + u"[HKEY_CURRENT_USER\\Software\\Other]\r\n" + v22 + u"]\r\n",
       u"", 2, false},
      {"only HKLM", h + u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n", u"", 3, false},
      {"no key lines", h + u"\r\n", u"", 2, false},
      {"nothing at all", u"", u"", 1, false},
      {"no header", v22 + u"]\r\n", u"", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RestoreCheck check = CheckRestoreFile(c.text);
    EXPECT_TEXT(check.scope_found ? BackupTable()[check.row].box : u"", c.box);
    EXPECT_EQ(check.refusal.line, c.refused);
    EXPECT_EQ(check.holds_root, c.holds_root);
    if (c.refused == 0) {
      EXPECT_EQ(check.deletion_line, c.deletion);
    }
  }
}

// Refused before anything changes, in both modes, naming the line that decided it.
TEST(Restore, BothModesRefuseWhatIsNotTheirsNamingTheLine) {
  constexpr char16_t kIn22[] =
      u"RAD Studio 11的设置之内的项：[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]、"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\elaunch\\22.0]、"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\ETM\\28.0] 或其下的项";
  constexpr char16_t kKeyLine[] =
      u"至少一个项行，如 [HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]";
  const Text head =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"3\"\r\n";
  const struct {
    const char* what;
    Bytes file;
    Text message;
  } cases[] = {
      {"an extra HKLM key",
       FileBytes(head +
                 u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
                 u"\"x\"=\"evil.exe\"\r\n"),
       Refusal(6, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]",
               kIn22)},
      {"a deletion outside the branch",
       FileBytes(head + u"[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\r\n"),
       Refusal(5, u"[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]", kIn22)},
      {"a first key line of no version",
       FileBytes(
           u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"),
       Refusal(
           3, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]",
           u"某一项备份的设置之内的项，如 [HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]")},
      {"a file cut short in a line", FileBytes(head + u"\"Cut\"=\"ha"),
       Refusal(5, u"\"Cut\"=\"ha", u"在本行闭合的引号")},
      {"a hex list cut short", FileBytes(head + u"\"Blob\"=hex:00,01,\\\n"),
       Refusal(5, u"\"Blob\"=hex:00,01,\\", u"续行")},
      {"an escape the editors read apart", FileBytes(head + u"\"A\\B\"=\"x\"\r\n"),
       Refusal(5, u"\"A\\B\"=\"x\"", u"引号内只用 \\\\ 和 \\\" 两种转义")},
      {"a value after a deletion",
       FileBytes(head +
                 u"[-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Old]\r\n\"N\"=\"3\"\r\n"),
       Refusal(6, u"\"N\"=\"3\"", u"值行之前的项行（[...]）")},
      {"a control character in a key name",
       FileBytes(head + u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\a\x1b"
                        u"b]\r\n"),
       Refusal(5,
               u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\a\x1b"
               u"b]",
               u"名称中没有控制字符（换行符、制表符等）的项")},
      {"a NUL in a value name", FileBytes(head + Text(u"\"a\0b\"=\"1\"\r\n", 10)),
       Refusal(5, u"\"a<NUL>b\"=\"1\"", u"不含空字符（NUL）的一行")},
      {"a line beginning with a non-breaking space",
       FileBytes(head + u"\u00A0[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"),
       Refusal(5, u"\u00A0[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]",
               u"行首没有不换行空格、全角空格或字节顺序标记（注册表编辑器不把它们当作空白）")},
      {"an ideographic space before a value", FileBytes(head + u"\u3000\"x\"=\"1\"\r\n"),
       Refusal(5, u"\u3000\"x\"=\"1\"",
               u"行首没有不换行空格、全角空格或字节顺序标记（注册表编辑器不把它们当作空白）")},
      {"a byte-order mark before a key line",
       FileBytes(head + u"\uFEFF[HKEY_LOCAL_MACHINE\\X]\r\n"),
       Refusal(5, u"\uFEFF[HKEY_LOCAL_MACHINE\\X]",
               u"行首没有不换行空格、全角空格或字节顺序标记（注册表编辑器不把它们当作空白）")},
      {"no header", FileBytes(u"\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"),
       Refusal(2, u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]",
               u"文件头 \"Windows Registry Editor Version 5.00\" 或 \"REGEDIT4\"")},
      {"no key line", FileBytes(u"Windows Registry Editor Version 5.00\r\n; only a comment\r\n"),
       Refusal(2, u"（文件到此结束）", kKeyLine)},
      {"an empty file", {}, Refusal(1, u"（空文件）", kKeyLine)},
      {"a REGEDIT4 file with an ANSI line it cannot read",
       Bytes8("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]"
              "\r\n\"caf\xE9\"=\"x"),
       Refusal(4, u"\"café\"=\"x", u"在本行闭合的引号")},
  };
  for (const auto& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (mode == 0 ? ", overwrite" : ", fresh"));
      Restore r;
      r.UserHasSettings();
      r.m.registry.SetString(kCU, u"Software\\Embarcadero\\BDS\\21.0", u"Other", u"4");
      r.m.files.WriteFile(kFile, c.file);
      r.Run(mode);
      EXPECT_TRUE(r.m.processes.trace.empty());
      EXPECT_TRUE(r.Has(kBds22, u"Old"));
      EXPECT_FALSE(r.Has(kBds22, u"New"));
      EXPECT_TRUE(r.Has(u"Software\\Embarcadero\\BDS\\21.0", u"Other"));
      ASSERT_EQ(r.m.ui.messages.size(), 1u);
      EXPECT_TEXT(r.LastMessage(), c.message);
      EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
      EXPECT_TRUE(r.FilesLeft().empty());
    }
  }
}

TEST(Restore, OverwriteTellsWhenTheImportFellShort) {
  const struct {
    const char* what;
    bool starts;
    std::function<void(test::FakeRegistry&)> editor_also;
    const char16_t* file;
    const char16_t* message;
    MessageIcon icon;
  } cases[] = {
      {"editor cannot be started", false, nullptr, kBackupOf22,
       u"恢复失败：注册表编辑器未能启动，未导入任何设置。", MessageIcon::Error},
      {"a value left out", true,
       [](test::FakeRegistry& reg) { reg.Find(kCU, kBds22)->values.pop_back(); }, kBackupOf22,
       u"恢复未能完成，导入后的设置与文件不符（缺少 （根项） 的值 \"New\"）。", MessageIcon::Error},
      {"other data", true,
       [](test::FakeRegistry& reg) { reg.SetString(kCU, kBds22, u"New", u"4"); }, kBackupOf22,
       u"恢复未能完成，导入后的设置与文件不符（（根项） 的值 \"New\" 的数据不同）。",
       MessageIcon::Error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    r.Write(c.file);
    r.editor_starts = c.starts;
    r.after_import = [&] {
      if (c.editor_also) c.editor_also(r.m.registry);
    };
    r.Run(0);
    EXPECT_EQ(r.m.processes.trace.size(), 1u);
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    ASSERT_EQ(r.m.ui.messages.size(), 1u);
    EXPECT_TEXT(r.LastMessage(), c.message);
    EXPECT_EQ(r.m.ui.messages[0].icon, c.icon);
    // Nothing imported ends part way; an import that fell short went to its end.
    EXPECT_EQ(EndingOf(r.outcome), c.starts ? Ending::DoneWithFailures : Ending::Fatal);
  }
}

TEST(Restore, OverwriteImportsAnEnvironmentBackupWithinItsKeys) {
  Restore r;
  r.Write(
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]"
      u"\r\n\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n\"TEMP\"=\"t\"\r\n");
  r.Run(0);
  EXPECT_EQ(r.imported.size(), 1u);
  EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
}

// Environment backups against the machine: what would change machine-wide is asked about,
// listed whole, and left out on No; the user's own values go in either way; a file with
// nothing new machine-wide is imported without a question; one the check refuses changes
// nothing.
TEST(Restore, MachineWideEnvironmentChangesAreListedAndImportedOnlyAfterYes) {
  constexpr char16_t kMachine[] =
      u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const Text head = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\" +
                    Text(kMachine) + u"]\r\n";
  const Text user = u"\r\n[HKEY_CURRENT_USER\\Environment\\]\r\n\"TEMP\"=\"t\"\r\n";
  const Text path = u"C:\\Windows\\system32;C:\\Windows";
  const Text path_line = u"\"Path\"=\"" + ReplaceAllNoCase(path, u"\\", u"\\\\") + u"\"\r\n";
  enum Outcome { Refused, ImportedWhole, UserPartOnly };
  struct Case {
    const char* what;
    Text file;
    int mode;                             // 0 overwrite, 1 fresh
    std::vector<bool> answers;            // the user's
    std::vector<const char16_t*> listed;  // lines of the question; none: no question
    Outcome outcome;
    const char16_t* machine_path;  // the machine's Path afterwards
    bool profiler;                 // COR_PROFILER_PATH set afterwards
  };
  const Text evil_path = u"\"Path\"=\"C:\\\\Users\\\\Public\\\\x;" +
                         ReplaceAllNoCase(path, u"\\", u"\\\\") + u"\"\r\n";
  const Text profiler = u"\"COR_PROFILER_PATH\"=\"C:\\\\Users\\\\Public\\\\p.dll\"\r\n";
  const Case cases[] = {
      {"the machine's own values: no question",
       head + path_line + user,
       0,
       {},
       {},
       ImportedWhole,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
      {"a value added, No",
       head + path_line + profiler + user,
       0,
       {false},
       {u"COR_PROFILER_PATH：新增 “C:\\Users\\Public\\p.dll”"},
       UserPartOnly,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
      {"a writable folder put in front of Path and a value added, No",
       head + evil_path + profiler + user,
       0,
       {false},
       {u"COR_PROFILER_PATH：新增 “C:\\Users\\Public\\p.dll”",
        u"Path：“C:\\Windows\\system32;C:\\Windows” → "
        u"“C:\\Users\\Public\\x;C:\\Windows\\system32;C:\\Windows”"},
       UserPartOnly,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
      {"Path changed, Yes",
       head + evil_path + user,
       0,
       {true},
       {u"Path：“C:\\Windows\\system32;C:\\Windows” → "
        u"“C:\\Users\\Public\\x;C:\\Windows\\system32;C:\\Windows”"},
       ImportedWhole,
       u"C:\\Users\\Public\\x;C:\\Windows\\system32;C:\\Windows",
       false},
      {"a key outside the row: refused first",
       head + profiler + user + u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\x]\r\n",
       0,
       {},
       {},
       Refused,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
      {"a deletion machine-wide: refused",
       head + u"\"Path\"=-\r\n" + user,
       0,
       {},
       {},
       Refused,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
      {"fresh: refused, no environment is fresh-restored",
       head + profiler + user,
       1,
       {},
       {},
       Refused,
       u"C:\\Windows\\system32;C:\\Windows",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.m.registry.SetString(RegRoot::LocalMachine, kMachine, u"Path", path);
    r.m.registry.SetString(RegRoot::LocalMachine, kMachine, u"OS", u"Windows_NT");
    r.m.ui.answers = c.answers;
    r.m.ui.default_answer = false;
    std::vector<Text> imports;
    r.before_import = [&] { imports.push_back(LoadUnicodeText(r.m.files, kCheckedCopy)); };
    r.Write(c.file);
    r.Run(c.mode);
    std::vector<test::FakeUserInterface::Asked> asked;
    for (const auto& q : r.m.ui.questions)
      if (q.kind == Question::YesNo) asked.push_back(q);
    ASSERT_EQ(asked.size(), c.listed.empty() ? 0u : 1u);
    if (!c.listed.empty()) {
      Text want = u"文件 " + Text(kFile) +
                  u" 将更改本机所有用户的系统环境变量（HKEY_LOCAL_MACHINE\\" + kMachine +
                  u"），共" + ToText(uint32_t(c.listed.size())) + u"项：\n";
      for (const char16_t* l : c.listed)
        want += Text(l) + u"\n";
      EXPECT_TRUE(StartsWith(asked[0].text, want)) << ToUtf8(asked[0].text);
    }
    ASSERT_EQ(imports.size(), c.outcome == Refused ? 0u : 1u);
    if (c.outcome == ImportedWhole) {
      EXPECT_TRUE(ContainsNoCase(imports[0], u"[HKEY_LOCAL_MACHINE"));
    }
    if (c.outcome == UserPartOnly) {
      EXPECT_FALSE(ContainsNoCase(imports[0], u"HKEY_LOCAL_MACHINE")) << ToUtf8(imports[0]);
      EXPECT_TRUE(
          ContainsNoCase(imports[0], u"[HKEY_CURRENT_USER\\Environment\\]\r\n\"TEMP\"=\"t\""));
      EXPECT_TRUE(
          StartsWith(r.LastMessage(), u"已恢复当前用户的环境变量。本机的系统环境变量没有更改，"))
          << ToUtf8(r.LastMessage());
      for (const char16_t* l : c.listed)
        EXPECT_TRUE(ContainsNoCase(r.LastMessage(), l));
    }
    auto user_env = r.m.registry.Open(kCU, u"Environment", RegAccess::ReadOnly);
    EXPECT_TEXT(user_env ? user_env->ReadString(u"TEMP") : Text(),
                c.outcome == Refused ? u"" : u"t");
    if (c.outcome == ImportedWhole) {
      EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
    }
    auto key = r.m.registry.Open(RegRoot::LocalMachine, kMachine, RegAccess::ReadOnly);
    EXPECT_TEXT(key->ReadString(u"Path"), c.machine_path);
    EXPECT_EQ(!key->ReadString(u"COR_PROFILER_PATH").empty(), c.profiler);
    EXPECT_TEXT(key->ReadString(u"OS"), u"Windows_NT");
  }
}

std::vector<std::string> Utf8Lines(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts)
    out.push_back(ToUtf8(t));
  return out;
}

TEST(MachineChanges, EveryDifferingValueWholeWithItsType) {
  BranchImage now, after;
  auto set = [](BranchImage& image, const Text& key, const Text& name, uint32_t type, Bytes data) {
    ImageKey& k = image.keys[FoldName(key)];
    k.path = key;
    k.values[FoldName(name)] = ImageValue{name, type, std::move(data)};
  };
  auto sz = [](TextView text) {
    Bytes b = Utf16Bytes(text);
    b.push_back(0);
    b.push_back(0);
    return b;
  };
  const Text long_path(600, u'p');
  set(now, u"", u"Path", kRegExpandSz, sz(u"%SystemRoot%"));
  set(after, u"", u"PATH", kRegExpandSz, sz(long_path));  // the name as the file spells it
  set(now, u"", u"Same", kRegSz, sz(u"x"));
  set(after, u"", u"Same", kRegSz, sz(u"x"));
  set(now, u"", u"Gone", kRegDword, Bytes{1, 0, 0, 0});
  after.keys[u""].values.erase(u"gone");
  set(after, u"", u"List", kRegMultiSz, sz(Text(u"a\0b\0", 4)));
  set(after, u"Sub", u"", kRegSz, sz(u"v"));
  EXPECT_EQ(
      Utf8Lines(MachineChangeLines(MachineChanges(now, after))),
      Utf8Lines({u"Gone：删除，原为 01,00,00,00（REG_DWORD）",
                 u"List：新增 “a” “b”（REG_MULTI_SZ）",
                 u"PATH：“%SystemRoot%”（REG_EXPAND_SZ） → “" + long_path + u"”（REG_EXPAND_SZ）",
                 u"Sub\\@：新增 “v”"}));
  EXPECT_TRUE(MachineChanges(now, now).empty());
}

TEST(WithoutRoot, LeavesOutTheSectionsOfThatRootOnly) {
  const Text script =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"x\"=\"1\"\r\n"
      u"\r\n[HKEY_CURRENT_USER\\B]\r\n\"y\"=hex(2):25,00,\\\r\n  00,00\r\n"
      u"[hkey_local_machine\\C]\r\n\"z\"=\"2\"\r\n[HKEY_CURRENT_USER\\D]\r\n";
  EXPECT_TEXT(WithoutRoot(script, RegRoot::LocalMachine),
              u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\B]\r\n"
              u"\"y\"=hex(2):25,00,\\\r\n  00,00\r\n[HKEY_CURRENT_USER\\D]\r\n");
}

// A run that dies between removing the branch and a verified import: the registry editor's
// start is where it is cut off.
struct CutOff {};

std::vector<Text> Journals(Restore& r) {
  std::vector<Text> out;
  if (r.m.files.DirectoryExists(kKept))
    for (const DirEntry& e : r.m.files.ListDirectory(kKept))
      if (EndsWith(e.name, u".journal")) out.push_back(e.name);
  return out;
}

// The journal is written before the removal and holds what the next start needs; a restore
// that ends, well or put back, leaves none.
TEST(RestoreJournal, WrittenBeforeTheRemovalAndClearedOnceTheImportIsVerified) {
  {
    SCOPED_TRACE("cut off after the removal");
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    size_t journals_at_import = 0;
    r.before_import = [&] {
      journals_at_import = Journals(r).size();
      EXPECT_EQ(r.m.registry.Find(kCU, kBds22), nullptr) << "removed before the import";
      throw CutOff{};
    };
    EXPECT_THROW(r.Run(1), CutOff);
    EXPECT_EQ(journals_at_import, 1u);
    const std::vector<RestoreJournal> pending =
        PendingRestores(r.m.files, r.m.env, r.m.env.user_sid);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TEXT(pending[0].path, Text(kKept) + u"\\恢复记录-20261222090507-RAD Studio 11.journal");
    EXPECT_TEXT(pending[0].version, u"RAD Studio 11");
    EXPECT_TEXT(pending[0].branch, kBds22);
    EXPECT_TEXT(pending[0].file, kFile);
    EXPECT_TEXT(pending[0].safety, kSafety);
    EXPECT_TRUE(r.m.files.FileExists(kSafety));
    // Read by the user it belongs to only, and written with the kept files' rights.
    EXPECT_TRUE(PendingRestores(r.m.files, r.m.env, u"S-1-5-21-1-2-3-1002").empty());
    EXPECT_TEXT(r.m.files.SecurityOf(pending[0].path),
                u"O:BA" + ProtectedFileDescriptor(r.m.env.user_sid));
  }
  {
    SCOPED_TRACE("verified");
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    r.Run(1);
    EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
    EXPECT_TRUE(Journals(r).empty()) << ToUtf8(Journals(r).front());
  }
  {
    SCOPED_TRACE("the import fell short and the copy was put back");
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    bool first = true;
    r.after_import = [&] {
      if (first) r.m.registry.SetString(kCU, kBds22, u"Stray", u"x");
      first = false;
    };
    r.Run(1);
    EXPECT_TRUE(StartsWith(r.LastMessage(), u"恢复失败，已用恢复前的备份还原原有设置。"))
        << ToUtf8(r.LastMessage());
    EXPECT_TRUE(Journals(r).empty()) << ToUtf8(Journals(r).front());
  }
  {
    SCOPED_TRACE("no branch before: nothing removed, no journal");
    Restore r;
    r.Write(kBackupOf22);
    r.before_import = [&] { throw CutOff{}; };
    EXPECT_THROW(r.Run(1), CutOff);
    EXPECT_TRUE(Journals(r).empty()) << ToUtf8(Journals(r).front());
  }
}

// The safety copy and the journal are written, read back and removed below the protected
// folder as walked from ProgramData and held: a link there, before the run or swapped in at
// any write, is never passed through.
TEST(Restore, SafetyCopiesAndTheJournalPassThroughNoLink) {
  {
    SCOPED_TRACE("a link at the protected folder before the run");
    Restore r;
    r.UserHasSettings();
    r.m.files.MakeLink(kKept);
    r.Write(kBackupOf22);
    r.Run(1);
    EXPECT_TRUE(ContainsNoCase(r.LastMessage(), kKept)) << ToUtf8(r.LastMessage());
    EXPECT_NE(EndingOf(r.outcome), Ending::Done);
    EXPECT_TRUE(r.Has(kBds22, u"Old")) << "nothing removed";
    EXPECT_TRUE(r.imported.empty());
    EXPECT_TRUE(r.m.files.breaches.empty()) << ToUtf8(r.m.files.breaches.front());
  }
  for (const bool cut_off : {false, true}) {
    SCOPED_TRACE(cut_off ? "swapped in at each write of a restore cut off, then offered back"
                         : "swapped in at each write of a restore");
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    size_t tried = 0, swapped = 0;
    const auto swap = [&](TextView path) {
      // At the copy's and the journal's writes and deletes (the run lock is held as a file).
      if (!StartsWith(path, Text(kKept) + u"\\恢复")) return;
      ++tried;
      swapped += r.m.files.SwapForLink(kKept);
    };
    r.m.files.before_change = swap;
    if (cut_off) {
      r.before_import = [&] { throw CutOff{}; };
      EXPECT_THROW(r.Run(1), CutOff);
      r.before_import = nullptr;
      r.m.ui.answers = {true};
      EXPECT_EQ(EndingOf(OfferCutOffRestores(r.ctx)), Ending::Done);
      EXPECT_TRUE(r.Has(kBds22, u"Old")) << "put back";
    } else {
      r.Run(1);
      EXPECT_TEXT(r.LastMessage(), u"恢复完毕！");
    }
    EXPECT_GE(tried, 2u) << "the copy and the journal";
    EXPECT_EQ(swapped, 0u);
    EXPECT_TRUE(r.m.files.breaches.empty()) << ToUtf8(r.m.files.breaches.front());
  }
}

// At the next start the user whose settings were removed is offered the copy back.
TEST(RestoreJournal, TheNextStartOffersTheSafetyCopyBack) {
  struct Case {
    const char* what;
    bool answer;
    bool settings_back;
  };
  for (const Case c : {Case{"Yes", true, true}, Case{"No", false, false}}) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    r.Write(kBackupOf22);
    r.before_import = [&] { throw CutOff{}; };
    EXPECT_THROW(r.Run(1), CutOff);
    r.before_import = nullptr;
    r.imported.clear();
    r.m.ui.questions.clear();
    r.m.ui.answers = {c.answer};
    EXPECT_EQ(EndingOf(OfferCutOffRestores(r.ctx)), Ending::Done);
    ASSERT_EQ(r.m.ui.questions.size(), 1u);
    EXPECT_EQ(r.m.ui.questions[0].kind, Question::YesNo);
    EXPECT_TRUE(ContainsNoCase(r.m.ui.questions[0].text, kSafety));
    EXPECT_TRUE(ContainsNoCase(r.m.ui.questions[0].text, kFile));
    EXPECT_EQ(r.Has(kBds22, u"Old"), c.settings_back);
    EXPECT_EQ(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"), c.settings_back);
    EXPECT_EQ(r.imported, c.answer ? std::vector<Text>{kSafety} : std::vector<Text>{});
    // Asked once: the journal is gone either way; the copy stays.
    EXPECT_TRUE(Journals(r).empty()) << ToUtf8(Journals(r).front());
    EXPECT_TRUE(r.m.files.FileExists(kSafety));
    if (c.answer) {
      EXPECT_TEXT(r.LastMessage(),
                  u"已用恢复前的备份还原RAD Studio 11的原有设置。备份文件：" + Text(kSafety));
    }
    r.m.ui.questions.clear();
    EXPECT_EQ(EndingOf(OfferCutOffRestores(r.ctx)), Ending::Done);
    EXPECT_TRUE(r.m.ui.questions.empty());
  }
}

// A journal whose copy lies outside the protected folder is never followed; another user's
// is not offered.
TEST(RestoreJournal, OnlyTheUsersOwnEntryWithACopyThatTheProgramKeptIsOffered) {
  const Text sid = u"S-1-5-21-1004336348-1177238915-682003330-1001";
  struct Case {
    const char* what;
    Text safety;
    Text sid;
    bool offered;
  };
  const Case cases[] = {
      {"the user's own", kSafety, sid, true},
      {"another user's", kSafety, u"S-1-5-21-1004336348-1177238915-682003330-1002", false},
      {"a copy elsewhere", u"D:\\b\\x.reg", sid, false},
      {"a copy below a subfolder", Text(kKept) + u"\\sub\\x.reg", sid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.m.files.AddFile(kSafety, "copy");
    WriteRestoreJournal(r.m.files, r.m.env,
                        RestoreJournal{{}, u"RAD Studio 11", kBds22, kFile, c.safety, c.sid},
                        u"-RAD Studio 11");
    EXPECT_EQ(PendingRestores(r.m.files, r.m.env, sid).size(), c.offered ? 1u : 0u);
  }
}

TEST(Restore, FreshRefusesAFileHoldingOnlyKeysBelowTheBranch) {
  constexpr char16_t kPackages[] =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Known Packages]\r\n"
      u"\"x.bpl\"=\"X\"\r\n";
  Restore r;
  r.UserHasSettings();
  r.Write(kPackages);
  r.Run(1);
  EXPECT_TRUE(r.m.processes.trace.empty());
  EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
  EXPECT_TRUE(r.FilesLeft().empty());
  ASSERT_EQ(r.m.ui.messages.size(), 1u);
  EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
  EXPECT_TEXT(r.LastMessage(),
              u"文件 D:\\b\\x.reg 中没有RAD Studio "
              u"11设置的根项[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]"
              u"，只有其下的部分项。全新恢复会删除文件之外的全部设置，因此不能全新恢复；只想导入"
              u"这些项时，请选择“覆盖恢复”。未做任何更改。");

  Restore overwrite;  // the same file adds its keys in the other mode
  overwrite.UserHasSettings();
  overwrite.Write(kPackages);
  overwrite.Run(0);
  EXPECT_TRUE(overwrite.Has(Text(kBds22) + u"\\Known Packages", u"x.bpl"));
  EXPECT_TRUE(overwrite.Has(kBds22, u"Old"));
}

TEST(Restore, FreshSafetyCopyHoldsCachesAndIsCheckedBeforeTheDeletion) {
  Restore r;
  r.UserHasSettings();
  r.m.registry.SetString(kCU, Text(kBds22) + u"\\ToolCache\\Deep", u"c", u"cached");
  r.Write(kBackupOf22);
  r.editor_imports = false;
  r.before_import = [&] {
    if (!r.imported.empty()) return;
    const Text safety = LoadUnicodeText(r.m.files, kSafety);
    EXPECT_NE(
        safety.find(u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\ToolCache\\Deep]"),
        Text::npos);
  };
  r.after_import = [&] { r.editor_imports = true; };  // only the safety file arrives
  r.Run(1);
  EXPECT_TEXT(r.m.registry.GetString(kCU, Text(kBds22) + u"\\ToolCache\\Deep", u"c"), u"cached");
  EXPECT_TRUE(r.m.files.FileExists(kSafety));
  EXPECT_TEXT(r.LastMessage(),
              u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + Text(kSafety));
}

TEST(Restore, FreshIsCancelledWhenTheBranchCannotBeCopiedWhole) {
  const struct {
    const char* what;
    std::function<void(test::FakeRegistry&)> plant;
    const char16_t* why;
  } cases[] = {
      {"a key that cannot be opened",
       [](test::FakeRegistry& reg) { reg.Ensure(kCU, Text(kBds22) + u"\\Locked").denied = true; },
       u"无法打开 Software\\Embarcadero\\BDS\\22.0\\Locked（错误 5）"},
      {"a key name with a line break",
       [](test::FakeRegistry& reg) {
         reg.SetString(kCU, Text(kBds22) + u"\\x\r\n[HKEY_LOCAL_MACHINE\\Evil", u"v", u"1");
       },
       u"有1项的名称含换行符或空字符，第一项：HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\"
       u"22.0\\x<CR><LF>[HKEY_LOCAL_MACHINE"},
      {"string data of odd length",
       [](test::FakeRegistry& reg) {
         reg.SetRaw(kCU, kBds22, u"Odd", kRegSz, Bytes{'a', 0, 'b'});
       },
       u"（根项） 的值 \"Odd\" 的数据，注册表编辑器未必能原样导入"},
      {"a value name with a NUL",
       [](test::FakeRegistry& reg) { reg.SetString(kCU, kBds22, Text(u"a\0b", 3), u"1"); },
       u"有1项的名称含换行符或空字符，第一项：HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\"
       u"22.0 / a<NUL>b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    c.plant(r.m.registry);
    r.Write(kBackupOf22);
    r.Run(1);
    EXPECT_TRUE(r.m.processes.trace.empty());
    EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
    EXPECT_TRUE(r.FilesLeft().empty());
    ASSERT_EQ(r.m.ui.messages.size(), 1u);
    EXPECT_EQ(r.m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TEXT(r.LastMessage(), u"现有的RAD Studio 11设置无法完整备份（" + Text(c.why) +
                                     u"），为免丢失，全新恢复已取消，未做任何更改。");
  }
}

TEST(Restore, FreshPutsTheBranchBackOnAnyDifferenceFromTheFile) {
  const Text sub = Text(kBds22) + u"\\Sub";
  const struct {
    const char* what;
    const char16_t* file;
    std::function<void(test::FakeRegistry&)> editor_also;
  } cases[] = {
      {"a value left out", nullptr,
       [](test::FakeRegistry& reg) { reg.Find(kCU, kBds22)->values.clear(); }},
      {"a key left out", nullptr, [&](test::FakeRegistry& reg) { reg.DeleteTree(kCU, sub); }},
      {"a value more", nullptr,
       [](test::FakeRegistry& reg) { reg.SetString(kCU, kBds22, u"More", u"m"); }},
      {"a key more", nullptr,
       [](test::FakeRegistry& reg) { reg.Ensure(kCU, Text(kBds22) + u"\\K"); }},
      {"other data", nullptr,
       [](test::FakeRegistry& reg) { reg.SetString(kCU, kBds22, u"New", u"33"); }},
      {"another type", nullptr,
       [](test::FakeRegistry& reg) { reg.SetString(kCU, kBds22, u"New", u"3", kRegExpandSz); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restore r;
    r.UserHasSettings();
    r.Write(c.file ? c.file
                   : u"Windows Registry Editor Version 5.00\r\n\r\n"
                     u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n\"New\"=\"3\"\r\n"
                     u"\r\n[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Sub]\r\n");
    r.after_import = [&] {
      if (r.imported.size() == 1 && c.editor_also) c.editor_also(r.m.registry);
    };
    r.Run(1);
    ASSERT_EQ(r.imported.size(), 2u);
    EXPECT_TEXT(r.imported[1], kSafety);
    EXPECT_TRUE(r.Has(kBds22, u"Old"));
    EXPECT_TRUE(r.Has(Text(kBds22) + u"\\Old Sub", u"Deep"));
    EXPECT_FALSE(r.Has(kBds22, u"New"));
    EXPECT_TRUE(r.m.files.FileExists(kSafety));
    EXPECT_TEXT(r.LastMessage(),
                u"恢复失败，已用恢复前的备份还原原有设置。备份文件：" + Text(kSafety));
  }
}

TEST(Restore, FreshWithoutAPriorBranchTakesAnIncompleteImportAway) {
  Restore r;
  r.Write(kBackupOf22);
  r.after_import = [&] { r.m.registry.Find(kCU, kBds22)->values.clear(); };
  r.Run(1);
  EXPECT_FALSE(r.m.registry.Exists(kCU, kBds22));
  EXPECT_EQ(r.m.ui.messages.back().icon, MessageIcon::Error);
  EXPECT_TEXT(
      r.LastMessage(),
      u"恢复失败，导入的设置与文件不符（缺少 （根项） 的值 \"New\"）。已删除不完整的导入。");
}

// The image a script gives, against the image the fake registry gives of the same keys.
TEST(ScriptBranchImage, ReadsEveryFormTheExporterWritesAndNothingUncertain) {
  constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\T";
  const Text head = Text(kHeader) + u"\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n";
  test::FakeRegistry reg;
  reg.SetString(kCU, u"Software\\T", u"", u"default");
  reg.SetString(kCU, u"Software\\T", u"a\\b\"c", u"q\"\\");
  reg.SetDword(kCU, u"Software\\T", u"D", 0x1E);
  reg.SetRaw(kCU, u"Software\\T", u"Bin", kRegBinary, Bytes{0x01, 0xA0, 0xFF});
  reg.SetRaw(kCU, u"Software\\T", u"Cut", kRegSz, Bytes{'a', 0, 0});
  reg.SetRaw(kCU, u"Software\\T", u"Q", kRegQword, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  reg.SetString(kCU, u"Software\\T\\Mid\\Deep", u"v", u"x");
  BranchImage expected;
  Text problem;
  ASSERT_TRUE(ReadBranchImage(reg, kCU, u"Software\\T", expected, problem));
  const Text full =
      head +
      u"@=\"default\"\r\n\"a\\\\b\\\"c\"=\"q\\\"\\\\\"\r\n\"D\"=dword:0000001E\r\n"
      u"\"Bin\"=hex:01,A0,FF\r\n\"Cut\"=hex(1):61,00,\\\n  00\r\n\"Gone\"=\"x\"\r\n\"gone\"=-\r\n"
      u"\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n; a comment\r\n"
      u"[HKEY_CURRENT_USER\\Software\\T\\Lost]\r\n[-HKEY_CURRENT_USER\\Software\\T\\Lost]\r\n"
      u"[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n"
      u"[HKEY_CURRENT_USER\\Software\\T\\mid\\Deep]\r\n\"v\"=\"x\"\r\n";
  BranchImage image;
  ASSERT_TRUE(ScriptBranchImage(full, kKey, image, problem)) << ToUtf8(problem);
  EXPECT_TEXT(FirstDifference(expected, image), u"");

  const struct {
    const char16_t* tail;
    const char16_t* problem;
  } unreadable[] = {
      {u"\"a\"=\"open", u"第4行无法识别：\"a\"=\"open"},
      {u"\"a\"=hex:0", u"第4行无法识别：\"a\"=hex:0"},
      {u"\"a\"=hex:00,\\", u"第4行无法识别：\"a\"=hex:00,\\"},
      {u"\"a\"=dword:123456789", u"第4行无法识别：\"a\"=dword:123456789"},
      {u"\"a\"=\"x\\n\"", u"第4行无法识别：\"a\"=\"x\\n\""},
      {u"\"a\"=\"x\" tail", u"第4行无法识别：\"a\"=\"x\" tail"},
      {u"[HKEY_CURRENT_USER\\Software\\T\\open",
       u"第4行无法识别：[HKEY_CURRENT_USER\\Software\\T\\open"},
      {u"[-HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"x\"", u"第5行无法识别：\"a\"=\"x\""},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(ToUtf8(c.tail));
    EXPECT_FALSE(ScriptBranchImage(head + c.tail + u"\r\n", kKey, image, problem));
    EXPECT_TEXT(problem, c.problem);
  }
}

TEST(FirstDifference, NamesTheFirstKeyOrValueThatDiffers) {
  auto image = [](const std::function<void(test::FakeRegistry&)>& fill) {
    test::FakeRegistry reg;
    reg.SetString(kCU, u"Software\\T", u"v", u"1");
    reg.Ensure(kCU, u"Software\\T\\Sub");
    fill(reg);
    BranchImage out;
    Text problem;
    EXPECT_TRUE(ReadBranchImage(reg, kCU, u"Software\\T", out, problem));
    return out;
  };
  const BranchImage base = image([](test::FakeRegistry&) {});
  const struct {
    const char* what;
    std::function<void(test::FakeRegistry&)> change;
    const char16_t* difference;
  } cases[] = {
      {"the same", [](test::FakeRegistry&) {}, u""},
      {"names in another case",
       [](test::FakeRegistry& reg) {
         reg.Find(kCU, u"Software\\T")->values[0].name = u"V";
         reg.Find(kCU, u"Software\\T\\Sub")->name = u"SUB";
       },
       u""},
      {"a key missing", [](test::FakeRegistry& reg) { reg.DeleteTree(kCU, u"Software\\T\\Sub"); },
       u"缺少项 Sub"},
      {"a key more", [](test::FakeRegistry& reg) { reg.Ensure(kCU, u"Software\\T\\Sub\\x\ry"); },
       u"多出项 Sub\\x<CR>y"},
      {"a value missing",
       [](test::FakeRegistry& reg) { reg.Find(kCU, u"Software\\T")->values.clear(); },
       u"缺少 （根项） 的值 \"v\""},
      {"a value more",
       [](test::FakeRegistry& reg) { reg.SetDword(kCU, u"Software\\T\\Sub", u"", 1); },
       u"多出 Sub 的值 @"},
      {"other data",
       [](test::FakeRegistry& reg) { reg.SetString(kCU, u"Software\\T", u"v", u"2"); },
       u"（根项） 的值 \"v\" 的数据不同"},
      {"another type",
       [](test::FakeRegistry& reg) {
         reg.SetString(kCU, u"Software\\T", u"v", u"1", kRegExpandSz);
       },
       u"（根项） 的值 \"v\" 的类型是 REG_EXPAND_SZ，应为 REG_SZ"},
      {"no data for an empty string",
       [](test::FakeRegistry& reg) {
         reg.SetRaw(kCU, u"Software\\T", u"v", kRegSz, Bytes{0, 0});
       },
       u"（根项） 的值 \"v\" 的数据不同"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TEXT(FirstDifference(base, image(c.change)), c.difference);
  }
  // A string with no data reads back from a script as its terminator alone.
  const BranchImage empty = image(
      [](test::FakeRegistry& reg) { reg.SetRaw(kCU, u"Software\\T", u"e", kRegSz, Bytes{}); });
  const BranchImage terminator = image([](test::FakeRegistry& reg) {
    reg.SetRaw(kCU, u"Software\\T", u"e", kRegSz, Bytes{0, 0});
  });
  EXPECT_TEXT(FirstDifference(empty, terminator), u"");
}

}  // namespace
}  // namespace fl
