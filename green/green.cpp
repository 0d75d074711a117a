#include <algorithm>
#include <optional>
#include <utility>

#include "green/android_layout.h"
#include "green/bds_version.h"
#include "green/components.h"
#include "green/config_files.h"
#include "green/effects.h"
#include "green/folder_record.h"
#include "green/folder_trust.h"
#include "green/procedures.h"
#include "green/scripts.h"
#include "green/shortcuts.h"
#include "green/work_list.h"
#include "system/file_search.h"
#include "system/folders.h"
#include "system/reg_script.h"
#include "system/reg_text.h"
#include "system/running_programs.h"
#include "templates/main_image.h"
#include "templates/package_fit.h"

namespace fl {

namespace {

constexpr TextView kNotRadFolder =
    u"当前路径不是RAD Studio路径，需要将本程序放在RAD Studio的根目录";
constexpr TextView kProgramDataInterBase = u"C:\\ProgramData\\Embarcadero\\InterBase";

// The Android folders as the platform SDK entries name them after InitReg, below program_folder.
constexpr TextView kDefaultJdk = u"\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot";
// The version's public documents folder, as its configuration files name it.
Text PublicStudio(const VersionInfo& v) {
  return u"C:\\Users\\Public\\Documents\\" + StudioFolder(v);
}

// The Android packages of the catalogue carry the release's build in their names.
Text DefaultSdk(const VersionInfo& v) {
  return u"\\Extra\\CatalogRepository\\AndroidSDK-2525-" + Text(v.build);
}
Text DefaultNdk(const VersionInfo& v) {
  return u"\\Extra\\CatalogRepository\\AndroidNDK-21-" + Text(v.build) + u"\\android-ndk-r21";
}

bool Preconditions(const ProcedureContext& ctx) {
  FileSystem& files = ctx.sv.files;
  UserInterface& ui = ctx.sv.ui;
  const Text bin = ctx.program_folder + u"\\bin", bds = bin + u"\\bds.exe";
  if (!files.DirectoryExists(bin) || !files.FileExists(bds)) {
    // A file where the folder should be, or the other way round, is named.
    Text message(kNotRadFolder);
    if (files.FileExists(bin)) message += u"\n“" + bin + u"”是文件，不是文件夹。";
    if (files.DirectoryExists(bds)) message += u"\n“" + bds + u"”是文件夹，不是文件。";
    ui.ShowMessage(message, MessageIcon::Error);
    return false;
  }
  // Compared as numbers: a later 11.x build is accepted, RAD Studio 12 and newer are not.
  if (CheckBdsVersion(ctx.bds_version, ctx.store.Version()) != BdsVersionFit::Supported) {
    ui.ShowMessage(UnsupportedVersionMessage(ctx.bds_version, ctx.store.Version()),
                   MessageIcon::Information);
    return false;
  }
  if (!files.FileExists(ctx.win_dir + Text(kRegAsm4))) {
    ui.ShowMessage(u"没有安装Microsoft .NET Framework 4.5，无法进行绿化。",
                   MessageIcon::Information);
    return false;
  }
  return true;
}

bool AndroidFoldersExist(FileSystem& files, const GreenOptions& o) {
  return files.DirectoryExists(o.jdk_path) && files.DirectoryExists(o.sdk_path) &&
         files.DirectoryExists(o.ndk_path);
}

struct AndroidFlags {
  bool jdk = false, sdk = false, ndk = false;
  Text info;  // what the last folder found wanting lacks
  bool All() const { return jdk && sdk && ndk; }
};

// Stops at the first name that is missing below dir.
bool FindAll(FileSystem& files, TextView dir, std::initializer_list<TextView> names) {
  for (TextView name : names)
    if (FindFirstFileUnder(files, dir, name).empty()) return false;
  return true;
}

AndroidFlags TestAndroidTools(const ProcedureContext& ctx, const GreenOptions& o) {
  UserInterface& ui = ctx.sv.ui;
  FileSystem& files = ctx.sv.files;
  AndroidFlags flags;
  ui.EnableMainWindow(false);
  ui.SetHourglass(true);
  ClosingSteps closing([&ui] {
    ui.HideBusy();
    ui.SetHourglass(false);
    ui.EnableMainWindow(true);
  });
  ui.ShowBusy(u"正在检测Android环境......");
  flags.jdk = FindAll(files, o.jdk_path, {u"KeyTool.exe", u"JarSigner.exe"});
  if (!flags.jdk) flags.info = u"JDK路径无效！";
  ui.Repaint();
  ui.ProcessMessages();
  flags.sdk =
      FindAll(files, o.sdk_path, {u"ZipAlign.exe", u"Android.bat", u"Adb.exe", u"Aapt.exe"});
  if (!flags.sdk) flags.info = u"SDK路径无效！";
  ui.Repaint();
  ui.ProcessMessages();
  flags.ndk = FindAll(files, o.ndk_path,
                      {u"arm-linux-androideabi-ld.exe", u"arm-linux-androideabi-strip.exe"});
  if (!flags.ndk) flags.info = u"NDK路径无效！";
  closing.Run();
  return flags;
}

bool IsEmptyString(const RegScriptEntry& e) { return e.string.empty(); }

void EditBDSText(const ProcedureContext& ctx, const GreenOptions& o) {
  Text& bds = ctx.texts.bds_add;
  bds = SetStringValues(bds, u"RegOwner", SingleLine(o.reg_owner));
  bds = SetStringValues(bds, u"RegCompany", SingleLine(o.reg_company), IsEmptyString);
  const Text update = UpdateLevelText(ctx.bds_version, ctx.store.Version());
  if (!update.empty()) bds = SetStringValues(bds, u"Main Product Update", update, IsEmptyString);
}

// The association templates of the ticked items that the store holds, each rewritten for
// the program folder; a ticked item without a template is passed over.
std::vector<Text> AssociationTexts(const ProcedureContext& ctx,
                                   const std::vector<ListItem>& items) {
  std::vector<Text> texts;
  for (const ListItem& item : items) {
    Text text;
    if (item.checked && ctx.store.FindTemplate(TextAround(item.text, u"(", false), text))
      texts.push_back(
          ReplaceAllNoCase(text, DefaultInstallRegPath(ctx.store.Version()), ctx.reg_path));
  }
  return texts;
}

struct Rewrite {
  TextView pattern;
  Text replacement;
};

void RewriteFile(const ProcedureContext& ctx, WorkList& list, const Text& from, const Text& to,
                 const std::vector<Rewrite>& rewrites) {
  {
    const auto source = HoldFolderOf(ctx.sv.files, ctx.program_folder, from);
    list.LoadFromFile(from);
  }
  for (const Rewrite& r : rewrites)
    list.Replace(r.pattern, r.replacement);
  const auto target = HoldFolderOf(ctx.sv.files, ctx.program_folder, to);
  list.SaveToFile(to);
}

// Folders the user chose away from the defaults under Extra replace those defaults in the
// platform SDK entries, so that the IDE uses them; each entry then names what the chosen
// folder really holds (its build-tools version, platform level, NDK toolchain), and what
// it lacks is counted instead of written as a path to nothing.
void UseChosenAndroidFolders(const ProcedureContext& ctx, const GreenOptions& o) {
  const VersionInfo& v = ctx.store.Version();
  const std::pair<Text, const Text*> folders[] = {
      {Text(kDefaultJdk), &o.jdk_path}, {DefaultSdk(v), &o.sdk_path}, {DefaultNdk(v), &o.ndk_path}};
  Text& text = ctx.texts.platform_sdks_add;
  std::vector<Text> chosen_roots;
  for (const auto& [tail, chosen_text] : folders) {
    const Text standard = ctx.program_folder + Text(tail);
    const Text chosen = NormalizeDirPath(*chosen_text, false);
    if (EqualsNoCase(chosen, standard)) continue;
    text = ReplaceAllNoCase(text, EscapeRegString(standard), EscapeRegString(chosen));
    chosen_roots.push_back(chosen);
  }
  if (chosen_roots.empty()) return;
  std::vector<Text> missing;
  text = FitEntriesToLayout(ctx.sv.files, text, chosen_roots, missing);
  for (const Text& m : missing)
    ctx.Failed(u"Android：所选文件夹中找不到 " + m);
}

int32_t Run(const ProcedureContext& ctx, TextView command) {
  return ExitCodeOf(RunHidden(ctx.Program(), command));
}

// The checks of the import that everything else rests on: the version key with the
// program folder as its RootDir. An import the editor refused or could not start leaves
// it missing, or pointing at another installation.
void VerifyMainImport(const ProcedureContext& ctx, const RunResult& result) {
  if (!result.started) throw StepError(u"注册表编辑器（regedit）无法启动。");
  const Text product_key = ProductKey(ctx.store.Version());
  auto key = ctx.sv.registry.Open(RegRoot::LocalMachine, product_key, RegAccess::ReadOnly);
  const Text root = key ? NormalizeDirPath(key->ReadString(u"RootDir"), false) : Text();
  if (root.empty())
    throw StepError(u"导入后注册表中没有HKEY_LOCAL_MACHINE\\" + product_key +
                    u"的RootDir，注册表编辑器没有导入任何内容。");
  if (!EqualsNoCase(root, ctx.program_folder))
    throw StepError(u"导入后注册表中的RootDir是“" + root + u"”，不是本程序所在的目录。");
}

}  // namespace

Text JoinRegTexts(const std::vector<const Text*>& texts) {
  Text out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i == 0) {
      out = *texts[0];
      continue;
    }
    out += u"\n\r";
    out += ReplaceAllNoCase(*texts[i], kRegHeader, u"");
  }
  return out;
}

