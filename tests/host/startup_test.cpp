// Start-up of the main window against fake machines: program state, discovery and the
// option panels' initial states.
#include <gtest/gtest.h>

#include "app/main_form.h"
#include "tests/host/fakes.h"
#include "tests/host/sample.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;

using test::kRoot;
using test::LayOutInstallation;

// A fake machine and the form started on it. The form is declared last and so destroyed first,
// while the machine whose services it was given still exists.
struct Started {
  FakeMachine m;
  std::unique_ptr<TMainForm> form;
  // Runs construction and FormCreate together. Whatever start-up should find on the machine must
  // be set up before this call; later changes need an explicit refresh such as CheckRAD.
  void Start() {
    form = std::make_unique<TMainForm>(m.services());
    form->FormCreate();
  }
};

// True when each item has the given state, which includes an empty list. That is why the complete
// installation's test also checks the item counts.
bool AllItems(const TCheckListBox& list, bool checked) {
  for (size_t i = 0; i < list.Count(); ++i)
    if (list.ItemChecked(i) != checked) return false;
  return true;
}

// The reference case: with each optional part in place, it fixes the paths, texts and box states
// that the later tests vary one at a time.
TEST(StartUp, CompleteInstallationGivesTheDocumentedState) {
  Started s;
  LayOutInstallation(s.m);
  s.Start();
  TMainForm& f = *s.form;

  EXPECT_TEXT(f.FPath, u"C:\\RAD\\Studio");
  // Backslashes are doubled, the form a path takes inside a quoted string of a .reg file.
  EXPECT_TEXT(f.FRegPath, u"C:\\\\RAD\\\\Studio");
  EXPECT_TEXT(f.FWinDir, u"C:\\Windows");
  EXPECT_TRUE(f.FIs64);
  // Each half of the two version words gives one number: 28 and 0 from the high word, 47991 and
  // 2819 from the low one.
  EXPECT_TEXT(f.FBDSVersion, u"28.0.47991.2819");
  // The %cd% and %WINDIR% references stay unexpanded in the header; only the text is built at
  // start-up.
  EXPECT_TEXT(f.FBatHeader,
              u"echo off\rcls\rset binPath=%cd%\\bin\rset bin64Path=%cd%\\bin64\r"
              u"set DevJet=%cd%\\DevJet\rset CommonFiles=%cd%\\Common Files\r"
              u"set dotNetPath=%WINDIR%\\Microsoft.NET\\Framework\\v2.0.50727\r");
  EXPECT_TEXT(f.EditRegOwner.GetText(), u"Ada");
  EXPECT_TEXT(f.EditRegCompany.GetText(), u"Analytical Engines");

  // The folder name is built from the version with its first three characters cut off:
  // 28.0.47991.2819 leaves 0.47991.2819, which follows "AndroidSDK-2525-22.". The box also gets a
  // trailing backslash.
  EXPECT_TEXT(f.EditSDKPath.GetText(),
              u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819\\");
  EXPECT_TEXT(f.EditNDKPath.GetText(),
              u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819\\android-"
              u"ndk-r21\\");
  EXPECT_TEXT(f.EditJDKPath.GetText(),
              u"C:\\RAD\\Studio\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot\\");
  // Empty because both the SDK and the NDK folder were laid out.
  EXPECT_TEXT(f.LabelAndroidInfo.Caption(), u"");

  EXPECT_TRUE(AllItems(f.CheckListBoxFile, true));
  EXPECT_TRUE(AllItems(f.CheckListBoxFileCB, true));
  EXPECT_EQ(f.CheckListBoxFile.Count(), 13u);
  EXPECT_EQ(f.CheckListBoxFileCB.Count(), 6u);
  for (TCheckBox* box :
       {&f.CheckBoxGreenAndroid, &f.CheckBoxExportIDEFixPack, &f.CheckBoxExportCompiler,
        &f.CheckBoxCreateLink, &f.CheckBoxBDE, &f.CheckBoxHelp, &f.CheckBoxGreenCB,
        &f.CheckBoxAllFileCB, &f.CheckBoxBackupSystemVar}) {
    EXPECT_TRUE(box->Checked()) << box->Id();
    EXPECT_TRUE(box->Enabled()) << box->Id();
  }
  EXPECT_FALSE(f.CheckBoxCheckAndroid.Checked());
  EXPECT_EQ(f.ComboBoxType.ItemIndex(), 0);
  EXPECT_EQ(f.ComboBoxRestore.ItemIndex(), 0);
  for (Control* c :
       std::initializer_list<Control*>{&f.EditJDKPath, &f.ButtonJDKPath, &f.EditSDKPath,
                                       &f.ButtonSDKPath, &f.EditNDKPath, &f.ButtonNDKPath})
    EXPECT_TRUE(c->Enabled()) << c->Id();
  // No product key on this machine: every version box is off.
  for (const VersionRow& row : VersionTable()) {
    // The sample writes only the Windows owner values to the local machine hive, so no row of the
    // table finds its key.
    EXPECT_FALSE(f.BackupBox(row.box_id).Enabled()) << ToUtf8(row.label);
    EXPECT_FALSE(f.BackupBox(row.box_id).Checked()) << ToUtf8(row.label);
  }
  EXPECT_TEXT(f.SaveDialogInitialDir, u"C:\\RAD\\Studio");
  EXPECT_TEXT(f.OpenDialogInitialDir, u"C:\\RAD\\Studio");
  // Hidden by design, whatever their state.
  for (Control* c : std::initializer_list<Control*>{&f.CheckBoxHelp, &f.Label2, &f.CheckBoxBDE,
                                                    &f.CheckBoxGreenCB, &f.LabelAndroidInfo})
    EXPECT_FALSE(c->Visible()) << c->Id();
}

// Each missing optional part unticks and disables exactly its box.
TEST(StartUp, MissingOptionalPartsUntickAndDisableTheirBoxes) {
  struct Case {
    const char16_t* missing;
    int box;
  };
  // Two boxes appear twice because each needs two files: the IDEFixPack box its library and its
  // package, the CheckBoxGreenCB box both bcc32.exe and cpp32.exe. Losing either one is enough to
  // turn the box off.
  const Case cases[] = {
      {u"\\Help\\Doc\\H2Reg.exe", ids::CheckBoxHelp},
      {u"\\Extra\\Common Files\\Borland Shared\\BDE\\bdeadmin.exe", ids::CheckBoxBDE},
      {u"\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll", ids::CheckBoxExportIDEFixPack},
      {u"\\Extra\\Experts\\IDEFixPack\\IDEFixPackStartup.bpl", ids::CheckBoxExportIDEFixPack},
      {u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll", ids::CheckBoxExportCompiler},
      {u"\\bin\\bcc32.exe", ids::CheckBoxGreenCB},
      {u"\\bin\\cpp32.exe", ids::CheckBoxGreenCB},
  };
  const int gated[] = {ids::CheckBoxHelp, ids::CheckBoxBDE, ids::CheckBoxExportIDEFixPack,
                       ids::CheckBoxExportCompiler, ids::CheckBoxGreenCB};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.missing));
    Started s;
    LayOutInstallation(s.m);
    // Asserted, since a path that matched no file would leave the installation complete and the
    // case would test nothing.
    ASSERT_TRUE(s.m.files.RemoveFile(Text(kRoot) + c.missing));
    s.Start();
    for (int id : gated) {
      // The cast relies on each id in gated belonging to a check box.
      auto& box = static_cast<TCheckBox&>(*s.form->FindControl(id));
      // Only the box of the missing part may be off; the other four must stay ticked and enabled,
      // which shows that the parts are judged independently.
      EXPECT_EQ(box.Checked(), id != c.box) << id;
      EXPECT_EQ(box.Enabled(), id != c.box) << id;
    }
    // False only in the two compiler cases. The dependent box and list must then go off along with
    // CheckBoxGreenCB, while the items of CheckListBoxFile stay ticked.
    const bool cb = c.box != ids::CheckBoxGreenCB;
    EXPECT_EQ(s.form->CheckBoxAllFileCB.Checked(), cb);
    EXPECT_EQ(s.form->CheckBoxAllFileCB.Enabled(), cb);
    EXPECT_EQ(s.form->CheckListBoxFileCB.Enabled(), cb);
    EXPECT_TRUE(AllItems(s.form->CheckListBoxFileCB, cb));
    EXPECT_TRUE(AllItems(s.form->CheckListBoxFile, true));
  }
}

