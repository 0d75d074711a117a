#include "app/main_form.h"

#include "app/layout.h"
#include "app/logged_run.h"
#include "backup/backup.h"
#include "backup/restore.h"
#include "backup/restore_journal.h"
#include "green/associations.h"
#include "green/components.h"
#include "green/procedures.h"
#include "system/copier.h"
#include "system/folders.h"
#include "system/reg_text.h"
#include "system/versions.h"

namespace fl {

// Built on the first call and kept for the life of the program, so references and pointers to its
// rows stay valid.
const std::vector<VersionRow>& VersionTable() {
  static const std::vector<VersionRow> table = [] {
    std::vector<VersionRow> rows;
    for (const VersionInfo& v : kVersions)
      rows.push_back({v.label, u"SOFTWARE\\" + Text(v.branch), v.box_id});
    return rows;
  }();
  return table;
}

// The folder of the executable, without a trailing backslash.
Text ProgramFolder(TextView exe_path) { return FolderOf(exe_path); }

// Runs as a member initializer, before the CheckBoxBackup references are bound. Each box is
// allocated on its own, so its address does not change when the vector grows, and those references
// stay good.
std::vector<std::unique_ptr<TCheckBox>> TMainForm::MakeVersionBoxes() {
  std::vector<std::unique_ptr<TCheckBox>> boxes;
  for (const VersionRow& row : VersionTable())
    boxes.push_back(std::make_unique<TCheckBox>(row.box_id));
  return boxes;
}

// Goes from the box name to its row in kVersions and from there to the box with the same id. It is
// called while members are being initialized, so a name missing from the table throws and the form
// is not constructed at all.
TCheckBox& TMainForm::VersionBox(TextView box) {
  const VersionInfo* v = FindVersionBox(box);
  if (v != nullptr)
    for (const auto& b : version_boxes_)
      if (b->Id() == v->box_id) return *b;
  throw std::logic_error("no version box " + ToUtf8(box));
}

namespace {

// Start-up shows no message: a value of another type, or one that cannot be read, reads as
// empty.
Text ReadTextOrEmpty(RegistryKey& key, TextView name) {
  // The type is asked for first, so ReadString is called only for the two string types.
  uint32_t type = 0, size = 0;
  if (!key.QueryValue(name, type, size) || (type != kRegSz && type != kRegExpandSz)) return Text();
  // The read can still fail after the query succeeded; start-up then goes on with an empty text.
  try {
    return key.ReadString(name);
  } catch (const SystemError&) {
    return Text();
  }
}

}  // namespace

// The version boxes are created at run time from the table, so they are appended to the fixed list
// instead of being named in it.
TMainForm::TMainForm(Services services) : sv_(services) {
  // clang-format off
  controls_ = {
      &ButtonGreen, &ButtonUnGreen, &ButtonBackup, &ButtonRestore, &ButtonHelp, &ButtonExit,
      &Label8, &ComboBoxRestore, &ProgressBar,
      &GroupBoxFile, &CheckListBoxFile, &CheckBoxAllFile,
      &GroupBoxOption, &CheckBoxGreenAndroid, &CheckBoxHelp, &Label2,
      &CheckBoxExportIDEFixPack, &CheckBoxExportCompiler, &CheckBoxCreateLink, &CheckBoxBDE,
      &CheckBoxGreenCB, &Label3, &EditRegOwner, &Label4, &EditRegCompany, &Label1,
      &ComboBoxType, &Label6, &Label5, &Label7, &CheckBoxAllOption,
      &GroupBoxAndoid, &Label9, &EditJDKPath, &ButtonJDKPath, &Label10, &EditSDKPath,
      &ButtonSDKPath, &Label11, &EditNDKPath, &ButtonNDKPath, &LabelAndroidInfo,
      &CheckBoxCheckAndroid,
      &GroupBoxFileCB, &CheckListBoxFileCB, &CheckBoxAllFileCB,
      &GroupBoxBackup, &CheckBoxAllBackup, &CheckBoxBackupSystemVar,
  };
  // clang-format on
  for (const auto& box : version_boxes_)
    controls_.push_back(box.get());
  // The id map has to be complete before InitControls, which finds the controls through it and
  // skips the rows it cannot find.
  for (Control* c : controls_)
    by_id_[c->Id()] = c;
  InitControls();
}

// Null for an id that no control was registered under; callers that may meet such an id have to
// test for it.
Control* TMainForm::FindControl(int id) const {
  auto it = by_id_.find(id);
  return it == by_id_.end() ? nullptr : it->second;
}

// The id must belong to a registered check box: neither the lookup nor the type is checked here.
// The ids of VersionTable meet this, since a box was made for each of its rows.
TCheckBox& TMainForm::BackupBox(int id) { return static_cast<TCheckBox&>(*FindControl(id)); }

// The state the window has as designed, before any handler is attached.
void TMainForm::InitControls() {
  // A layout row may have an id without a control here; it is passed over.
  for (const LayoutRow& row : MainLayout()) {
    Control* c = FindControl(row.id);
    if (c == nullptr) continue;
    c->SetCaption(row.caption);
    c->SetVisible(!row.hidden);
  }
  CheckListBoxFile.SetItems({std::begin(kDelphiAssociations), std::end(kDelphiAssociations)});
  CheckListBoxFileCB.SetItems({std::begin(kCBuilderAssociations), std::end(kCBuilderAssociations)});
  ComboBoxType.SetItems({u"增强方式(支持.Net汉化)", u"原版方式(不支持.Net汉化)"});
  // The positions carry meaning: GreenOptionsOfControls reads index 1 as the original mode and
  // everything else as the enhanced one, so the order of the items must not change alone.
  ComboBoxType.SetItemIndex(0);
  ComboBoxRestore.SetItems({u"覆盖恢复", u"全新恢复"});
  // Index 0 is the overwriting restore and index 1 the fresh one, for ButtonRestoreClick and for
  // the command line, which sets the index itself.
  ComboBoxRestore.SetItemIndex(0);
  ProgressBar.SetMax(100);
  CheckBoxGreenCB.SetChecked(true);
  CheckBoxBackupSystemVar.SetChecked(true);

  // The handlers are attached last, so none of the settings above can run one while the form is
  // half set up.
  ButtonGreen.OnClick = [this] { ButtonGreenClick(); };
  ButtonUnGreen.OnClick = [this] { ButtonUnGreenClick(); };
  ButtonExit.OnClick = [this] { ButtonExitClick(); };
  ButtonHelp.OnClick = [this] { ButtonHelpClick(); };
  ButtonBackup.OnClick = [this] { ButtonBackupClick(); };
  ButtonRestore.OnClick = [this] { ButtonRestoreClick(); };
  CheckBoxAllBackup.OnClick = [this] { CheckBoxAllBackupClick(); };
  CheckBoxAllFile.OnClick = [this] { CheckBoxAllFileClick(); };
  CheckBoxAllFileCB.OnClick = [this] { CheckBoxAllFileCBClick(); };
  CheckBoxAllOption.OnClick = [this] { CheckBoxAllOptionClick(); };
  CheckBoxGreenCB.OnClick = [this] { CheckBoxGreenCBClick(); };
  CheckBoxGreenAndroid.OnClick = [this] { CheckBoxGreenAndroidClick(); };
  ButtonJDKPath.OnClick = [this] { ButtonJDKPathClick(); };
  ButtonSDKPath.OnClick = [this] { ButtonSDKPathClick(); };
  ButtonNDKPath.OnClick = [this] { ButtonNDKPathClick(); };
  EditJDKPath.OnChange = [this] { EditJDKPathChange(); };
  EditSDKPath.OnChange = [this] { EditSDKPathChange(); };
  EditNDKPath.OnChange = [this] { EditNDKPathChange(); };
}

void TMainForm::FormCreate() {
  LabelAndroidInfo.SetCaption(u"");

  FPath = ProgramFolder(sv_.env.ExecutablePath());

  FCommonPath = FPath + u"\\Common Files";
  FRegCommonPath = EscapeRegString(FCommonPath);
  FRegPath = EscapeRegString(FPath);
  // From the system: WINDIR is the user's to set, and the elevated program would run its tools.
  FWinDir = sv_.env.WindowsFolder();
  FIs64 = sv_.files.DirectoryExists(FWinDir + u"\\SysWOW64");
  FBDSVersion = GetFileVersionText(sv_.shell, FPath + u"\\bin\\bds.exe");

  // The first start keeps the as-shipped dbExpress files, which greening later rewrites;
  // both folders held from the program folder down, so that a link there is not followed.
  if (!sv_.files.FileExists(FPath + u"\\Extra\\ConfigOrg\\dbxconnections.ini")) {
    try {
      const auto from = HoldFolderOf(sv_.files, FPath, FPath + u"\\Extra\\dbExpress\\x");
      const auto to = HoldFolderOf(sv_.files, FPath, FPath + u"\\Extra\\ConfigOrg\\x");
      sv_.files.CopyFileTo(FPath + u"\\Extra\\dbExpress\\dbxconnections.ini",
                           FPath + u"\\Extra\\ConfigOrg\\dbxconnections.ini", false);
      sv_.files.CopyFileTo(FPath + u"\\Extra\\dbExpress\\dbxdrivers.ini",
                           FPath + u"\\Extra\\ConfigOrg\\dbxdrivers.ini", false);
    } catch (const Error&) {
      // A link or a missing folder: nothing is kept, and greening names what it lacks.
    }
  }

  FBatHeader = kBatHeader;
  LogPath = DefaultLogPath(sv_.env);
  LogPathIsDefault = true;

  // Start-up only asks: a key it may not read leaves the boxes as they are.
  if (auto key = sv_.registry.OpenIfAllowed(RegRoot::LocalMachine,
                                            u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                            RegAccess::ReadOnly)) {
    EditRegOwner.SetText(ReadTextOrEmpty(*key, u"RegisteredOwner"));
    EditRegCompany.SetText(ReadTextOrEmpty(*key, u"RegisteredOrganization"));
  }

  const bool dexplore =
      sv_.registry.OpenIfAllowed(RegRoot::ClassesRoot, u"AppID\\dexplore.exe",
                                 RegAccess::ReadOnly) != nullptr ||
      sv_.registry.OpenIfAllowed(
          RegRoot::LocalMachine,
          u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\dexplore.exe",
          RegAccess::ReadOnly) != nullptr;
  CheckBoxHelp.SetEnabled(dexplore);
  CheckBoxHelp.SetChecked(dexplore);

  const Text build = FBDSVersion.size() > 3 ? FBDSVersion.substr(3) : Text();
  EditSDKPath.SetText(FPath + u"\\Extra\\CatalogRepository\\AndroidSDK-2525-22." + build + u"\\");
  EditNDKPath.SetText(FPath + u"\\Extra\\CatalogRepository\\AndroidNDK-21-22." + build +
                      u"\\android-ndk-r21\\");
  const Text jdk = FPath + u"\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot\\";
  if (sv_.files.DirectoryExists(jdk)) EditJDKPath.SetText(jdk);

  CheckRAD();

  CheckBoxAllFile.SetChecked(true);
  CheckBoxAllOption.SetChecked(true);
  CheckBoxAllFileCB.SetChecked(true);
  CheckBoxGreenAndroid.SetChecked(true);

  SaveDialogInitialDir = FPath;
  OpenDialogInitialDir = FPath;

  GateOnFile(CheckBoxHelp, u"\\Help\\Doc\\H2Reg.exe");
  GateOnFile(CheckBoxBDE, u"\\Extra\\Common Files\\Borland Shared\\BDE\\bdeadmin.exe");
  GateOnFile(CheckBoxExportIDEFixPack, u"\\Extra\\Experts\\IDEFixPack\\IDEFixPack.dll");
  GateOnFile(CheckBoxExportIDEFixPack, u"\\Extra\\Experts\\IDEFixPack\\IDEFixPackStartup.bpl");
  GateOnFile(CheckBoxExportCompiler, u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll");
  GateOnFile(CheckBoxGreenCB, u"\\bin\\bcc32.exe");
  GateOnFile(CheckBoxGreenCB, u"\\bin\\cpp32.exe");
}

// relative_path has to begin with a backslash, because FPath ends without one. When the file
// exists the box is left exactly as it was.
void TMainForm::GateOnFile(TCheckBox& box, TextView relative_path) {
  if (sv_.files.FileExists(FPath + Text(relative_path))) return;
  box.SetChecked(false);
  box.SetEnabled(false);
}

void TMainForm::CheckRAD() {
  for (const VersionRow& row : VersionTable()) {
    TCheckBox& box = BackupBox(row.box_id);
    // A version whose key this user may not open for writing is one it cannot back up.
    auto key = sv_.registry.OpenIfAllowed(RegRoot::LocalMachine, row.product_key, RegAccess::Full);
    if (key) {
      box.SetEnabled(true);
    } else {
      box.SetChecked(false);
      box.SetEnabled(false);
    }
  }
}

// The label must match the table exactly. An unknown label and a version without its key both give
// an empty text, but an error while reading RootDir goes up to the caller, unlike in
// ReadTextOrEmpty.
Text TMainForm::GetDelphiPath(TextView mDelphiVer) {
  for (const VersionRow& row : VersionTable()) {
    if (mDelphiVer != row.label) continue;
    auto key = sv_.registry.Open(RegRoot::LocalMachine, row.product_key, RegAccess::ReadOnly);
    if (!key) return Text();
    return key->ReadString(u"RootDir");
  }
  return Text();
}

void TMainForm::ButtonExitClick() {
  // Without a window binding OnClose is unset, and calling an empty std::function would throw.
  if (OnClose) OnClose();
}

void TMainForm::ButtonHelpClick() { sv_.ui.ShowHelp(); }

// Positions are part of the contract, as backup code asks for boxes by index: 0 is the environment
// box and i is row i - 1 of VersionTable, so index 3 is the third version.
std::vector<TCheckBox*> TMainForm::BackupBoxes() {
  std::vector<TCheckBox*> boxes{&CheckBoxBackupSystemVar};
  for (const VersionRow& row : VersionTable())
    boxes.push_back(&BackupBox(row.box_id));
  return boxes;
}

void TMainForm::ButtonBackupClick() {
  const auto boxes = BackupBoxes();
  LoggedRun run(sv_, LogPath, LogPathIsDefault, u"备份");
  RunLog log(run.Sv(), u"备份", &run.Log());
  EndRun(run, BackupSettings(
                  ProgramContext{log.Sv(), FPath, FBatHeader},
                  [&](size_t i) { return boxes[i]->Checked(); },
                  [this](TextView label) { return GetDelphiPath(label); }, SaveDialogInitialDir));
}

// Every enabled box, the 10.2, 10.1 and XE6 ones included.
void TMainForm::CheckBoxAllBackupClick() {
  const auto boxes = BackupBoxes();
  SelectAllBackup(
      CheckBoxAllBackup.Checked(), [&](size_t i) { return boxes[i]->Enabled(); },
      [&](size_t i, bool on) { boxes[i]->SetChecked(on); });
}

void TMainForm::ButtonRestoreClick() {
  LoggedRun run(sv_, LogPath, LogPathIsDefault, u"恢复");
  RunLog log(run.Sv(), u"恢复", &run.Log());
  EndRun(run, RestoreSettings(
                  ProgramContext{log.Sv(), FPath, FBatHeader},
                  ComboBoxRestore.ItemIndex() == 0 ? RestoreMode::Overwrite : RestoreMode::Fresh,
                  OpenDialogInitialDir));
}

void TMainForm::FormShow() {
  // Logged as a restore only when there is one to offer: an ordinary start writes nothing.
  if (PendingRestores(sv_.files, sv_.env, sv_.env.UserSid()).empty()) return;
  LoggedRun run(sv_, LogPath, LogPathIsDefault, u"恢复");
  EndRun(run, OfferCutOffRestores(ProgramContext{run.Sv(), FPath, FBatHeader}));
}

void TMainForm::CheckBoxAllFileClick() {
  for (size_t i = 0; i < CheckListBoxFile.Count(); ++i)
    CheckListBoxFile.SetItemChecked(i, CheckBoxAllFile.Checked());
}

void TMainForm::CheckBoxAllFileCBClick() {
  for (size_t i = 0; i < CheckListBoxFileCB.Count(); ++i)
    CheckListBoxFileCB.SetItemChecked(i, CheckBoxAllFileCB.Checked());
}

void TMainForm::CheckBoxAllOptionClick() {
  const bool all = CheckBoxAllOption.Checked();
  // A disabled box ends up unticked even when everything is selected, so this cannot bring back an
  // option whose files are missing. The C++Builder and Android check boxes are not part of the
  // group.
  for (TCheckBox* box : {&CheckBoxHelp, &CheckBoxBDE, &CheckBoxExportIDEFixPack,
                         &CheckBoxExportCompiler, &CheckBoxCreateLink, &CheckBoxGreenAndroid})
    box->SetChecked(all && box->Enabled());
}

// The enabled state of the list is also what the command line reads to decide whether C++Builder
// associations can be chosen.
void TMainForm::CheckBoxGreenCBClick() {
  const bool on = CheckBoxGreenCB.Checked();
  CheckBoxAllFileCB.SetChecked(on);
  CheckBoxAllFileCB.SetEnabled(on);
  CheckListBoxFileCB.SetEnabled(on);
}

// The command line relies on this too: it refuses an Android path while the matching edit is
// disabled.
void TMainForm::CheckBoxGreenAndroidClick() {
  const bool on = CheckBoxGreenAndroid.Checked();
  for (Control* c : std::initializer_list<Control*>{&EditJDKPath, &ButtonJDKPath, &EditSDKPath,
                                                    &ButtonSDKPath, &EditNDKPath, &ButtonNDKPath})
    c->SetEnabled(on);
}

void TMainForm::PickAndroidFolder(TEdit& edit, TextView title) {
  Text path;
  // When no folder is chosen the edit keeps its text.
  if (BrowseForFolder(sv_.shell, title, u"", path)) edit.SetText(path);
}

// The titles say which folder to pick and what lies in it, as the tool test looks for it.
void TMainForm::ButtonJDKPathClick() {
  PickAndroidFolder(EditJDKPath, u"选择JDK文件夹（其中含有KeyTool.exe和JarSigner.exe）");
}
void TMainForm::ButtonSDKPathClick() {
  PickAndroidFolder(EditSDKPath,
                    u"选择Android SDK文件夹（其中含有Adb.exe、Aapt.exe和ZipAlign.exe）");
}
void TMainForm::ButtonNDKPathClick() {
  PickAndroidFolder(EditNDKPath, u"选择Android NDK文件夹（其中含有arm-linux-androideabi-ld.exe）");
}

// The diagnostics go to a label that is never shown; the green procedure reports the
// Android folders itself.
void TMainForm::CheckAndroidFolder(const TEdit& edit, TextView message) {
  // An empty path counts as not given and sets no message.
  const Text& text = edit.GetText();
  if (!text.empty() && !sv_.files.DirectoryExists(text)) LabelAndroidInfo.SetCaption(message);
}

void TMainForm::EditJDKPathChange() { CheckAndroidFolder(EditJDKPath, u"JDK目录不存在！"); }
void TMainForm::EditSDKPathChange() { CheckAndroidFolder(EditSDKPath, u"SDK目录不存在！"); }
void TMainForm::EditNDKPathChange() { CheckAndroidFolder(EditNDKPath, u"NDK目录不存在！"); }

namespace {

// The main window's bar, moved by the procedures as they run.
class BarProgress final : public ProgressView {
 public:
  explicit BarProgress(TProgressBar& bar) : bar_(bar) {}
  int Position() override { return bar_.Position(); }
  void SetPosition(int position) override { bar_.SetPosition(position); }
  void SetMax(int max) override { bar_.SetMax(max); }

 private:
  TProgressBar& bar_;
};

// Copies the names and ticks, so the procedure works on the state at the time of the click.
std::vector<ListItem> ItemsOf(const TCheckListBox& list) {
  std::vector<ListItem> items;
  for (size_t i = 0; i < list.Count(); ++i)
    items.push_back({list.Item(i), list.ItemChecked(i)});
  return items;
}

}  // namespace

// The version check runs however the procedure ends, since it may have added or removed
// the version's key; the outcome is shown after it.
void TMainForm::RunProcedure(TextView what,
                             const std::function<Outcome(const ProcedureContext&)>& procedure) {
  LastOutcome = Outcome();
  LoggedRun run(sv_, LogPath, LogPathIsDefault, what);
  BarProgress progress(ProgressBar);
  ClosingSteps check([this] { CheckRAD(); }, [&run](TextView text) { run.Log().Line(text); });
  ProcedureContext ctx{run.Sv(), progress, FStore,     FRegTexts,   FPath,
                       FRegPath, FWinDir,  FBatHeader, FBDSVersion, FIs64};
  ctx.log_file = &run.Log();
  Outcome outcome = procedure(ctx);
  check.Run();
  if (!outcome.android_info.empty()) LabelAndroidInfo.SetCaption(outcome.android_info);
  EndRun(run, std::move(outcome));
}

void TMainForm::EndRun(LoggedRun& run, Outcome outcome) {
  LastOutcome = std::move(outcome);
  ShowOutcome(run.Sv().ui, LastOutcome);
  run.End(EndingOf(LastOutcome));
}

GreenOptions TMainForm::GreenOptionsOfControls() const {
  GreenOptions o;
  o.files = ItemsOf(CheckListBoxFile);
  o.files_cb = ItemsOf(CheckListBoxFileCB);
  o.green_cb = CheckBoxGreenCB.Checked();
  o.help = CheckBoxHelp.Checked();
  o.export_idefixpack = CheckBoxExportIDEFixPack.Checked();
  o.export_compiler = CheckBoxExportCompiler.Checked();
  o.create_link = CheckBoxCreateLink.Checked();
  o.green_android = CheckBoxGreenAndroid.Checked();
  o.check_android = CheckBoxCheckAndroid.Checked();
  o.mode = ComboBoxType.ItemIndex() == 1 ? GreenMode::Original : GreenMode::Enhanced;
  o.reg_owner = EditRegOwner.GetText();
  o.reg_company = EditRegCompany.GetText();
  o.jdk_path = EditJDKPath.GetText();
  o.sdk_path = EditSDKPath.GetText();
  o.ndk_path = EditNDKPath.GetText();
  return o;
}

void TMainForm::ButtonGreenClick() {
  const GreenOptions o = GreenOptionsOfControls();
  // Capturing o by reference is fine because RunProcedure calls the function before it returns and
  // does not keep it.
  RunProcedure(u"绿化", [&o](const ProcedureContext& ctx) { return Green(ctx, o); });
}

void TMainForm::ButtonUnGreenClick() {
  const bool help = CheckBoxHelp.Checked();
  RunProcedure(u"卸载", [help](const ProcedureContext& ctx) { return UnGreen(ctx, help); });
}

}  // namespace fl