namespace {

// One green run: the options, the Android test's result and the work list the file
// rewrites go through, with one function per step.
class GreenRun {
 public:
  GreenRun(const ProcedureContext& ctx, const GreenOptions& o, AndroidFlags flags)
      : ctx_(ctx), o_(o), flags_(std::move(flags)), list_(ctx.sv), t_(ctx.texts) {}

  std::vector<ProcedureStep> Steps() {
    const std::vector<Text> delphi = AssociationTexts(ctx_, o_.files);
    const std::vector<Text> cbuilder =
        o_.green_cb ? AssociationTexts(ctx_, o_.files_cb) : std::vector<Text>();
    // Each file by its kind, before anything runs; the assembly cache only in the original
    // mode. One advance per registration command: they are most of the run's time.
    plan_ = ComponentPlan::ByKind(ctx_, RegisterMode::Register, o_.mode == GreenMode::Original);
    const size_t registrations = plan_.CommandCount();
    return {
        // Before anything changes, so that an ungreening can give the machine back.
        {u"记录绿化前状态", 0, [this] { RecordPriorState(); }},
        {u"导入注册表", 1, [this] { ImportMainRegistry(); }},
        {u"安装InterBase服务", 0, [this] { InstallInterBase(); }},
        {u"Delphi文件关联", int(delphi.size()) + 1, [this, delphi] { ImportAssociations(delphi); }},
        {u"C++Builder文件关联", int(cbuilder.size()) + 1,
         [this, cbuilder] { ImportAssociations(cbuilder); }},
        {u"编译器配置文件", int(CompilerConfigNames().size()),
         [this] { RewriteCompilerConfigs(); }},
        {u"rsvars.bat", 1, [this] { RewriteRsvars(); }},
        {u"dbxconnections.ini", 1, [this] { RewriteDbxConnections(); }},
        {u"FDConnectionDefs.ini", 1, [this] { RewriteFireDACConnections(); }},
        // Two advances: the BDE option shares this step and adds no work of its own.
        {u"注册帮助", 2, [this] { RegisterHelp(); }},
        {u"IDEFixPack", 1, [this] { ImportIDEFixPack(); }},
        {u"Compiler Speed Pack", 1, [this] { ImportCompilerSpeedPack(); }},
        {u"复制系统文件", 1, [this] { Copy(CopyKind::Libraries); }},
        {u"复制字体", 1, [this] { Copy(CopyKind::Fonts); }},
        {u"注册组件", int(registrations), [this] { RegisterComponents(); }},
        {u"复制IDE样式", 1, [this] { Copy(CopyKind::Styles); }},
        {u"Android设置", 1, [this] { RecordAndroidSettings(); }},
        {u"桌面快捷方式", 1, [this] { CreateShortcuts(); }},
    };
  }

