// TMainForm: the program state, the main window's controls and their handlers.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "app/control_ids.h"
#include "app/controls.h"
#include "green/procedures.h"
#include "system/services.h"

namespace fl {

// One row of the version table: which product key enables which backup box.
struct VersionRow {
  const char16_t* label;
  Text product_key;  // under HKEY_LOCAL_MACHINE
  int box_id;
};

// The versions of kVersions, in the order CheckRAD visits them.
const std::vector<VersionRow>& VersionTable();

// FPath: the folder of the executable without its trailing backslash.
Text ProgramFolder(TextView exe_path);

class LoggedRun;

class TMainForm {
 public:
  explicit TMainForm(Services services);
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;
  virtual ~TMainForm() = default;

  // Creation handler: fills the program state and the initial control states.
  void FormCreate();
  // Once the window shows: offers the safety copy of a restore of this user that was cut off
  // after it removed settings (OfferCutOffRestores); nothing when none was.
  void FormShow();
  void FormDestroy() {}

  void CheckRAD();
  Text GetDelphiPath(TextView mDelphiVer);

  // Greening and ungreening: the procedure runs, then the version check, then its outcome
  // is shown.
  void ButtonGreenClick();
  void ButtonUnGreenClick();
  // How the last run (green, ungreen, backup, restore, the offer of a cut-off restore)
  // ended; refused before it got under way until a run has been made.
  Outcome LastOutcome;
  // The options the green procedure takes, as the controls show them now.
  GreenOptions GreenOptionsOfControls() const;
  // The log every green, ungreen, backup and restore run appends to; the default place
  // unless the command line names another.
  Text LogPath;
  bool LogPathIsDefault = true;

  // Handlers
  void ButtonExitClick();
  void ButtonHelpClick();
  void ButtonBackupClick();
  void ButtonRestoreClick();
  void CheckBoxAllBackupClick();
  void CheckBoxAllFileClick();
  void CheckBoxAllFileCBClick();
  void CheckBoxAllOptionClick();
  void CheckBoxGreenCBClick();
  void CheckBoxGreenAndroidClick();
  void ButtonJDKPathClick();
  void ButtonSDKPathClick();
  void ButtonNDKPathClick();
  void EditJDKPathChange();
  void EditSDKPathChange();
  void EditNDKPathChange();

  // The window binding sets this; closing the window ends the program.
  std::function<void()> OnClose;

  Control* FindControl(int id) const;
  const std::vector<Control*>& AllControls() const { return controls_; }
  TCheckBox& BackupBox(int id);
  // The boxes of the backup group in the order of the backup table: the environment box,
  // then the twenty version boxes.
  std::vector<TCheckBox*> BackupBoxes();

  // Program state
  Text FPath;
  // Kept with the rest of the state the window has always had; nothing reads the two
  // "Common Files" paths, since no template or tool needs such a folder.
  Text FCommonPath;
  Text FRegPath;
  Text FRegCommonPath;
  Text FWinDir;
  Text FBatHeader;
  Text FBDSVersion;
  bool FIs64 = false;

  // The built-in templates and the texts the procedures' InitReg prepares from them.
  TemplateStore FStore;
  PreparedRegTexts FRegTexts;

  // Initial folder of the save and open dialogs.
  Text SaveDialogInitialDir;
  Text OpenDialogInitialDir;

  // Controls: bottom row
  TButton ButtonGreen{ids::ButtonGreen};
  TButton ButtonUnGreen{ids::ButtonUnGreen};
  TButton ButtonBackup{ids::ButtonBackup};
  TButton ButtonRestore{ids::ButtonRestore};
  TButton ButtonHelp{ids::ButtonHelp};
  TButton ButtonExit{ids::ButtonExit};
  TLabel Label8{ids::Label8};
  TComboBox ComboBoxRestore{ids::ComboBoxRestore};
  TProgressBar ProgressBar{ids::ProgressBar};

  // Delphi file associations
  TGroupBox GroupBoxFile{ids::GroupBoxFile};
  TCheckListBox CheckListBoxFile{ids::CheckListBoxFile};
  TCheckBox CheckBoxAllFile{ids::CheckBoxAllFile};

  // Green options
  TGroupBox GroupBoxOption{ids::GroupBoxOption};
  TCheckBox CheckBoxGreenAndroid{ids::CheckBoxGreenAndroid};
  TCheckBox CheckBoxHelp{ids::CheckBoxHelp};
  TLabel Label2{ids::Label2};
  TCheckBox CheckBoxExportIDEFixPack{ids::CheckBoxExportIDEFixPack};
  TCheckBox CheckBoxExportCompiler{ids::CheckBoxExportCompiler};
  TCheckBox CheckBoxCreateLink{ids::CheckBoxCreateLink};
  TCheckBox CheckBoxBDE{ids::CheckBoxBDE};
  TCheckBox CheckBoxGreenCB{ids::CheckBoxGreenCB};
  TLabel Label3{ids::Label3};
  TEdit EditRegOwner{ids::EditRegOwner};
  TLabel Label4{ids::Label4};
  TEdit EditRegCompany{ids::EditRegCompany};
  TLabel Label1{ids::Label1};
  TComboBox ComboBoxType{ids::ComboBoxType};
  TLabel Label6{ids::Label6};
  TLabel Label5{ids::Label5};
  TLabel Label7{ids::Label7};
  TCheckBox CheckBoxAllOption{ids::CheckBoxAllOption};

