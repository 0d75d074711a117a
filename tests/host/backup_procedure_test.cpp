// The backup procedure and the select-all box against fake machines.
#include <gtest/gtest.h>

#include <set>

#include "app/main_form.h"
#include "backup/backup.h"
#include "system/reg_writer.h"
#include "system/text_files.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;

// Runs the whole backup against a fake machine and inspects the files, messages, dialogs and
// commands it leaves behind. A test creates a Backup, fills its registry and roots, ticks rows by
// box name and calls Run, which hands BackupSettings the ticks and installation folders as
// callbacks. Row ties a box name to its index in BackupTable, the order in which the backup works.
// The last tests cover the select-all logic and check that the table agrees with the main window
// and the version table.
constexpr char16_t kProgram[] = u"C:\\RAD\\Studio";

size_t Row(TextView box) {
  const auto& table = BackupTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (box == table[i].box) return i;
  // An unknown name fails the test but still returns a valid index, so the caller can run on to
  // its end.
  ADD_FAILURE() << "no row " << ToUtf8(box);
  return 0;
}

// The text of a file written by SaveUnicodeText; fails unless it starts with FF FE.
Text UnicodeFile(test::FakeFileSystem& files, TextView path) {
  const Bytes b = files.ReadFile(path);
  EXPECT_TRUE(test::HasUtf16Mark(b)) << ToUtf8(path);
  // Decoding starts at byte 2, just past the mark.
  return DecodeUtf16(b, 2);
}

std::vector<Text> Names(test::FakeFileSystem& files, TextView dir) {
  // Keeps the order of ListDirectory, which the table order test compares.
  std::vector<Text> names;
  for (const DirEntry& e : files.ListDirectory(dir))
    names.push_back(e.name);
  return names;
}

struct Backup {
  FakeMachine m;
  Services sv = m.services();
  std::set<size_t> ticked;
  std::map<Text, Text> roots;        // GetDelphiPath's answers
  std::vector<Text> asked;           // labels GetDelphiPath was asked for
  std::vector<std::string> batches;  // temp.bat as each run found it
  Outcome outcome;                   // of the last run

  Backup() {
    m.files.AddDirectory(kProgram);
    m.files.AddDirectory(u"D:\\b");
    m.ui.save_answer = u"D:\\b\\x.reg";
    m.env.vars[u"APPDATA"] = u"C:\\Users\\name\\AppData\\Roaming";
    m.processes.on_run = [this](TextView cmd) {
      if (cmd == test::BatchLine(test::FakeTempFile(u"temp.bat")))
        batches.push_back(m.files.Content(test::FakeTempFile(u"temp.bat")));
      return 0;
    };
  }
  void Tick(TextView box) { ticked.insert(Row(box)); }
  // A context of its own, as the window gives each backup: its temporary folder goes with it.
  // The outcome's message is shown as the window shows it.
  void Run() {
    outcome = BackupSettings(
        ProgramContext{sv, kProgram, u""}, [this](size_t i) { return ticked.count(i) > 0; },
        [this](TextView label) {
          asked.emplace_back(label);
          auto it = roots.find(Text(label));
          return it == roots.end() ? Text() : it->second;
        },
        kProgram);
    ShowOutcome(sv.ui, outcome);
  }
};

TEST(Backup, NamesNoScriptCanCarryAreLeftOutAndCountedInTheLastMessage) {
  Backup b;
  const Text v7 = u"Software\\Borland\\Delphi\\7.0";
  const Text v6 = u"Software\\Borland\\Delphi\\6.0";
  b.m.registry.SetString(RegRoot::CurrentUser, v7, u"kept", u"1");
  b.m.registry.SetString(RegRoot::CurrentUser, v7 + u"\\x\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]",
                         u"v", u"1");
  b.m.registry.SetString(RegRoot::CurrentUser, v7, u"line\nbreak", u"2");
  b.m.registry.SetString(RegRoot::CurrentUser, v6, Text(u"nul\0", 4), u"3");
  b.m.registry.SetString(RegRoot::CurrentUser, v6 + u"\\Fine", u"v", u"4");
  b.Tick(u"CheckBoxBackup7");
  b.Tick(u"CheckBoxBackup6");
  b.Run();
  const Text seven = UnicodeFile(b.m.files, u"D:\\b\\x-Delphi 7.reg");
  EXPECT_EQ(seven.find(u"HKEY_LOCAL_MACHINE"), Text::npos) << ToUtf8(seven);
  EXPECT_EQ(seven.find(u"break"), Text::npos);
  EXPECT_NE(seven.find(u"\"kept\"=\"1\""), Text::npos);
  const Text six = UnicodeFile(b.m.files, u"D:\\b\\x-Delphi 6.reg");
  EXPECT_EQ(six.find(u"nul"), Text::npos);
  EXPECT_NE(six.find(u"[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\6.0\\Fine]"), Text::npos);
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
  // Delphi 7 comes first in the table, and its values before its subkeys.
  EXPECT_TEXT(b.m.ui.messages[0].text,
              u"备份未能完整完成：有3项的名称含换行符或空字符，注册表文件无法记录，已略去。"
              u"第一项：HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\7.0 / line<LF>break\n"
              u"已写入：\nD:\\b\\x-Delphi 7.reg\nD:\\b\\x-Delphi 6.reg");
}