  // Releases the lines of the last rewritten file.
  void Clear() { list_.Clear(); }

 private:
  // One walk of the copies: what the record keeps is what is copied.
  void RecordPriorState() {
    copies_ = GreenCopies::Walk(ctx_);
    fl::RecordPriorState(ctx_, GreenTargets(ctx_, copies_));
  }

  // The product keys and everything the IDE needs of the registry, in one import.
  void ImportMainRegistry() {
    EditBDSText(ctx_, o_);
    const RunResult code = ApplyRegText(ctx_.Program(), MainImportText(t_));
    VerifyMainImport(ctx_, code);
    ctx_.Advance();
  }

  // The InterBase service entries, pointing at the server below the program folder.
  void InstallInterBase() {
    RunTool(ctx_, u"instsvc.exe",
            u" install \"" + ctx_.program_folder + u"\\InterBase2020\" instance gds_db",
            u"安装InterBase服务（instsvc）");
    RunTool(ctx_, u"instreg.exe",
            u" install \"" + ctx_.program_folder + u"\\InterBase2020\" instance gds_db \"" +
                ctx_.program_folder + u"\\Extra\\InterBase\\gds_db\"",
            u"登记InterBase实例（instreg）");
  }

  // One import per association, then one advance for the list as a whole.
  void ImportAssociations(const std::vector<Text>& texts) {
    for (const Text& text : texts) {
      Import(text, u"导入文件关联");
      ctx_.Advance();
    }
    ctx_.Advance();
  }

