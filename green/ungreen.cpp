#include "green/config_files.h"
#include "green/machine_state.h"
#include "green/procedures.h"
#include "green/scripts.h"
#include "green/shortcuts.h"
#include "system/running_programs.h"

namespace fl {

namespace {

// Deleting what is already gone is no failure, so only the commands whose failure means
// something left behind are counted by their callers.
int32_t Run(const ProcedureContext& ctx, TextView command) {
  return ExitCodeOf(RunHidden(ctx.Program(), command));
}

constexpr TextView kUnGreenQuestion =
    u"卸载将删除绿化时写入的注册表项、文件关联、InterBase服务、字体、样式和桌面快捷方式，"
    u"注销组件，并把配置文件恢复为原样。\n确定要卸载吗？";

}  // namespace

namespace {

// One ungreen run, one function per step. With a record of the prior state, the steps that
// remove what greening wrote leave it to the last step, which puts the record back; without
// one they remove only what greening writes; after an ungreening that put the record back
// there is nothing of greening's left to remove.
class UnGreenRun {
 public:
  UnGreenRun(const ProcedureContext& ctx, bool help) : ctx_(ctx), help_(help) {
    has_record_ = LoadPriorState(ctx_, record_);
    removal_ = !has_record_ && !AlreadyUnGreened(ctx_);
  }

  std::vector<ProcedureStep> Steps() {
    size_t registrations = 0;
    for (Script s : {Script::Gacutil, Script::RegSvr, Script::RegAsm})
      registrations += ScriptCommandsFor(ctx_, s, RegisterMode::Unregister).size();
    return {
        {u"备份用户设置", 0, [this] { BackUpSettings(); }},
        {u"删除注册表", 1, [this] { RemoveMainRegistry(); }},
        {u"删除InterBase服务", 0, [this] { RemoveInterBase(); }},
        {u"删除文件关联", 1, [this] { RemoveAssociations(); }},
        {u"恢复配置文件", int(ShippedConfigFiles().size()), [this] { RestoreConfigFiles(); }},
        {u"注销帮助", 1, [this] { UnregisterHelp(); }},
        {u"删除系统文件", 1, [this] { DeleteSystemLibraries(); }},
        {u"删除字体", 1, [this] { DeleteFonts(); }},
        {u"注销组件", int(registrations), [this] { UnregisterComponents(); }},
        {u"删除公共文档", 1, [this] { RemovePublicDocuments(); }},
        {u"删除桌面快捷方式", 1, [this] { DeleteShortcuts(); }},
        {u"恢复绿化前状态", 0, [this] { PutBack(); }},
    };
  }

  // The success text of the final message, naming the backup files of the user's settings.
  Text SuccessText() const {
    Text text = u"卸载成功！";
    if (!backups_.empty()) {
      text += u"\nRAD Studio 11的用户设置已先备份到：";
      for (const Text& b : backups_)
        text += u"\n" + b;
    }
    return text;
  }

 private:
  // Written before any step can remove or replace the settings.
  void BackUpSettings() {
    if (has_record_ || removal_)
      backups_ = BackUpUserSettings(ctx_, has_record_ ? &record_ : nullptr);
  }

  void RemoveMainRegistry() {
    if (removal_) {
      const PreparedRegTexts& t = ctx_.texts;
      ctx_.Expect(
          ApplyRegText(
              ctx_.Program(),
              RemovalWithoutRecord(
                  ctx_,
                  JoinRegTexts({&t.FRegBDSDel, &t.FRegbdsLauncherDel, &t.FRegFireDACDel,
                                &t.FRegFontDel, &t.FRegInterBaseDel, &t.FRegLocalesDel,
                                &t.FRegPlatformSDKsDel, &t.FRegSharedDllsDel, &t.FRegOpenJDKDel}))),
          u"删除注册表（regedit）");
      // The version key going is what shows that the removal took effect.
      if (ctx_.sv.registry.Open(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                                RegAccess::ReadOnly))
        ctx_.Failed(u"删除注册表：HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0仍然存在");
    }
    ctx_.Advance();
  }

  void RemoveInterBase() {
    ctx_.Expect(Run(ctx_, u"cmd /C instsvc remove gds_db"), u"删除InterBase服务（instsvc）");
    ctx_.Expect(Run(ctx_, u"cmd /C instreg remove gds_db"), u"删除InterBase实例登记（instreg）");
  }