TEST(StartUp, HelpNeedsDocumentExplorerAndTheHelpTool) {
  struct Case {
    bool appid, app_paths, h2reg, expected;
  };
  // The rule is (appid or app_paths) and h2reg: either registry trace of the Document Explorer
  // will do, but the help tool is needed in each case.
  const Case cases[] = {
      {true, false, true, true},  {false, true, true, true},    {false, false, true, false},
      {true, true, false, false}, {false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.appid << c.app_paths << c.h2reg);
    Started s;
    LayOutInstallation(s.m);
    // The sample already registers the AppID key, so it is removed first and put back only where
    // the case asks for it.
    s.m.registry.DeleteTree(RegRoot::ClassesRoot, u"AppID\\dexplore.exe");
    if (c.appid) s.m.registry.Ensure(RegRoot::ClassesRoot, u"AppID\\dexplore.exe");
    if (c.app_paths)
      s.m.registry.Ensure(RegRoot::LocalMachine,
                          u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dexplore.exe");
    if (!c.h2reg) s.m.files.RemoveFile(Text(kRoot) + u"\\Help\\Doc\\H2Reg.exe");
    s.Start();
    EXPECT_EQ(s.form->CheckBoxHelp.Checked(), c.expected);
    EXPECT_EQ(s.form->CheckBoxHelp.Enabled(), c.expected);
  }
}

// An owner value of another type leaves its box empty and start-up goes on without a message;
// the other value is still read.
TEST(StartUp, OwnerValuesOfAnotherTypeLeaveTheirBoxesEmpty) {
  constexpr char16_t kKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  struct Case {
    const char16_t* name;
    uint32_t type;
    const char16_t* owner;
    const char16_t* company;
  };
  const Case cases[] = {
      {u"RegisteredOwner", kRegDword, u"", u"Analytical Engines"},
      {u"RegisteredOrganization", kRegMultiSz, u"Ada", u""},
      {u"RegisteredOwner", kRegBinary, u"", u"Analytical Engines"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    Started s;
    LayOutInstallation(s.m);
    // Replaces the sample's string with four raw bytes under another type. Only the named value
    // changes, so the other box shows whether reading went on past the bad one.
    s.m.registry.SetRaw(RegRoot::LocalMachine, kKey, c.name, c.type, Bytes{1, 0, 0, 0});
    s.Start();
    EXPECT_TEXT(s.form->EditRegOwner.GetText(), c.owner);
    EXPECT_TEXT(s.form->EditRegCompany.GetText(), c.company);
    EXPECT_TRUE(s.m.ui.messages.empty());
    // Start-up ran to its end.
    EXPECT_TRUE(s.form->CheckBoxAllFile.Checked());
    EXPECT_TEXT(s.form->SaveDialogInitialDir, kRoot);
  }
}

TEST(StartUp, ExecutableInADriveRootKeepsPathsWellFormed) {
  Started s;
  // The root is given without a backslash, so the sample's files lie at paths such as
  // D:\bin\bds.exe and the program at D:\fernlight.exe.
  LayOutInstallation(s.m, u"D:");
  s.Start();
  EXPECT_TEXT(s.form->FPath, u"D:");
  // There is no backslash in "D:" to double, so both forms of the path are the same.
  EXPECT_TEXT(s.form->FRegPath, u"D:");
  EXPECT_TEXT(s.form->FBDSVersion, u"28.0.47991.2819");
  EXPECT_TEXT(s.form->EditSDKPath.GetText(),
              u"D:\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819\\");
  EXPECT_TRUE(s.form->CheckBoxExportIDEFixPack.Enabled());
}

TEST(StartUp, WithoutTheIdeExecutableTheBuildPartIsEmpty) {
  Started s;
  LayOutInstallation(s.m);
  s.m.files.RemoveFile(Text(kRoot) + u"\\bin\\bds.exe");
  // The fake keeps versions apart from files, so removing bds.exe alone would still leave a
  // version to be read.
  s.m.shell.versions.clear();
  s.Start();
  // An empty version adds nothing after "22.", so the folder names below end in that dot.
  EXPECT_TEXT(s.form->FBDSVersion, u"");
  EXPECT_TEXT(s.form->EditSDKPath.GetText(),
              u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidSDK-2525-22.\\");
  EXPECT_TEXT(s.form->EditNDKPath.GetText(),
              u"C:\\RAD\\Studio\\Extra\\CatalogRepository\\AndroidNDK-21-22.\\android-ndk-r21\\");
  // The SDK and NDK folders do not exist: only the hidden label hears of it.
  EXPECT_TEXT(s.form->LabelAndroidInfo.Caption(), u"NDK目录不存在！");
  EXPECT_FALSE(s.form->LabelAndroidInfo.Visible());
}

TEST(StartUp, UnreadableVersionAndShortVersions) {
  struct Case {
    VersionQuery result;
    uint32_t ms, ls;
    const char16_t* version;
    const char16_t* sdk_tail;
  };
  const Case cases[] = {
      {VersionQuery::Error, 0, 0, u"-1", u"AndroidSDK-2525-22.\\"},
      {VersionQuery::Ok, (1u << 16) | 2u, (3u << 16) | 4u, u"1.2.3.4",
       u"AndroidSDK-2525-22..3.4\\"},
      {VersionQuery::Ok, 0xFFFFFFFFu, 0x00010000u, u"65535.65535.1.0",
       u"AndroidSDK-2525-22.35.65535.1.0\\"},
  };
  for (const Case& c : cases) {
    Started s;
    LayOutInstallation(s.m);
    s.m.shell.versions[Text(kRoot) + u"\\bin\\bds.exe"] = {c.result, c.ms, c.ls};
    s.Start();
    EXPECT_TEXT(s.form->FBDSVersion, c.version);
    EXPECT_TRUE(EndsWith(s.form->EditSDKPath.GetText(), c.sdk_tail))
        << ToUtf8(s.form->EditSDKPath.GetText());
  }
}

TEST(StartUp, NoJdkFolderLeavesTheJdkBoxEmpty) {
  Started s;
  LayOutInstallation(s.m);
  // Swaps in an empty file system, which removes the JDK folder and SysWOW64 together. Only the
  // IDE executable is put back.
  s.m.files = test::FakeFileSystem();
  s.m.files.AddFile(Text(kRoot) + u"\\bin\\bds.exe");
  s.Start();
  EXPECT_TEXT(s.form->EditJDKPath.GetText(), u"");
  EXPECT_FALSE(s.form->FIs64);  // no SysWOW64 under the Windows folder
}

TEST(StartUp, OwnerBoxesStayEmptyWithoutTheKey) {
  Started s;
  LayOutInstallation(s.m);
  // Deleting the parent key takes CurrentVersion and both owner values with it.
  s.m.registry.DeleteTree(RegRoot::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT");
  s.Start();
  EXPECT_TEXT(s.form->EditRegOwner.GetText(), u"");
  EXPECT_TEXT(s.form->EditRegCompany.GetText(), u"");
}

// Whether dbxconnections.ini exists in ConfigOrg decides for both files: if it is missing both are
// copied, and if it is there neither is.
TEST(StartUp, SeedsTheAsShippedDbExpressFilesOnlyOnTheFirstStart) {
  const Text org = Text(kRoot) + u"\\Extra\\ConfigOrg\\";
  {
    Started s;
    LayOutInstallation(s.m);
    // A dbxdrivers.ini alone does not count as an earlier start, so it is overwritten.
    s.m.files.AddFile(org + u"dbxdrivers.ini", "stale");  // replaced
    s.Start();
    EXPECT_EQ(s.m.files.Content(org + u"dbxconnections.ini"), "[IBConnection]\r\n");
    EXPECT_EQ(s.m.files.Content(org + u"dbxdrivers.ini"), "[Installed Drivers]\r\n");
  }
  {
    Started s;
    LayOutInstallation(s.m);
    s.m.files.AddFile(org + u"dbxconnections.ini", "kept");
    s.Start();
    EXPECT_EQ(s.m.files.Content(org + u"dbxconnections.ini"), "kept");
    // The drivers file is missing, yet it is not copied, because the connections file was found.
    EXPECT_FALSE(s.m.files.FileExists(org + u"dbxdrivers.ini"));
  }
  {
    // No ConfigOrg folder: the copies fail quietly and no folder is made.
    Started s;
    LayOutInstallation(s.m, u"E:\\R");
    // The layout is kept for the program's path on E: and the registry; its files are dropped so
    // that only the source file exists.
    s.m.files = test::FakeFileSystem();
    s.m.files.AddFile(u"E:\\R\\Extra\\dbExpress\\dbxconnections.ini", "x");
    s.Start();
    EXPECT_FALSE(s.m.files.DirectoryExists(u"E:\\R\\Extra\\ConfigOrg"));
  }
}

// ---------------------------------------------------------------- versions

TEST(Versions, TableMapsLabelsToProductKeysInOrder) {
  const auto& t = VersionTable();
  ASSERT_EQ(t.size(), 22u);
  EXPECT_TEXT(t.front().label, u"13");
  EXPECT_TEXT(t.back().label, u"5");
  std::vector<std::string> keys;
  for (const VersionRow& row : t)
    keys.push_back(ToUtf8(row.product_key));
  // No row uses key 13.0, so nothing may derive a key from its neighbours by counting: XE5 has
  // 12.0 and XE6 has 14.0.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "SOFTWARE\\Embarcadero\\BDS\\13.0"), 0);
  // An unknown label gives an empty string, so a missing row shows up as a plain mismatch in the
  // checks below.
  auto key_of = [&](const char16_t* label) {
    for (const VersionRow& row : t)
      if (Text(row.label) == label) return ToUtf8(row.product_key);
    return std::string();
  };
  // Labels are not key numbers: label 12 belongs to key 23.0, while key 12.0 belongs to XE5. The
  // 2007 and 7 rows lie under Borland, not Embarcadero.
  EXPECT_EQ(key_of(u"13"), "SOFTWARE\\Embarcadero\\BDS\\37.0");
  EXPECT_EQ(key_of(u"12"), "SOFTWARE\\Embarcadero\\BDS\\23.0");
  EXPECT_EQ(key_of(u"11"), "SOFTWARE\\Embarcadero\\BDS\\22.0");
  EXPECT_EQ(key_of(u"XE5"), "SOFTWARE\\Embarcadero\\BDS\\12.0");
  EXPECT_EQ(key_of(u"XE6"), "SOFTWARE\\Embarcadero\\BDS\\14.0");
  EXPECT_EQ(key_of(u"2009"), "SOFTWARE\\Embarcadero\\BDS\\6.0");
  EXPECT_EQ(key_of(u"2007"), "SOFTWARE\\Borland\\BDS\\5.0");
  EXPECT_EQ(key_of(u"7"), "SOFTWARE\\Borland\\Delphi\\7.0");
}

TEST(Versions, CheckRadFollowsTheProductKeysPresentNow) {
  Started s;
  LayOutInstallation(s.m);
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\21.0");
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Borland\\Delphi\\7.0");
  // This key is in no row of the table, so its presence must not enable a box.
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\13.0");
  // The key exists but access to it is denied, and it has to count as absent.
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\19.0").denied = true;
  s.Start();
  TMainForm& f = *s.form;
  for (const VersionRow& row : VersionTable()) {
    // Compares addresses, so a row is expected to be present only if its box is one of these two
    // controls.
    const bool present = &f.BackupBox(row.box_id) == &f.CheckBoxBackupSydney ||
                         &f.BackupBox(row.box_id) == &f.CheckBoxBackup7;
    EXPECT_EQ(f.BackupBox(row.box_id).Enabled(), present) << ToUtf8(row.label);
    EXPECT_FALSE(f.BackupBox(row.box_id).Checked()) << ToUtf8(row.label);
  }

  // A green run creates the 11 key: the box becomes enabled but stays unticked.
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
  f.CheckRAD();
  EXPECT_TRUE(f.CheckBoxBackup11.Enabled());
  EXPECT_FALSE(f.CheckBoxBackup11.Checked());

  // A ticked box whose key is gone is unticked and disabled.
  f.CheckBoxBackup11.SetChecked(true);
  // Ticked along with the 11 box so that the refresh can show both outcomes: one key is deleted
  // below, the other stays.
  f.CheckBoxBackupSydney.SetChecked(true);
  s.m.registry.DeleteTree(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
  f.CheckRAD();
  EXPECT_FALSE(f.CheckBoxBackup11.Checked());
  EXPECT_FALSE(f.CheckBoxBackup11.Enabled());
  EXPECT_TRUE(f.CheckBoxBackupSydney.Checked());  // never ticked or unticked while present
}

TEST(Versions, GetDelphiPathReadsRootDirOfAnExactLabel) {
  Started s;
  LayOutInstallation(s.m);
  // The path comes back just as stored, with its trailing backslash.
  s.m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\16.0", u"RootDir",
                         u"C:\\Program Files (x86)\\Embarcadero\\Studio\\16.0\\");
  // A product key without a RootDir value, for the check at the end of this test.
  s.m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\21.0");
  s.m.registry.SetString(RegRoot::LocalMachine, u"SOFTWARE\\Borland\\Delphi\\5.0", u"RootDir",
                         u"C:\\Borland\\Delphi5\\");
  s.Start();
  TMainForm& f = *s.form;
  EXPECT_TEXT(f.GetDelphiPath(u"XE8"), u"C:\\Program Files (x86)\\Embarcadero\\Studio\\16.0\\");
  EXPECT_TEXT(f.GetDelphiPath(u"5"), u"C:\\Borland\\Delphi5\\");
  // Letter case and spaces count, so "xe8" and " XE8" find no row. "13" has a row, but its key is
  // not on this machine. Each of these gives an empty path, not an error.
  for (const char16_t* label : {u"xe8", u" XE8", u"XE8 ", u"13", u"", u"10.4"})
    EXPECT_TEXT(f.GetDelphiPath(label), u"") << ToUtf8(label);
  // Key present, RootDir missing: the box is usable, the path is empty.
  EXPECT_TRUE(f.CheckBoxBackupSydney.Enabled());
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

TEST(Versions, SelectAllBackupTicksEveryEnabledBoxAndClearsAll) {
  Started s;
  LayOutInstallation(s.m);
  // Four keys enable four version boxes; the others stay disabled and must be passed over when all
  // are selected.
  for (const char16_t* key :
       {u"SOFTWARE\\Embarcadero\\BDS\\19.0", u"SOFTWARE\\Embarcadero\\BDS\\18.0",
        u"SOFTWARE\\Embarcadero\\BDS\\14.0", u"SOFTWARE\\Borland\\Delphi\\5.0"})
    s.m.registry.Ensure(RegRoot::LocalMachine, key);
  s.Start();
  TMainForm& f = *s.form;
  // The first click ticks the box and with it the enabled ones; the second click further down
  // unticks it and clears them.
  f.CheckBoxAllBackup.Click();
  for (TCheckBox* box : {&f.CheckBoxBackupTokyo, &f.CheckBoxBackupBerlin, &f.CheckBoxBackupXE6,
                         &f.CheckBoxBackup5, &f.CheckBoxBackupSystemVar})
    EXPECT_TRUE(box->Checked()) << box->Id();
  // The keys of these two are absent, and a disabled box must not be ticked.
  EXPECT_FALSE(f.CheckBoxBackup11.Checked());
  EXPECT_FALSE(f.CheckBoxBackupXE7.Checked());
  f.CheckBoxAllBackup.Click();
  for (TCheckBox* box : f.BackupBoxes())
    EXPECT_FALSE(box->Checked()) << box->Id();
}

TEST(Versions, BackupAndRestoreButtonsReachTheirProcedures) {
  Started s;
  LayOutInstallation(s.m);
  s.Start();
  TMainForm& f = *s.form;
  // This box starts ticked and, with no product key on the machine, is the only backup option on.
  // Unticking it leaves nothing selected, which brings up the message expected below.
  f.CheckBoxBackupSystemVar.SetChecked(false);
  f.ButtonBackup.Click();
  ASSERT_EQ(s.m.ui.messages.size(), 1u);
  EXPECT_TEXT(s.m.ui.messages[0].text, u"至少选择一项备份选项！");
  f.ButtonRestore.Click();  // the open dialog is cancelled: nothing happens
  ASSERT_EQ(s.m.ui.dialogs.size(), 1u);
  EXPECT_TEXT(s.m.ui.dialogs[0].initial_dir, u"C:\\RAD\\Studio");
  // Still the one message from the backup button: a cancelled restore adds none.
  EXPECT_EQ(s.m.ui.messages.size(), 1u);
}

}  // namespace
}  // namespace fl