  std::vector<TextView> CompilerConfigNames() const {
    std::vector<TextView> names(std::begin(kDelphiCompilerConfigs),
                                std::end(kDelphiCompilerConfigs));
    if (o_.green_cb)
      names.insert(names.end(), std::begin(kCBuilderCompilerConfigs),
                   std::end(kCBuilderCompilerConfigs));
    return names;
  }

  Text Org(TextView name) const {
    return ctx_.program_folder + u"\\Extra\\ConfigOrg\\" + Text(name);
  }

  // The compilers read their library and include paths from these files.
  void RewriteCompilerConfigs() {
    const Text install_dir = DefaultInstallFolder(ctx_.store.Version());
    const std::vector<Rewrite> install = {{install_dir, ctx_.program_folder}};
    for (TextView name : CompilerConfigNames()) {
      const Text file = Text(name) + u".cfg";
      RewriteFile(ctx_, list_, Org(file), ctx_.program_folder + u"\\bin\\" + file, install);
      ctx_.Advance();
    }
  }

  // The command-line build environment.
  void RewriteRsvars() {
    const Text redist = ctx_.program_folder + u"\\Extra\\InterBase\\redist\\InterBase2020";
    const Text install_dir = DefaultInstallFolder(ctx_.store.Version());
    const Text public_studio = PublicStudio(ctx_.store.Version());
    RewriteFile(
        ctx_, list_, Org(u"rsvars.bat"), ctx_.program_folder + u"\\bin\\rsvars.bat",
        {{install_dir, ctx_.program_folder},
         {public_studio, ctx_.program_folder},
         {u"C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\InterBaseXE7", redist},
         {u"C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\InterBase2020", redist}});
    ctx_.Advance();
  }

  void RewriteDbxConnections() {
    RewriteFile(ctx_, list_, Org(u"dbxconnections.ini"),
                ctx_.program_folder + u"\\Extra\\dbExpress\\dbxconnections.ini",
                {{kProgramDataInterBase, ctx_.program_folder + u"\\Extra\\InterBase"}});
    ctx_.Advance();
  }

