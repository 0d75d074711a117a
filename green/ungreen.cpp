#include "green/procedures.h"
#include "green/scripts.h"
#include "green/shortcuts.h"

namespace fl {

namespace {

// Deleting what is already gone is no failure, so only the commands whose failure means
// something left behind are counted by their callers.
int32_t Run(const ProcedureContext& ctx, TextView command) {
  return ExitCodeOf(RunHidden(ctx.Program(), command));
}

// The as-shipped copies in Extra\ConfigOrg and where they go back to.
constexpr std::pair<TextView, TextView> kRestoredFiles[] = {
    {u"bcc32.cfg", u".\\bin\\"},
    {u"bcc32c.cfg", u".\\bin\\"},
    {u"bcc32x.cfg", u".\\bin\\"},
    {u"bcc64.cfg", u".\\bin\\"},
    {u"bccaarm.cfg", u".\\bin\\"},
    {u"bcciosarm64.cfg", u".\\bin\\"},
    {u"dcc32.cfg", u".\\bin\\"},
    {u"dcc64.cfg", u".\\bin\\"},
    {u"dccaarm.cfg", u".\\bin\\"},
    {u"dccaarm64.cfg", u".\\bin\\"},
    {u"dcciosarm64.cfg", u".\\bin\\"},
    {u"dcciossimarm64.cfg", u".\\bin\\"},
    {u"dcclinux64.cfg", u".\\bin\\"},
    {u"dccosx64.cfg", u".\\bin\\"},
    {u"dccosxarm64.cfg", u".\\bin\\"},
    {u"ilink32.cfg", u".\\bin\\"},
    {u"ilink64.cfg", u".\\bin\\"},
    {u"rsvars.bat", u".\\bin\\"},
    {u"dbxconnections.ini", u".\\Extra\\dbExpress\\"},
    {u"FDConnectionDefs.ini", u".\\Extra\\FireDAC\\"},
};

constexpr TextView kFontMasks[] = {
    u"Cascadia*.ttf",
    u"FiraCode-*.ttf",
    u"Hack-*.ttf",
    u"JetBrainsMono-*.ttf",
    // Greening copies the NL variants too; the plain mask does not match them.
    u"JetBrainsMonoNL-*.ttf",
    u"Monoid-*.ttf",
    u"Roboto-*.ttf",
    u"SourceCodePro-*.ttf",
};

}  // namespace

namespace {

// One ungreen run, one function per step.
class UnGreenRun {
 public:
  UnGreenRun(const ProcedureContext& ctx, bool help) : ctx_(ctx), help_(help) {}

  std::vector<ProcedureStep> Steps() {
    size_t registrations = 0;
    for (Script s : {Script::Gacutil, Script::RegSvr, Script::RegAsm})
      registrations += ScriptCommandsFor(ctx_, s, RegisterMode::Unregister).size();
    return {
        {u"删除注册表", 1, [this] { RemoveMainRegistry(); }},
        {u"删除InterBase服务", 0, [this] { RemoveInterBase(); }},
        {u"删除文件关联", 1, [this] { RemoveAssociations(); }},
        {u"恢复配置文件", int(std::size(kRestoredFiles)), [this] { RestoreConfigFiles(); }},
        {u"注销帮助", 1, [this] { UnregisterHelp(); }},
        {u"删除系统文件", 1, [this] { DeleteSystemLibraries(); }},
        {u"删除字体", 1, [this] { DeleteFonts(); }},
        {u"注销组件", int(registrations), [this] { UnregisterComponents(); }},
        {u"删除公共文档", 1, [this] { RemovePublicDocuments(); }},
        {u"删除桌面快捷方式", 1, [this] { DeleteShortcuts(); }},
        {u"环境变量", 1, [this] { Environment(); }},
    };
  }

 private:
  void RemoveMainRegistry() {
    const PreparedRegTexts& t = ctx_.texts;
    ctx_.Expect(ApplyRegText(ctx_.Program(),
                             JoinRegTexts({&t.FRegBDSDel, &t.FRegbdsLauncherDel, &t.FRegFireDACDel,
                                           &t.FRegFontDel, &t.FRegInterBaseDel, &t.FRegLocalesDel,
                                           &t.FRegPlatformSDKsDel, &t.FRegSharedDllsDel,
                                           &t.FRegOpenJDKDel})),
                u"删除注册表（regedit）");
    // The version key going is what shows that the removal took effect.
    if (ctx_.sv.registry.Open(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                              RegAccess::ReadOnly))
      ctx_.Failed(u"删除注册表：HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0仍然存在");
    ctx_.Advance();
  }