TEST(Backup, NothingTickedIsRefusedBeforeTheDialog) {
  Backup b;
  b.Run();
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_TEXT(b.m.ui.messages[0].text, u"至少选择一项备份选项！");
  EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Information);
  EXPECT_TRUE(b.m.ui.dialogs.empty());
  EXPECT_TRUE(Names(b.m.files, u"D:\\b").empty());
}

// The proposed name is a run of fourteen digits in which single-digit hours, minutes and seconds
// keep their leading zero, as in 090507.
TEST(Backup, OffersATimeStampedNameAndStopsSilentlyWhenCancelled) {
  Backup b;
  b.Tick(u"CheckBoxBackupSystemVar");
  // An empty answer from the fake dialog stands for Cancel.
  b.m.ui.save_answer.clear();
  b.Run();
  ASSERT_EQ(b.m.ui.dialogs.size(), 1u);
  const FileDialogRequest& r = b.m.ui.dialogs[0];
  EXPECT_TEXT(r.filter, u"reg文件|*.reg|所有文件|*.*");
  EXPECT_TEXT(r.file_name, u"20261222090507.reg");
  EXPECT_TEXT(r.initial_dir, kProgram);
  EXPECT_TRUE(r.overwrite_prompt);
  EXPECT_TRUE(b.m.ui.messages.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_TRUE(Names(b.m.files, u"D:\\b").empty());
}

// The extension starts at the last dot after the last backslash or colon. A dot in a folder name
// (D:\b.d\x) does not count, a closing dot is an extension by itself, and in .reg the whole name
// is extension. The stem keeps the folder, because each row's suffix is put directly behind it.
TEST(Backup, StemAndExtensionComeFromTheFileNameOnly) {
  const struct {
    const char16_t* chosen;
    const char16_t* stem;
    const char16_t* ext;
  } cases[] = {
      {u"D:\\b\\x.reg", u"D:\\b\\x", u".reg"},
      {u"D:\\b\\x", u"D:\\b\\x", u""},
      {u"D:\\b\\my.backup.reg", u"D:\\b\\my.backup", u".reg"},
      {u"D:\\b.d\\x", u"D:\\b.d\\x", u""},
      {u"D:\\b\\x.", u"D:\\b\\x", u"."},
      {u"D:\\b\\.reg", u"D:\\b\\", u".reg"},
      {u"D:x.reg", u"D:x", u".reg"},
  };
  for (const auto& c : cases) {
    Text stem, ext;
    SplitFileName(c.chosen, stem, ext);
    EXPECT_TEXT(stem, c.stem) << ToUtf8(c.chosen);
    EXPECT_TEXT(ext, c.ext) << ToUtf8(c.chosen);
  }
}

TEST(Backup, WritesOneFilePerTickedRowInTableOrder) {
  Backup b;
  b.Tick(u"CheckBoxBackup5");
  b.Tick(u"CheckBoxBackup11");
  b.Tick(u"CheckBoxBackupSystemVar");
  b.Tick(u"CheckBoxBackupXE6");
  b.Run();
  const std::vector<Text> expected = {u"x-系统环境变量.reg", u"x-RAD Studio 11.reg",
                                      u"x-RAD Studio XE6.reg", u"x-Delphi 5.reg"};
  const std::vector<Text> names = Names(b.m.files, u"D:\\b");
  ASSERT_EQ(names.size(), expected.size());
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TEXT(names[i], expected[i]);
  // None of these versions has settings here: each file holds the header only, which the
  // message says, naming the files; it is no success.
  ASSERT_FALSE(b.m.ui.messages.empty());
  const Text files =
      u"\nD:\\b\\x-系统环境变量.reg\nD:\\b\\x-RAD Studio 11.reg\nD:\\b\\x-RAD Studio XE6.reg"
      u"\nD:\\b\\x-Delphi 5.reg";
  EXPECT_TEXT(b.m.ui.messages.back().text,
              u"备份未能完整完成：注册表中没有这些设置，以下文件中只有标题行，没有任何项：" +
                  files + u"\n已写入：" + files);
  EXPECT_EQ(b.m.ui.messages.back().icon, MessageIcon::Error);
}

// Each file written is named; one without any key is named as such, and only when every
// file holds a key is the backup a success.
TEST(Backup, TheMessageNamesEveryFileAndThoseWithoutKeys) {
  struct Case {
    bool seven_has_settings;
    const char16_t* message;
    MessageIcon icon;
  };
  const Case cases[] = {
      {true, u"备份成功\n已写入：\nD:\\b\\x-RAD Studio 10.4.reg\nD:\\b\\x-Delphi 7.reg",
       MessageIcon::Information},
      {false,
       u"备份未能完整完成：注册表中没有这些设置，以下文件中只有标题行，没有任何项："
       u"\nD:\\b\\x-Delphi 7.reg\n已写入：\nD:\\b\\x-RAD Studio 10.4.reg\nD:\\b\\x-Delphi 7.reg",
       MessageIcon::Error},
  };
  for (const Case& c : cases) {
    Backup b;
    b.m.registry.SetString(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\21.0", u"v", u"1");
    if (c.seven_has_settings)
      b.m.registry.Ensure(RegRoot::CurrentUser, u"Software\\Borland\\Delphi\\7.0");
    b.Tick(u"CheckBoxBackupSydney");
    b.Tick(u"CheckBoxBackup7");
    b.Run();
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    EXPECT_TEXT(b.m.ui.messages[0].text, c.message);
    EXPECT_EQ(b.m.ui.messages[0].icon, c.icon);
    EXPECT_TRUE(b.m.files.FileExists(u"D:\\b\\x-Delphi 7.reg"));
  }
}

// With no extension chosen none is added, so the name is just x followed by the row's suffix.
TEST(Backup, ChosenNameWithoutExtensionGivesFilesWithout) {
  for (const char16_t* box : {u"CheckBoxBackup11", u"CheckBoxBackupTokyo"}) {
    Backup b;
    b.m.ui.save_answer = u"D:\\b\\x";
    b.Tick(box);
    b.Run();
    const std::vector<Text> names = Names(b.m.files, u"D:\\b");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TEXT(names[0], Text(u"x") + BackupTable()[Row(box)].suffix);
  }
}

// Compares the whole text, so that the header, the CR LF line ends and the closing empty line are
// all fixed. The count 30 comes out as 0000001E.
TEST(Backup, VersionFileHoldsItsBranchByteForByte) {
  Backup b;
  const Text k = u"Software\\Embarcadero\\BDS\\22.0";
  b.m.registry.SetString(RegRoot::CurrentUser, k, u"", u"text of the default value");
  b.m.registry.SetString(RegRoot::CurrentUser, k, u"RootDir", u"C:\\Studio\\22.0\\");
  b.m.registry.SetDword(RegRoot::CurrentUser, k, u"UseCount", 30);
  b.m.registry.SetRaw(RegRoot::CurrentUser, k, u"Size", kRegBinary, {0x01, 0xA0, 0xFF});
  b.m.registry.SetString(RegRoot::CurrentUser, k + u"\\Globals", u"FriendlyTypeName", u"%A%",
                         kRegExpandSz);
  // Must be missing from the file, because the subkey's name contains "Cache".
  b.m.registry.SetString(RegRoot::CurrentUser, k + u"\\Globals\\SymbolCache", u"x", u"y");
  // A neighbouring version's branch, which must not leak into this file.
  b.m.registry.SetString(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\21.0", u"x", u"y");
  b.Tick(u"CheckBoxBackup11");
  b.Run();
  EXPECT_TEXT(UnicodeFile(b.m.files, u"D:\\b\\x-RAD Studio 11.reg"),
              u"Windows Registry Editor Version 5.00\r\n"
              u"\r\n"
              u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0]\r\n"
              u"@=\"text of the default value\"\r\n"
              u"\"RootDir\"=\"C:\\\\Studio\\\\22.0\\\\\"\r\n"
              u"\"UseCount\"=dword:0000001E\r\n"
              u"\"Size\"=hex:01,A0,FF\r\n"
              u"\r\n"
              u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]\r\n"
              u"\"FriendlyTypeName\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              u"\r\n");
}

// This row has two branches in one file under a single header. The user's key line ends in a
// backslash because that branch is exported with an empty key behind its prefix.
TEST(Backup, EnvironmentFileHoldsBothBranchesMachineFirst) {
  Backup b;
  b.m.registry.SetString(RegRoot::LocalMachine,
                         u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", u"OS",
                         u"Windows_NT");
  b.m.registry.SetString(RegRoot::CurrentUser, u"Environment", u"TEMP", u"%U%", kRegExpandSz);
  b.Tick(u"CheckBoxBackupSystemVar");
  b.Run();
  EXPECT_TEXT(UnicodeFile(b.m.files, u"D:\\b\\x-系统环境变量.reg"),
              u"Windows Registry Editor Version 5.00\r\n"
              u"\r\n"
              u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\"
              u"Environment]\r\n"
              u"\"OS\"=\"Windows_NT\"\r\n"
              u"\r\n"
              u"[HKEY_CURRENT_USER\\Environment\\]\r\n"
              u"\"TEMP\"=hex(2):25,00,55,00,25,00,00,00\r\n"
              u"\r\n");
  // The row has no version label, so no installation folder is looked up.
  EXPECT_TRUE(b.asked.empty());
}

// A ticked version that has no registry branch still gets its file.
TEST(Backup, MissingBranchGivesTheHeaderAndAnEmptyLine) {
  Backup b;
  b.Tick(u"CheckBoxBackupXE6");
  b.Run();
  EXPECT_TEXT(UnicodeFile(b.m.files, u"D:\\b\\x-RAD Studio XE6.reg"),
              u"Windows Registry Editor Version 5.00\r\n\r\n");
}

TEST(Backup, CopiesTheLayoutFilesOfInstalledVersionsOnly) {
  Backup b;
  b.roots[u"11"] = u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\";
  b.roots[u"2007"] = u"D:\\CodeGear\\RAD Studio\\5.0\\";
  for (const char16_t* box : {u"CheckBoxBackup11", u"CheckBoxBackupSydney", u"CheckBoxBackup2007",
                              u"CheckBoxBackup7", u"CheckBoxBackup6", u"CheckBoxBackupSystemVar"})
    b.Tick(box);
  // Files of those names in the program folder are not the program's: left alone.
  b.m.files.AddFile(Text(kProgram) + u"\\temp.reg", "old");
  b.m.env.vars[u"APPDATA"] = u"C:\\Users\\Public";
  const Text roaming = u"C:\\Users\\name\\AppData\\Roaming\\";
  b.m.files.AddFile(roaming + u"Embarcadero\\BDS\\22.0\\A.dst", "a");
  b.m.files.AddFile(roaming + u"Borland\\BDS\\5.0\\B.dst", "b");
  b.m.files.AddFile(roaming + u"Borland\\BDS\\5.0\\Not.txt", "n");
  b.m.files.AddDirectory(u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0");
  b.m.files.AddDirectory(u"D:\\CodeGear\\RAD Studio\\5.0");
  b.Run();

  // Only the rows with a version label ask for their installation, in table order.
  const std::vector<Text> asked = {u"11", u"10.4", u"2007"};
  ASSERT_EQ(b.asked.size(), asked.size());
  for (size_t i = 0; i < asked.size(); ++i)
    EXPECT_TEXT(b.asked[i], asked[i]);
  // Copied by the program itself from the user's folder as the system names it, whatever
  // APPDATA says.
  EXPECT_TRUE(b.batches.empty());
  EXPECT_EQ(b.m.files.Content(u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\bin\\A.dst"),
            "a");
  EXPECT_EQ(b.m.files.Content(u"D:\\CodeGear\\RAD Studio\\5.0\\bin\\B.dst"), "b");
  EXPECT_FALSE(b.m.files.FileExists(u"D:\\CodeGear\\RAD Studio\\5.0\\bin\\Not.txt"));
  EXPECT_FALSE(b.m.files.FileExists(Text(kProgram) + u"\\temp.bat"));
  EXPECT_EQ(b.m.files.Content(Text(kProgram) + u"\\temp.reg"), "old");
  EXPECT_TRUE(b.m.files.ListDirectory(test::kFakeTemp).empty());
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_TRUE(StartsWith(b.m.ui.messages[0].text, u"备份未能完整完成：注册表中没有这些设置"));
}

// Every layout file of the folder must arrive in the installation: one that does not, or a
// key of the branch that cannot be read, is named and the backup is no success.
TEST(Backup, LayoutFilesThatDidNotArriveAndUnreadableKeysAreNamed) {
  const Text layouts = u"C:\\Users\\name\\AppData\\Roaming\\Embarcadero\\BDS\\22.0\\";
  const Text bin = u"C:\\S\\bin\\";
  const Text file = u"D:\\b\\x-RAD Studio 11.reg";
  const struct {
    const char* what;
    std::function<void(FakeMachine&)> plant;
    Text message;
  } cases[] = {
      {"copied", [](FakeMachine&) {}, u"备份成功\n已写入：\n" + file},
      {"no layout files at all",
       [&](FakeMachine& m) { m.files.RemoveFile(layouts + u"Default Layout.dst"); },
       u"备份成功\n已写入：\n" + file},
      {"the copy failed", [&](FakeMachine& m) { m.files.read_only_prefixes = {bin}; },
       u"备份未能完整完成：以下布局文件没有复制成功：\n无法复制：" + layouts +
           u"Default Layout.dst → " + bin + u"Default Layout.dst\n已写入：\n" + file},
      {"an older copy is replaced",
       [&](FakeMachine& m) { m.files.AddFile(bin + u"Default Layout.dst", "old layout"); },
       u"备份成功\n已写入：\n" + file},
      {"a key that cannot be read",
       [](FakeMachine& m) {
         m.registry.Ensure(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\22.0\\Locked")
             .denied = true;
       },
       u"备份未能完整完成：以下项无法读取，没有备份：\nHKEY_CURRENT_USER\\Software\\Embarcadero\\"
       u"BDS\\22.0\\Locked（错误 5）\n已写入：\n" +
           file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Backup b;
    b.roots[u"11"] = u"C:\\S\\";
    b.m.files.AddDirectory(bin);
    b.m.registry.SetString(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\22.0", u"v", u"1");
    b.m.files.AddFile(layouts + u"Default Layout.dst", "layout");
    b.m.files.AddDirectory(layouts + u"Sub.dst");
    c.plant(b.m);
    b.Tick(u"CheckBoxBackup11");
    b.Run();
    EXPECT_TRUE(b.batches.empty());
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    EXPECT_TEXT(b.m.ui.messages[0].text, c.message);
    const bool success = StartsWith(c.message, u"备份成功");
    EXPECT_EQ(b.m.ui.messages[0].icon, success ? MessageIcon::Information : MessageIcon::Error);
    EXPECT_EQ(EndingOf(b.outcome), success ? Ending::Done : Ending::DoneWithFailures);
  }
}

// The layouts are read from the user's folder and written into bin walked past no link: a
// link at any folder of either path, or one swapped in at the copy, is never passed through
// and is named.
TEST(Backup, LayoutCopiesPassThroughNoLink) {
  const Text roaming = u"C:\\Users\\name\\AppData\\Roaming";
  const Text layouts = roaming + u"\\Embarcadero\\BDS\\22.0";
  const Text bin = u"C:\\S\\bin";
  for (const Text& link :
       {roaming + u"\\Embarcadero", roaming + u"\\Embarcadero\\BDS", layouts, bin, Text()}) {
    SCOPED_TRACE(ToUtf8(link.empty() ? Text(u"swapped in at the copy") : link));
    Backup b;
    b.roots[u"11"] = u"C:\\S\\";
    b.m.files.AddDirectory(bin);
    b.m.registry.SetString(RegRoot::CurrentUser, u"Software\\Embarcadero\\BDS\\22.0", u"v", u"1");
    b.m.files.AddFile(layouts + u"\\Default Layout.dst", "layout");
    size_t swapped = 0;
    if (!link.empty()) {
      b.m.files.MakeLink(link);
    } else {
      b.m.files.before_change = [&](TextView path) {
        if (StartsWith(path, bin + u"\\")) swapped += b.m.files.SwapForLink(bin);
        if (StartsWith(path, bin + u"\\")) swapped += b.m.files.SwapForLink(layouts);
      };
    }
    b.Tick(u"CheckBoxBackup11");
    b.Run();
    EXPECT_TRUE(b.m.files.breaches.empty()) << ToUtf8(b.m.files.breaches.front());
    EXPECT_EQ(swapped, 0u);
    ASSERT_EQ(b.m.ui.messages.size(), 1u);
    const Text& said = b.m.ui.messages[0].text;
    if (link.empty()) {
      EXPECT_TRUE(StartsWith(said, u"备份成功")) << ToUtf8(said);
      EXPECT_EQ(b.m.files.Content(bin + u"\\Default Layout.dst"), "layout");
    } else {
      EXPECT_TRUE(StartsWith(said, u"备份未能完整完成：以下布局文件没有复制成功：\n"))
          << ToUtf8(said);
      EXPECT_TRUE(ContainsNoCase(said, link)) << ToUtf8(said);
      EXPECT_EQ(EndingOf(b.outcome), Ending::DoneWithFailures);
    }
  }
}

// A root for 7 is on offer, so the missing copy is due to the row having no label and not to a
// failed lookup.
TEST(Backup, DelphiRowsNeitherAskNorCopy) {
  Backup b;
  b.roots[u"7"] = u"C:\\Delphi7\\";
  b.Tick(u"CheckBoxBackup7");
  b.Run();
  EXPECT_TRUE(b.asked.empty());
  EXPECT_TRUE(b.m.processes.trace.empty());
  EXPECT_EQ(Names(b.m.files, u"D:\\b").size(), 1u);
}

// The rows before the failing one keep their files, and the ones after it, here CheckBoxBackup10,
// are not started. The error leaves BackupSettings as an exception, so neither a message nor the
// cleanup follows and the old temp.bat is still there.
TEST(Backup, WriteErrorEndsTheBackupAndKeepsWhatWasWritten) {
  Backup b;
  b.m.files.read_only_prefixes.push_back(u"D:\\b\\x-RAD Studio 11");
  b.m.files.AddFile(Text(kProgram) + u"\\temp.bat", "old");
  // With an installation present the layout copy would run if the file had been written, which
  // gives the check for no commands its meaning.
  b.roots[u"11"] = u"C:\\S\\";
  b.Tick(u"CheckBoxBackupSystemVar");
  b.Tick(u"CheckBoxBackup11");
  b.Tick(u"CheckBoxBackup10");
  EXPECT_THROW(b.Run(), SystemError);
  const std::vector<Text> names = Names(b.m.files, u"D:\\b");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TEXT(names[0], u"x-系统环境变量.reg");
  EXPECT_TRUE(b.m.ui.messages.empty());
  EXPECT_TRUE(b.m.processes.trace.empty()) << "no layout copy for the row that failed";
  EXPECT_TRUE(b.m.files.FileExists(Text(kProgram) + u"\\temp.bat"));
}

// The folder picked may be one any user can write: a link at any folder on the way to it is
// refused by name before anything is written, and none can be swapped in while the files
// are written.
TEST(Backup, TheChosenFolderIsReachedThroughNoLink) {
  for (const TextView link : {u"D:\\b", u"D:\\b\\lab"}) {
    SCOPED_TRACE(ToUtf8(link));
    Backup b;
    b.m.ui.save_answer = u"D:\\b\\lab\\x.reg";
    b.m.files.AddDirectory(u"D:\\b\\lab");
    b.m.files.AddFile(Text(link) + u"\\theirs.dll", "theirs");
    b.m.files.MakeLink(link);
    b.m.files.breaches.clear();
    b.Tick(u"CheckBoxBackupSystemVar");
    try {
      b.Run();
      ADD_FAILURE() << "written through the link";
    } catch (const SystemError& e) {
      EXPECT_TRUE(ContainsNoCase(e.Message(), u"链接")) << ToUtf8(e.Message());
      EXPECT_TRUE(ContainsNoCase(e.Message(), link)) << ToUtf8(e.Message());
    }
    EXPECT_TRUE(b.m.files.breaches.empty()) << ToUtf8(b.m.files.breaches.front());
    EXPECT_EQ(b.m.files.Content(Text(link) + u"\\theirs.dll"), "theirs");
  }
  Backup b;
  b.m.ui.save_answer = u"D:\\b\\lab\\x.reg";
  b.m.files.AddDirectory(u"D:\\b\\lab");
  int swapped = 0;
  b.m.files.before_change = [&](TextView) {
    swapped += b.m.files.SwapForLink(u"D:\\b") + b.m.files.SwapForLink(u"D:\\b\\lab");
  };
  b.Tick(u"CheckBoxBackupSystemVar");
  b.Tick(u"CheckBoxBackup11");
  b.Run();
  EXPECT_EQ(swapped, 0);
  EXPECT_EQ(Names(b.m.files, u"D:\\b\\lab").size(), 2u);
  EXPECT_TRUE(b.m.files.breaches.empty()) << ToUtf8(b.m.files.breaches.front());
}

TEST(SelectAllBackup, TicksEveryEnabledBoxAndUnticksTheRest) {
  const size_t n = BackupTable().size();
  const std::set<size_t> disabled = {Row(u"CheckBoxBackupSydney"), Row(u"CheckBoxBackup5")};
  for (bool all : {true, false}) {
    // The -1 marks a box that was never set. Disabled boxes must be set to 0 and not passed over,
    // so no -1 may remain after either call.
    std::vector<int> state(n, -1);
    SelectAllBackup(
        all, [&](size_t i) { return disabled.count(i) == 0; },
        [&](size_t i, bool on) { state[i] = on; });
    for (size_t i = 0; i < n; ++i)
      EXPECT_EQ(state[i], all && !disabled.count(i)) << ToUtf8(BackupTable()[i].box);
  }
  // The three boxes the select-all list of old left alone are set like the rest.
  std::vector<int> state(n, -1);
  SelectAllBackup(
      true, [](size_t) { return true; }, [&](size_t i, bool on) { state[i] = on; });
  for (const char16_t* box :
       {u"CheckBoxBackupTokyo", u"CheckBoxBackupBerlin", u"CheckBoxBackupXE6"})
    EXPECT_EQ(state[Row(box)], 1) << ToUtf8(box);
}

// Both tables are made from kVersions; the window maps row 0 to CheckBoxBackupSystemVar and
// row i to VersionTable()[i-1], so captions, labels and keys must come out alike.
TEST(BackupTable, LinesUpWithTheMainWindowsBoxesAndVersionTable) {
  FakeMachine m;
  TMainForm form(m.services());
  const auto& table = BackupTable();
  const auto& versions = VersionTable();
  // Row 0 holds the environment variables and has no version, hence one row more and the shift by
  // one below.
  ASSERT_EQ(table.size(), versions.size() + 1);
  EXPECT_TEXT(form.CheckBoxBackupSystemVar.Caption(), table[0].caption);
  for (size_t i = 1; i < table.size(); ++i) {
    const BackupRow& row = table[i];
    const VersionRow& v = versions[i - 1];
    SCOPED_TRACE(ToUtf8(row.box));
    EXPECT_TEXT(form.FindControl(v.box_id)->Caption(), row.caption);
    ASSERT_EQ(row.branches.size(), 1u);
    EXPECT_EQ(row.branches[0].root, RegRoot::CurrentUser);
    // The per-user branch has the path of the machine-wide product key.
    EXPECT_TRUE(EqualsNoCase(Text(row.branches[0].head) + row.branches[0].key, v.product_key));
    // An empty label marks the Delphi rows, which have no layout files to copy.
    if (*row.label) {
      EXPECT_TEXT(row.label, v.label);
      EXPECT_TEXT(Text(row.layout_folder),
                  u"\\" + Text(TextView(v.product_key).substr(9)) + u"\\");  // "SOFTWARE\"
    } else {
      EXPECT_TRUE(StartsWith(v.product_key, u"SOFTWARE\\Borland\\Delphi\\"));
    }
  }
}

}  // namespace
}  // namespace fl