  // One removal text covers every association greening can have made.
  void RemoveAssociations() {
    if (removal_) {
      Text file_del;
      ctx_.store.FindTemplate(u"File-", file_del);
      ctx_.Expect(ApplyRegText(ctx_.Program(), RemovalWithoutRecord(ctx_, file_del)),
                  u"删除文件关联");
    }
    ctx_.Advance();
  }

  // The as-shipped files go back, so that the folder can be greened again elsewhere.
  void RestoreConfigFiles() {
    for (const auto& [name, destination] : ShippedConfigFiles()) {
      ctx_.Expect(
          Run(ctx_, u"cmd /C copy /y .\\Extra\\ConfigOrg\\" + name + u" " + Text(destination)),
          u"恢复 " + name);
      ctx_.Advance();
    }
  }

  void UnregisterHelp() {
    // Quoted, as when greening.
    if (help_)
      ctx_.Expect(
          Run(ctx_, u"\"" + ctx_.FPath + u"\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini"),
          u"注销帮助（H2Reg）");
    ctx_.Advance();
  }

  // A library of the same name that another product put there stays.
  void DeleteSystemLibraries() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Libraries));
    ctx_.Advance();
  }

  // Only the fonts greening copied, and only while they are the program folder's copies.
  void DeleteFonts() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Fonts));
    ctx_.Advance();
  }

  // All three scripts whatever the mode greening used: a removal from the assembly cache
  // that has nothing to remove does no harm.
  void UnregisterComponents() {
    Gacutil(ctx_, RegisterMode::Unregister);
    RegSvr(ctx_, RegisterMode::Unregister);
    RegAsmWithSecurityOff(ctx_, RegisterMode::Unregister);
  }

  // The styles greening copied; the rest of the public IDE folder is the user's.
  void RemovePublicDocuments() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Styles));
    ctx_.Advance();
  }

  void DeleteShortcuts() {
    if (removal_) DeleteLink(ctx_.sv);
    ctx_.Advance();
  }

  // What could not be put back ends the run with its list; the record stays for another try.
  void PutBack() {
    if (!has_record_) return;
    const std::vector<Text> problems = PutBackPriorState(ctx_, record_);
    if (problems.empty()) return;
    Text detail = u"以下内容未能恢复为绿化前的状态（绿化前的记录已保留，可再次卸载）：";
    for (size_t i = 0; i < problems.size() && i < 10; ++i)
      detail += u"\n" + problems[i];
    if (problems.size() > 10) detail += u"\n……";
    throw StepError(detail);
  }

  // Counted as failures of the run; it goes on.
  void Note(const std::vector<Text>& problems) {
    for (const Text& p : problems)
      ctx_.Failed(u"无法删除：" + p);
  }

  const ProcedureContext& ctx_;
  const bool help_;
  PriorState record_;
  bool has_record_ = false;
  bool removal_ = false;
  std::vector<Text> backups_;
};

}  // namespace

Outcome UnGreen(const ProcedureContext& outer, bool help) {
  FileSystem& files = outer.sv.files;
  UserInterface& ui = outer.sv.ui;
  if (!files.FileExists(outer.FWinDir + Text(kRegAsm4))) {
    ui.ShowMessage(u"没有安装Microsoft .NET Framework 4.5，无法进行卸载。",
                   MessageIcon::Information);
    return Outcome();
  }
  if (!FolderFitsAnsi(outer, u"卸载")) return Outcome();
  if (!ui.Ask(kUnGreenQuestion, Question::Confirm)) return Outcome();
  // Files the IDE holds open cannot be put back, and its libraries cannot be unregistered.
  if (!FolderProgramsEnded(outer.sv, outer.FPath, u"卸载")) return Outcome();

  InitReg(outer.store, outer.FRegPath, outer.FIs64, outer.texts);

  outer.progress.SetMax(0);
  outer.progress.SetPosition(0);
  ui.SetHourglass(true);
  ui.EnableMainWindow(false);
  RunLog log(outer.sv, u"卸载", outer.log_file);
  log.Line(u"程序目录：" + outer.FPath + (outer.FIs64 ? u"，64位Windows" : u"，32位Windows"));
  log.Line(Text(u"选项：帮助 ") + (help ? u"是" : u"否"));
  const ProcedureContext ctx = LoggedContext(outer, log);
  ClosingSteps closing([&] {
    ui.EnableMainWindow(true);
    ui.SetHourglass(false);
    ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.reg");
    ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.bat");
  });
  UnGreenRun run(ctx, help);
  log.Result().completed = RunSteps(ctx, run.Steps());
  closing.Run();
  log.Result().success = run.SuccessText();
  log.EndLines();
  return log.Result();
}

}  // namespace fl
