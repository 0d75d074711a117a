#include "green/procedures.h"
#include "green/scripts.h"
#include "green/shortcuts.h"
#include "green/work_list.h"
#include "system/file_search.h"
#include "system/folders.h"
#include "system/reg_text.h"
#include "templates/main_image.h"

namespace fl {

namespace {

constexpr TextView kVersion112 = u"28.0.46141.937";
constexpr TextView kVersion113 = u"28.0.47991.2819";
constexpr TextView kNotRadFolder =
    u"当前路径不是RAD Studio路径，需要将本程序放在RAD Studio的根目录";
constexpr TextView kInstallDir = u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0";
constexpr TextView kPublicStudio = u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0";
constexpr TextView kProgramDataInterBase = u"C:\\ProgramData\\Embarcadero\\InterBase";

// The Android folders as the platform SDK entries name them after InitReg, below FPath.
constexpr TextView kDefaultJdk = u"\\Extra\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot";
constexpr TextView kDefaultSdk = u"\\Extra\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819";
constexpr TextView kDefaultNdk =
    u"\\Extra\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819\\android-ndk-r21";

bool Preconditions(const ProcedureContext& ctx) {
  FileSystem& files = ctx.sv.files;
  UserInterface& ui = ctx.sv.ui;
  if (!files.DirectoryExists(ctx.FPath + u"\\bin") ||
      !files.FileExists(ctx.FPath + u"\\bin\\bds.exe")) {
    ui.ShowMessage(kNotRadFolder, MessageIcon::Error);
    return false;
  }
  // A plain comparison of the texts, as the version has always been tested.
  if (ctx.FBDSVersion < kVersion112) {
    ui.ShowMessage(u"绿化程序只适合RAD Studio 11.2！", MessageIcon::Information);
    return false;
  }
  if (!files.FileExists(ctx.FWinDir + Text(kRegAsm4))) {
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
  if (!flags.jdk) ctx.host.SetAndroidInfo(u"JDK路径无效！");
  ui.Repaint();
  ui.ProcessMessages();
  flags.sdk =
      FindAll(files, o.sdk_path, {u"ZipAlign.exe", u"Android.bat", u"Adb.exe", u"Aapt.exe"});
  if (!flags.sdk) ctx.host.SetAndroidInfo(u"SDK路径无效！");
  ui.Repaint();
  ui.ProcessMessages();
  flags.ndk = FindAll(files, o.ndk_path,
                      {u"arm-linux-androideabi-ld.exe", u"arm-linux-androideabi-strip.exe"});
  if (!flags.ndk) ctx.host.SetAndroidInfo(u"NDK路径无效！");
  closing.Run();
  return flags;
}

// Replaces each line that sets the value (name given with its quotes and the equals sign)
// by one that sets it to value.
Text SetValueEntry(TextView text, TextView name_eq, TextView value) {
  const Text entry = Text(name_eq) + u"\"" + RegValueText(value) + u"\"";
  Text out;
  size_t from = 0;
  for (size_t at = FindNoCase(text, name_eq); at != TextView::npos;
       at = FindNoCase(text, name_eq, at + 1)) {
    if (at > 0 && text[at - 1] != u'\r' && text[at - 1] != u'\n') continue;
    size_t end = text.find_first_of(u"\r\n", at);
    if (end == TextView::npos) end = text.size();
    out.append(text.substr(from, at - from));
    out.append(entry);
    from = end;
    at = end - 1;
  }
  out.append(text.substr(from));
  return out;
}

void EditBDSText(const ProcedureContext& ctx, const GreenOptions& o) {
  Text& bds = ctx.texts.FRegBDSAdd;
  bds = SetValueEntry(bds, u"\"RegOwner\"=", o.reg_owner);
  bds = ReplaceAllNoCase(bds, u"\"RegCompany\"=\"\"",
                         u"\"RegCompany\"=\"" + RegValueText(o.reg_company) + u"\"");
  TextView update;
  if (ctx.FBDSVersion == kVersion112)
    update = u"Delphi 11 and C++Builder 11 Update 2";
  else if (ctx.FBDSVersion == kVersion113)
    update = u"Delphi 11 and C++Builder 11 Update 3";
  else if (ctx.FBDSVersion > kVersion113)
    update = u"Delphi 11 and C++Builder 11 Update 4";
  if (!update.empty())
    bds = ReplaceAllNoCase(bds, u"\"Main Product Update\"=\"\"",
                           u"\"Main Product Update\"=\"" + Text(update) + u"\"");
}

void ApplyAssociations(const ProcedureContext& ctx, const std::vector<ListItem>& items) {
  for (const ListItem& item : items) {
    if (!item.checked) continue;
    Text text;
    if (!ctx.store.FindTemplate(TextAround(item.text, u"(", false), text)) continue;
    ApplyRegText(ctx.Program(), ReplaceAllNoCase(text, kDefaultInstallRegPath, ctx.FRegPath));
    ctx.Advance();
  }
}

struct Rewrite {
  TextView pattern;
  Text replacement;
};

void RewriteFile(WorkList& list, const Text& from, const Text& to,
                 const std::vector<Rewrite>& rewrites) {
  list.LoadFromFile(from);
  for (const Rewrite& r : rewrites)
    list.Replace(r.pattern, r.replacement);
  list.SaveToFile(to);
}

void RewriteConfigFiles(const ProcedureContext& ctx, const GreenOptions& o, WorkList& list) {
  const Text org = ctx.FPath + u"\\Extra\\ConfigOrg\\";
  const Text bin = ctx.FPath + u"\\bin\\";
  const std::vector<Rewrite> install = {{kInstallDir, ctx.FPath}};
  std::vector<const char16_t*> names = {u"dcc32",      u"dcc64",       u"dccaarm",
                                        u"dccaarm64",  u"dcciosarm64", u"dcciossimarm64",
                                        u"dcclinux64", u"dccosx64",    u"dccosxarm64"};
  if (o.green_cb)
    names.insert(names.end(), {u"bcc32", u"bcc32c", u"bcc32x", u"bcc64", u"bccaarm", u"bcciosarm64",
                               u"ilink32", u"ilink64"});
  for (const char16_t* name : names) {
    RewriteFile(list, org + name + u".cfg", bin + name + u".cfg", install);
    ctx.Advance();
  }

  const Text redist = ctx.FPath + u"\\Extra\\InterBase\\redist\\InterBase2020";
  RewriteFile(
      list, org + u"rsvars.bat", bin + u"rsvars.bat",
      {{kInstallDir, ctx.FPath},
       {kPublicStudio, ctx.FPath},
       {u"C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\InterBaseXE7", redist},
       {u"C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\InterBase2020", redist}});
  ctx.Advance();

  const Text interbase = ctx.FPath + u"\\Extra\\InterBase";
  RewriteFile(list, org + u"dbxconnections.ini",
              ctx.FPath + u"\\Extra\\dbExpress\\dbxconnections.ini",
              {{kProgramDataInterBase, interbase}});
  ctx.Advance();

  RewriteFile(list, org + u"FDConnectionDefs.ini",
              ctx.FPath + u"\\Extra\\FireDAC\\FDConnectionDefs.ini",
              {{u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Samples",
                ctx.FPath + u"\\Extra\\Samples"},
               {kProgramDataInterBase, interbase}});
  ctx.Advance();
}

// Folders the user chose away from the defaults under Extra replace those defaults in the
// platform SDK entries, so that the IDE uses them.
void UseChosenAndroidFolders(const ProcedureContext& ctx, const GreenOptions& o) {
  const std::pair<TextView, const Text*> folders[] = {
      {kDefaultJdk, &o.jdk_path}, {kDefaultSdk, &o.sdk_path}, {kDefaultNdk, &o.ndk_path}};
  Text& text = ctx.texts.FRegPlatformSDKsAdd;
  for (const auto& [tail, chosen_text] : folders) {
    const Text standard = ctx.FPath + Text(tail);
    const Text chosen = NormalizeDirPath(*chosen_text, false);
    if (EqualsNoCase(chosen, standard)) continue;
    text = ReplaceAllNoCase(text, EscapeRegString(standard), EscapeRegString(chosen));
  }
}

void Run(const ProcedureContext& ctx, TextView command) { RunHidden(ctx.Program(), command); }

}  // namespace

Text RegValueText(TextView text) {
  Text out;
  out.reserve(text.size());
  bool in_break = false;
  for (char16_t c : text) {
    if (c < 0x20) {
      if (!in_break) out.push_back(u' ');
      in_break = true;
      continue;
    }
    in_break = false;
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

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

void Green(const ProcedureContext& ctx, const GreenOptions& o) {
  if (!Preconditions(ctx)) return;
  // A captured registry image takes the place of the built-in one; one that cannot be used
  // stops greening before anything has changed.
  MainImage image;
  if (!ChooseMainImage(ctx.sv.files, ctx.sv.ui, ctx.FPath, image)) return;

  FileSystem& files = ctx.sv.files;
  UserInterface& ui = ctx.sv.ui;
  AndroidFlags flags;
  if (o.green_android && o.check_android && AndroidFoldersExist(files, o))
    flags = TestAndroidTools(ctx, o);

  ctx.host.InitReg();
  UseMainImage(image, ctx.FRegPath, ctx.FIs64, ctx.texts);

  ctx.host.SetProgressMax(0);
  ctx.host.SetProgressPosition(0);
  ui.SetHourglass(true);
  ui.EnableMainWindow(false);
  WorkList list(ctx.sv);
  ClosingSteps closing([&] {
    list.Clear();
    ui.EnableMainWindow(true);
    ui.SetHourglass(false);
    files.RemoveFile(ctx.FPath + u"\\temp.reg");
    files.RemoveFile(ctx.FPath + u"\\temp.bat");
    ctx.host.CheckRAD();
  });

  ctx.host.SetProgressMax(32);

  EditBDSText(ctx, o);
  const PreparedRegTexts& t = ctx.texts;
  ApplyRegText(ctx.Program(),
               JoinRegTexts({&t.FRegBDSAdd, &t.FRegbdsLauncherAdd, &t.FRegFireDACAdd,
                             &t.FRegFontAdd, &t.FRegInterBaseAdd, &t.FRegLocalesAdd,
                             &t.FRegPlatformSDKsAdd, &t.FRegSharedDllsAdd, &t.FRegOpenJDKAdd}));
  ctx.Advance();

  Run(ctx, u"cmd /C instsvc install \"" + ctx.FPath + u"\\InterBase2020\" instance gds_db");
  Run(ctx, u"cmd /C instreg install \"" + ctx.FPath + u"\\InterBase2020\" instance gds_db \"" +
               ctx.FPath + u"\\Extra\\InterBase\\gds_db\"");

  ApplyAssociations(ctx, o.files);
  ctx.Advance();
  if (o.green_cb) ApplyAssociations(ctx, o.files_cb);
  ctx.Advance();

  RewriteConfigFiles(ctx, o, list);

  // Quoted: in a folder with blanks the system would try the path's first words as programs.
  if (o.help) Run(ctx, u"\"" + ctx.FPath + u"\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini");
  ctx.Advance();
  ctx.Advance();

  if (o.export_idefixpack) ApplyRegText(ctx.Program(), t.FRegExportIDEFixPack);
  ctx.Advance();

  if (o.export_compiler) {
    ApplyRegText(ctx.Program(), t.FRegExportCompiler32);
    if (ctx.FIs64 &&
        files.FileExists(ctx.FPath + u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack64.dll"))
      ApplyRegText(ctx.Program(), t.FRegExportCompiler64);
    ApplyRegText(ctx.Program(), t.FRegExportCompilerAndroid);
  }
  ctx.Advance();

  if (ctx.FIs64) {
    Run(ctx, u"cmd /C copy /y .\\Extra\\SysWOW64\\*.* %windir%\\SysWOW64");
    // The 32-bit command interpreter sees System32 as SysWOW64; Sysnative is the real one.
    Run(ctx, u"cmd /C copy /y .\\Extra\\System32\\*.* %windir%\\Sysnative");
  } else {
    Run(ctx, u"cmd /C copy /y .\\Extra\\SysWOW64\\*.* %windir%\\System32");
  }
  ctx.Advance();
  Run(ctx, u"cmd /C copy /y .\\Extra\\Fonts\\*.ttf %windir%\\Fonts");
  ctx.Advance();

  if (o.type_index == 1) Gacutil(ctx, true);
  RegSvr(ctx, true);
  RunWithSecurityOff(ctx.Program(), [&ctx] { RegAsm(ctx, true); });

  Run(ctx,
      u"cmd /C if exist \"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\\" "
      u"(echo 目录存在) else mkdir "
      u"\"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\\"");
  Run(ctx,
      u"cmd /C xcopy /s /y .\\Extra\\Styles\\*.* "
      u"\"%ALLUSERSPROFILE%\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\\"");
  ctx.Advance();

  if (o.green_android && AndroidFoldersExist(files, o) && (!o.check_android || flags.All())) {
    UseChosenAndroidFolders(ctx, o);
    ApplyRegText(ctx.Program(), t.FRegPlatformSDKsAdd);
    ctx.sv.registry.Create(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0")
        ->WriteString(u"AndroidPath", NormalizeDirPath(o.sdk_path, false));
  }
  ctx.Advance();

  if (o.create_link) CreateLink(ctx.sv, ctx.FPath);
  ctx.Advance();

  CreateEnvironment();
  ctx.Advance();

  closing.Run();
  ui.ShowMessage(u"绿化成功：）", MessageIcon::Information);
}

}  // namespace fl