  // Android options
  TGroupBox GroupBoxAndoid{ids::GroupBoxAndoid};
  TLabel Label9{ids::Label9};
  TEdit EditJDKPath{ids::EditJDKPath};
  TButton ButtonJDKPath{ids::ButtonJDKPath};
  TLabel Label10{ids::Label10};
  TEdit EditSDKPath{ids::EditSDKPath};
  TButton ButtonSDKPath{ids::ButtonSDKPath};
  TLabel Label11{ids::Label11};
  TEdit EditNDKPath{ids::EditNDKPath};
  TButton ButtonNDKPath{ids::ButtonNDKPath};
  TLabel LabelAndroidInfo{ids::LabelAndroidInfo};
  TCheckBox CheckBoxCheckAndroid{ids::CheckBoxCheckAndroid};

  // C++Builder file associations
  TGroupBox GroupBoxFileCB{ids::GroupBoxFileCB};
  TCheckListBox CheckListBoxFileCB{ids::CheckListBoxFileCB};
  TCheckBox CheckBoxAllFileCB{ids::CheckBoxAllFileCB};

  // Backup options
  TGroupBox GroupBoxBackup{ids::GroupBoxBackup};
  TCheckBox CheckBoxAllBackup{ids::CheckBoxAllBackup};
  TCheckBox CheckBoxBackupSystemVar{ids::CheckBoxBackupSystemVar};

 private:
  // One box per row of kVersions; declared before the names below, which refer to them.
  std::vector<std::unique_ptr<TCheckBox>> version_boxes_ = MakeVersionBoxes();
  static std::vector<std::unique_ptr<TCheckBox>> MakeVersionBoxes();
  // The box of the version row with that box name.
  TCheckBox& VersionBox(TextView box);

 public:
  TCheckBox& CheckBoxBackup11 = VersionBox(u"CheckBoxBackup11");
  TCheckBox& CheckBoxBackupSydney = VersionBox(u"CheckBoxBackupSydney");
  TCheckBox& CheckBoxBackupRio = VersionBox(u"CheckBoxBackupRio");
  TCheckBox& CheckBoxBackupTokyo = VersionBox(u"CheckBoxBackupTokyo");
  TCheckBox& CheckBoxBackupBerlin = VersionBox(u"CheckBoxBackupBerlin");
  TCheckBox& CheckBoxBackup10 = VersionBox(u"CheckBoxBackup10");
  TCheckBox& CheckBoxBackupXE8 = VersionBox(u"CheckBoxBackupXE8");
  TCheckBox& CheckBoxBackupXE7 = VersionBox(u"CheckBoxBackupXE7");
  TCheckBox& CheckBoxBackupXE6 = VersionBox(u"CheckBoxBackupXE6");
  TCheckBox& CheckBoxBackupXE5 = VersionBox(u"CheckBoxBackupXE5");
  TCheckBox& CheckBoxBackupXE4 = VersionBox(u"CheckBoxBackupXE4");
  TCheckBox& CheckBoxBackupXE3 = VersionBox(u"CheckBoxBackupXE3");
  TCheckBox& CheckBoxBackupXE2 = VersionBox(u"CheckBoxBackupXE2");
  TCheckBox& CheckBoxBackupXE = VersionBox(u"CheckBoxBackupXE");
  TCheckBox& CheckBoxBackup2010 = VersionBox(u"CheckBoxBackup2010");
  TCheckBox& CheckBoxBackup2009 = VersionBox(u"CheckBoxBackup2009");
  TCheckBox& CheckBoxBackup2007 = VersionBox(u"CheckBoxBackup2007");
  TCheckBox& CheckBoxBackup7 = VersionBox(u"CheckBoxBackup7");
  TCheckBox& CheckBoxBackup6 = VersionBox(u"CheckBoxBackup6");
  TCheckBox& CheckBoxBackup5 = VersionBox(u"CheckBoxBackup5");

 protected:
  Services sv_;

 private:
  void InitControls();
  void PickAndroidFolder(TEdit& edit, TextView title);
  void CheckAndroidFolder(const TEdit& edit, TextView message);
  // Unticks and then disables a box whose files are missing.
  void GateOnFile(TCheckBox& box, TextView relative_path);
  // what: the run's name in the log ("绿化").
  void RunProcedure(TextView what,
                    const std::function<Outcome(const ProcedureContext&)>& procedure);
  // The one end of every run of the window: keeps the outcome, shows its message and
  // writes the log's footer with its ending.
  void EndRun(LoggedRun& run, Outcome outcome);

  std::vector<Control*> controls_;
  std::map<int, Control*> by_id_;
};

}  // namespace fl
