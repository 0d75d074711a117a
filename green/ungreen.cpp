#include "green/procedures.h"
#include "green/scripts.h"
#include "green/shortcuts.h"

namespace fl {

namespace {

void Run(const ProcedureContext& ctx, TextView command) { RunHidden(ctx.Program(), command); }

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

void UnGreen(const ProcedureContext& ctx, bool help) {
  FileSystem& files = ctx.sv.files;
  UserInterface& ui = ctx.sv.ui;
  if (!files.FileExists(ctx.FWinDir + Text(kRegAsm4))) {
    ui.ShowMessage(u"没有安装Microsoft .NET Framework 4.5，无法进行卸载。",
                   MessageIcon::Information);
    return;
  }

  ctx.host.InitReg();

  ctx.host.SetProgressMax(0);
  ctx.host.SetProgressPosition(0);
  ui.SetHourglass(true);
  ui.EnableMainWindow(false);
  ctx.host.SetProgressMax(31);
  ClosingSteps closing([&] {
    ui.EnableMainWindow(true);
    ui.SetHourglass(false);
    files.RemoveFile(ctx.FPath + u"\\temp.reg");
    files.RemoveFile(ctx.FPath + u"\\temp.bat");
    ctx.host.CheckRAD();
  });

  const PreparedRegTexts& t = ctx.texts;
  ApplyRegText(ctx.Program(),
               JoinRegTexts({&t.FRegBDSDel, &t.FRegbdsLauncherDel, &t.FRegFireDACDel,
                             &t.FRegFontDel, &t.FRegInterBaseDel, &t.FRegLocalesDel,
                             &t.FRegPlatformSDKsDel, &t.FRegSharedDllsDel, &t.FRegOpenJDKDel}));
  ctx.Advance();

  Run(ctx, u"cmd /C instsvc remove gds_db");
  Run(ctx, u"cmd /C instreg remove gds_db");

  Text file_del;
  ctx.store.FindTemplate(u"File-", file_del);
  ApplyRegText(ctx.Program(), file_del);
  ctx.Advance();

  for (const auto& [name, destination] : kRestoredFiles) {
    Run(ctx, u"cmd /C copy /y .\\Extra\\ConfigOrg\\" + Text(name) + u" " + Text(destination));
    ctx.Advance();
  }

  // Quoted, as when greening.
  if (help) Run(ctx, u"\"" + ctx.FPath + u"\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini");
  ctx.Advance();

  if (ctx.FIs64) {
    // Greening put the 64-bit libraries in the real System32, which a 32-bit command
    // interpreter reaches as Sysnative.
    Run(ctx, u"cmd /C del /q %windir%\\Sysnative\\ibclient64.dll");
    Run(ctx, u"cmd /C del /q %windir%\\Sysnative\\ibxml64.dll");
    Run(ctx, u"cmd /C del /q %windir%\\SysWOW64\\gds32.dll");
    Run(ctx, u"cmd /C del /q %windir%\\SysWOW64\\ibxml.dll");
  } else {
    Run(ctx, u"cmd /C del /q %windir%\\System32\\gds32.dll");
    Run(ctx, u"cmd /C del /q %windir%\\System32\\ibxml.dll");
  }
  ctx.Advance();

  for (TextView mask : kFontMasks)
    Run(ctx, u"cmd /C del /q %windir%\\Fonts\\" + Text(mask));
  ctx.Advance();

  Gacutil(ctx, false);
  RegSvr(ctx, false);
  RunWithSecurityOff(ctx.Program(), [&ctx] { RegAsm(ctx, false); });

  Run(ctx, u"cmd /C rd /s /q \"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\\"");
  ctx.Advance();

  DeleteLink(ctx.sv);
  ctx.Advance();

  DeleteEnvironment();
  ctx.Advance();

  closing.Run();
  ui.ShowMessage(u"卸载成功！", MessageIcon::Information);
}

}  // namespace fl