  void RewriteFireDACConnections() {
    const Text samples = PublicStudio(ctx_.store.Version()) + u"\\Samples";
    RewriteFile(ctx_, list_, Org(u"FDConnectionDefs.ini"),
                ctx_.program_folder + u"\\Extra\\FireDAC\\FDConnectionDefs.ini",
                {{samples, ctx_.program_folder + u"\\Extra\\Samples"},
                 {kProgramDataInterBase, ctx_.program_folder + u"\\Extra\\InterBase"}});
    ctx_.Advance();
  }

  void RegisterHelp() {
    // Quoted: in a folder with blanks the system would try the path's first words as programs.
    if (o_.help)
      Check(u"\"" + ctx_.program_folder + u"\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini",
            u"注册帮助（H2Reg）");
    ctx_.Advance();
    ctx_.Advance();
  }

  void ImportIDEFixPack() {
    ImportGated({Gate::IDEFixPack}, u"导入IDEFixPack设置");
    ctx_.Advance();
  }

  void ImportCompilerSpeedPack() {
    ImportGated({Gate::CompilerSpeedPack, Gate::CompilerSpeedPack64},
                u"导入Compiler Speed Pack设置");
    ctx_.Advance();
  }

  // The registry groups of these gates that are open, in the table's order.
  void ImportGated(std::initializer_list<Gate> gates, TextView what) {
    for (const RegistryGroup& g : kRegistryGroups)
      if (!g.main && std::find(gates.begin(), gates.end(), g.gate) != gates.end() &&
          GateOpen(g.gate, ctx_, o_))
        Import(t_.*g.add, what);
  }

  // The InterBase client libraries where programs look for them, the fonts, the IDE styles:
  // exactly what the record's walk listed; each file that could not be copied is a failure.
  void Copy(CopyKind kind) {
    for (const GreenCopies::Entry& e : copies_.Entries())
      if (e.step->kind == kind && GateOpen(e.step->gate, ctx_, o_))
        for (const Text& problem : DoCopy(ctx_.sv.files, e.list))
          ctx_.Failed(Text(e.step->what) + u"：" + problem);
    ctx_.Advance();
  }

  // Only the tool that fits each file runs; regasm needs code-access security off.
  void RegisterComponents() {
    RunPlan(ctx_, plan_);
    // Ungreening unregisters exactly these, each with the tool that registered it.
    RecordRegistrations(ctx_, plan_.Succeeded());
  }

  // A command or import whose failure is counted; the run goes on.
  void Check(TextView command, TextView what) { ctx_.Expect(Run(ctx_, command), what); }
  void Import(TextView text, TextView what) {
    ctx_.Expect(ApplyRegText(ctx_.Program(), text), what);
  }

  // Only Android folders that exist, and that passed the tool test when it was asked for,
  // reach the IDE's settings.
  void RecordAndroidSettings() {
    if (o_.green_android)
      for (const Text* path : {&o_.jdk_path, &o_.sdk_path, &o_.ndk_path})
        if (ctx_.sv.files.FileExists(NormalizeDirPath(*path, false)))
          ctx_.Failed(u"Android：“" + NormalizeDirPath(*path, false) + u"”是文件，不是文件夹");
    if (o_.green_android && AndroidFoldersExist(ctx_.sv.files, o_) &&
        (!o_.check_android || flags_.All())) {
      UseChosenAndroidFolders(ctx_, o_);
      Import(t_.platform_sdks_add, u"导入Android平台设置");
      ctx_.sv.registry.Create(RegRoot::LocalMachine, ProductKey(ctx_.store.Version()))
          ->WriteString(u"AndroidPath", NormalizeDirPath(o_.sdk_path, false));
    }
    ctx_.Advance();
  }

  void CreateShortcuts() {
    if (o_.create_link) CreateLink(ctx_.sv, ctx_.program_folder);
    ctx_.Advance();
  }

  const ProcedureContext& ctx_;
  const GreenOptions& o_;
  const AndroidFlags flags_;
  WorkList list_;
  const PreparedRegTexts& t_;
  ComponentPlan plan_;
  GreenCopies copies_;
};

}  // namespace

