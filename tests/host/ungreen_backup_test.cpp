// What ungreening saves of the user's settings before it removes them: one file, in the form
// of a RAD Studio 11 backup with the launcher's keys beside the branch, that the restore
// takes back. It lies in the protected folder, where no ordinary user can change it, and
// its user may read it.
#include <gtest/gtest.h>

#include "backup/restore.h"
#include "system/protected_folder.h"
#include "system/text_files.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

TEST(UnGreenBackup, OneFileThatTheRestoreTakesBack) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  const RegRoot cu = RegRoot::CurrentUser;
  b.m.registry.SetString(cu, u"Software\\Embarcadero\\BDS\\22.0\\Globals", u"Count", u"7");
  b.m.registry.SetString(cu, u"Software\\Embarcadero\\elaunch\\22.0", u"LastPersonality",
                         u"Delphi");
  b.m.registry.SetString(cu, u"Software\\Embarcadero\\ETM\\28.0", u"Seen", u"1");
  f.ButtonUnGreen.Click();

  const Text kept = u"C:\\ProgramData\\FernlightProtected";
  std::vector<Text> backups;
  for (const DirEntry& e : b.m.files.ListDirectory(kept))
    if (StartsWith(e.name, u"卸载前备份-")) backups.push_back(kept + u"\\" + e.name);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(EndsWith(backups[0], u"-RAD Studio 11.reg")) << ToUtf8(backups[0]);
  EXPECT_TEXT(b.m.files.SecurityOf(backups[0]),
              u"O:BA" + ProtectedFileDescriptor(b.m.env.user_sid));
  EXPECT_TRUE(
      ContainsNoCase(b.Messages().back(), u"RAD Studio 11的用户设置已先备份到：\n" + backups[0]));
  // Nothing of it in the program folder, which ordinary users can write.
  for (const DirEntry& e : b.m.files.ListDirectory(test::kRoot))
    EXPECT_FALSE(StartsWith(e.name, u"卸载前备份")) << ToUtf8(e.name);

  const Text text = LoadUnicodeText(b.m.files, backups[0]);
  for (const char16_t* key : {u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Globals]",
                              u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\elaunch\\22.0]",
                              u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\ETM\\28.0]"})
    EXPECT_NE(text.find(key), Text::npos) << ToUtf8(key) << "\n" << ToUtf8(text);

  // Both kinds of restore take the whole file as a backup of RAD Studio 11.
  const RestoreCheck check = CheckRestoreFile(text);
  EXPECT_EQ(check.format, RegScriptFormat::Version5);
  EXPECT_EQ(check.refusal.line, 0u) << ToUtf8(check.refusal.found);
  EXPECT_TRUE(check.scope_found);
  EXPECT_TEXT(BackupTable()[check.row].box, u"CheckBoxBackup11");
  EXPECT_TRUE(check.holds_root);
}

// A key of the user's settings that cannot be read leaves no complete copy: ungreening stops
// before it removes anything, naming the key, and the settings stay.
TEST(UnGreenBackup, AKeyThatCannotBeReadStopsTheRemoval) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  const RegRoot cu = RegRoot::CurrentUser;
  const Text locked = u"Software\\Embarcadero\\BDS\\22.0\\Locked";
  b.m.registry.SetString(cu, u"Software\\Embarcadero\\BDS\\22.0\\Globals", u"Count", u"7");
  b.m.registry.Ensure(cu, locked).denied = true;
  f.ButtonUnGreen.Click();

  EXPECT_TRUE(f.LastOutcome.Fatal());
  EXPECT_EQ(EndingOf(f.LastOutcome), Ending::Fatal);
  EXPECT_TRUE(ContainsNoCase(f.LastOutcome.fatal_detail, u"HKEY_CURRENT_USER\\" + locked))
      << ToUtf8(f.LastOutcome.fatal_detail);
  EXPECT_TEXT(b.m.registry.GetString(cu, u"Software\\Embarcadero\\BDS\\22.0\\Globals", u"Count"),
              u"7");
  for (const DirEntry& e : b.m.files.ListDirectory(u"C:\\ProgramData\\FernlightProtected"))
    EXPECT_FALSE(StartsWith(e.name, u"卸载前备份-")) << ToUtf8(e.name);
}

// The launcher's keys belong to RAD Studio 11 alone: a file of another version holding
// them is still refused.
TEST(UnGreenBackup, LauncherKeysAreNoPartOfAnotherVersion) {
  const Text text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\21.0]\r\n\"a\"=\"1\"\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Embarcadero\\elaunch\\22.0]\r\n\"b\"=\"2\"\r\n";
  const RestoreCheck check = CheckRestoreFile(text);
  EXPECT_EQ(check.refusal.line, 6u);
  EXPECT_TRUE(ContainsNoCase(check.refusal.found, u"elaunch\\22.0")) << ToUtf8(check.refusal.found);
}

}  // namespace
}  // namespace fl