  void RemoveInterBase() {
    ctx_.Expect(Run(ctx_, u"cmd /C instsvc remove gds_db"), u"删除InterBase服务（instsvc）");
    ctx_.Expect(Run(ctx_, u"cmd /C instreg remove gds_db"), u"删除InterBase实例登记（instreg）");
  }

  // One removal text covers every association greening can have made.
  void RemoveAssociations() {
    Text file_del;
    ctx_.store.FindTemplate(u"File-", file_del);
    ctx_.Expect(ApplyRegText(ctx_.Program(), file_del), u"删除文件关联");
    ctx_.Advance();
  }

  // The as-shipped files go back, so that the folder can be greened again elsewhere.
  void RestoreConfigFiles() {
    for (const auto& [name, destination] : kRestoredFiles) {
      ctx_.Expect(Run(ctx_, u"cmd /C copy /y .\\Extra\\ConfigOrg\\" + Text(name) + u" " +
                                Text(destination)),
                  u"恢复 " + Text(name));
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

  void DeleteSystemLibraries() {
    if (ctx_.FIs64) {
      // Greening put the 64-bit libraries in the real System32, which a 32-bit command
      // interpreter reaches as Sysnative.
      Run(ctx_, u"cmd /C del /q %windir%\\Sysnative\\ibclient64.dll");
      Run(ctx_, u"cmd /C del /q %windir%\\Sysnative\\ibxml64.dll");
      Run(ctx_, u"cmd /C del /q %windir%\\SysWOW64\\gds32.dll");
      Run(ctx_, u"cmd /C del /q %windir%\\SysWOW64\\ibxml.dll");
    } else {
      Run(ctx_, u"cmd /C del /q %windir%\\System32\\gds32.dll");
      Run(ctx_, u"cmd /C del /q %windir%\\System32\\ibxml.dll");
    }
    ctx_.Advance();
  }

  void DeleteFonts() {
    for (TextView mask : kFontMasks)
      Run(ctx_, u"cmd /C del /q %windir%\\Fonts\\" + Text(mask));
    ctx_.Advance();
  }

  // All three scripts whatever the mode greening used: a removal from the assembly cache
  // that has nothing to remove does no harm.
  void UnregisterComponents() {
    Gacutil(ctx_, RegisterMode::Unregister);
    RegSvr(ctx_, RegisterMode::Unregister);
    RegAsmWithSecurityOff(ctx_, RegisterMode::Unregister);
  }

  void RemovePublicDocuments() {
    Run(ctx_, u"cmd /C rd /s /q \"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\\"");
    ctx_.Advance();
  }

  void DeleteShortcuts() {
    DeleteLink(ctx_.sv);
    ctx_.Advance();
  }

  void Environment() {
    DeleteEnvironment();
    ctx_.Advance();
  }

  const ProcedureContext& ctx_;
  const bool help_;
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

  outer.host.InitReg();

  outer.host.SetProgressMax(0);
  outer.host.SetProgressPosition(0);
  ui.SetHourglass(true);
  ui.EnableMainWindow(false);
  RunRecord record(outer.sv, u"Fernlight 卸载记录", outer.FPath + Text(kUnGreenLog));
  record.Line(u"程序目录：" + outer.FPath + (outer.FIs64 ? u"，64位Windows" : u"，32位Windows"));
  record.Line(Text(u"选项：帮助 ") + (help ? u"是" : u"否"));
  const ProcedureContext ctx = RecordedContext(outer, record);
  ClosingSteps closing([&] {
    ui.EnableMainWindow(true);
    ui.SetHourglass(false);
    ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.reg");
    ctx.sv.files.RemoveFile(ctx.FPath + u"\\temp.bat");
    ctx.host.CheckRAD();
  });
  UnGreenRun run(ctx, help);
  record.Result().completed = RunSteps(ctx, run.Steps());
  closing.Run();
  record.WriteLog();
  const Outcome& outcome = record.Result();
  ui.ShowMessage(FinalMessage(outcome, u"卸载成功！"),
                 outcome.Fatal() ? MessageIcon::Error : MessageIcon::Information);
  return outcome;
}

}  // namespace fl