Text OptionsLine(const GreenOptions& o) {
  auto yes = [](bool on) { return on ? Text(u"是") : Text(u"否"); };
  int files = 0;
  for (const auto* list : {&o.files, &o.files_cb})
    for (const ListItem& item : *list)
      files += item.checked;
  return u"选项：C++Builder " + yes(o.green_cb) + u"，帮助 " + yes(o.help) + u"，IDEFixPack " +
         yes(o.export_idefixpack) + u"，Compiler Speed Pack " + yes(o.export_compiler) +
         u"，快捷方式 " + yes(o.create_link) + u"，Android " + yes(o.green_android) +
         u"，检测Android " + yes(o.check_android) + u"，方式 " +
         (o.mode == GreenMode::Original ? Text(u"原版") : Text(u"增强")) + u"，文件关联 " +
         ToText(files) + u"个，JDK " + o.jdk_path + u"，SDK " + o.sdk_path + u"，NDK " + o.ndk_path;
}

namespace {

class GreenProcedure final : public ProcedureBody {
 public:
  explicit GreenProcedure(const GreenOptions& o) : o_(o) {}

  bool Check(const ProcedureContext& outer, RunRefusal&) override {
    if (!Preconditions(outer) || !FolderFitsAnsi(outer, u"绿化")) return false;
    // A captured registry image takes the place of the built-in one; one that cannot be
    // used stops greening before anything has changed.
    if (!ChooseMainImage(outer.sv.files, outer.sv.ui, outer.program_folder, image_,
                         outer.store.Version()))
      return false;
    // Files the IDE holds open cannot be replaced, nor its loaded libraries registered.
    if (!FolderProgramsEnded(outer.sv, outer.program_folder, u"绿化")) return false;
    // Not a refusal: what it finds only decides the Android step.
    if (o_.green_android && o_.check_android && AndroidFoldersExist(outer.sv.files, o_))
      flags_ = TestAndroidTools(outer, o_);
    // What runs elevated from the folder must be the administrators' to change.
    return DecideFolderSecurity(outer, u"绿化", folder_);
  }

  void Prepared(const ProcedureContext& outer) override {
    UseMainImage(image_, outer.reg_path, outer.is64, outer.texts, outer.store.Version());
    // A package, expert or tool whose file this copy lacks would be an error at every IDE
    // start; ungreening without a record removes the whole unfitted list all the same.
    fit_ = FitPackagesToFolder(outer.texts.bds_add, outer.program_folder, outer.sv.files);
    outer.texts.bds_add = std::move(fit_.text);
  }

  void Begin(const ProcedureContext& ctx, RunLog& log) override {
    log.Line(u"程序目录：" + ctx.program_folder + u"，版本 " + ctx.bds_version +
             (ctx.is64 ? u"，64位Windows" : u"，32位Windows"));
    log.Line(OptionsLine(o_));
    log.Line(u"注册表映像：" + ctx.texts.main_image);
    for (const Text& left_out : fit_.left_out)
      log.Line(u"文件不在程序目录中，没有写入：" + left_out);
    if (const Text summary = LeftOutSummary(fit_); !summary.empty())
      log.Result().components.push_back(summary);
    log.Result().android_info = flags_.info;
    run_.emplace(ctx, o_, flags_);
    ctx_ = &ctx;
  }

  std::vector<ProcedureStep> Steps() override {
    std::vector<ProcedureStep> steps = run_->Steps();
    // Right after the record, which keeps the descriptors it changes, before any tool runs.
    steps.insert(steps.begin() + 1,
                 {u"保护程序文件夹", 0, [this] { SecureProgramFolder(*ctx_, folder_); }});
    return steps;
  }
  void Release() override { run_->Clear(); }
  Text SuccessText() override { return u"绿化成功：）"; }

 private:
  const GreenOptions& o_;
  MainImage image_;
  PackageFit fit_;
  AndroidFlags flags_;
  FolderDecision folder_;
  const ProcedureContext* ctx_ = nullptr;
  std::optional<GreenRun> run_;
};

}  // namespace

Outcome Green(const ProcedureContext& outer, const GreenOptions& o) {
  GreenProcedure procedure(o);
  return RunProcedure(outer, u"绿化", procedure);
}

}  // namespace fl
