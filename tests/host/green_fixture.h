// A main window over a fake unpacked installation, with one timeline of what greening and
// ungreening do: commands run, files written and deleted, and progress advances.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "tests/host/fakes.h"
#include "tests/host/sample.h"
#include "tests/host/test_util.h"

namespace fl::test {

inline constexpr char16_t kRegAsmPath[] =
    u"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe";

inline const char16_t* const kDelphiCfg[] = {u"dcc32",      u"dcc64",       u"dccaarm",
                                             u"dccaarm64",  u"dcciosarm64", u"dcciossimarm64",
                                             u"dcclinux64", u"dccosx64",    u"dccosxarm64"};
inline const char16_t* const kCBuilderCfg[] = {u"bcc32",   u"bcc32c",      u"bcc32x",  u"bcc64",
                                               u"bccaarm", u"bcciosarm64", u"ilink32", u"ilink64"};

// What the registry editor does with the version key of an import: a key with a RootDir
// value gets it, a removed key or value goes. The rest of the text is left to the tests that read
// it.
inline void ImportVersionKey(FakeMachine& m, const Text& text) {
  const Text key = u"SOFTWARE\\Embarcadero\\BDS\\22.0";
  Text section;
  for (const Text& line : SplitLines(text)) {
    if (StartsWith(line, u"[")) {
      section = ReplaceAllNoCase(line, u"\\WOW6432Node", u"");
      if (EqualsNoCase(section, u"[-HKEY_LOCAL_MACHINE\\" + key + u"]"))
        m.registry.DeleteTree(RegRoot::LocalMachine, key);
    } else if (EqualsNoCase(section, u"[HKEY_LOCAL_MACHINE\\" + key + u"]") &&
               StartsWith(line, u"\"RootDir\"=\"")) {
      const Text value = line.substr(11, line.size() - 12);
      m.registry.SetString(RegRoot::LocalMachine, key, u"RootDir",
                           ReplaceAllNoCase(value, u"\\\\", u"\\"));
    } else if (EqualsNoCase(section, u"[HKEY_LOCAL_MACHINE\\" + key + u"]") &&
               line == u"\"RootDir\"=-") {
      if (FakeKey* k = m.registry.Find(RegRoot::LocalMachine, key))
        std::erase_if(k->values,
                      [](const FakeValue& v) { return EqualsNoCase(v.name, u"RootDir"); });
    }
  }
}

// A progress bar of its own, for procedures and steps run without the main window.
struct Progress final : ProgressView {
  int position = 0, max = -1;
  int Position() override { return position; }
  void SetPosition(int p) override { position = p; }
  void SetMax(int m) override { max = m; }
};

// What the form hands a procedure, for running one of its routines on its own.
inline ProcedureContext ContextOf(TMainForm& f, Services& sv, ProgressView& bar) {
  return ProcedureContext{sv,         bar,       f.FStore,     f.FRegTexts,   f.FPath,
                          f.FRegPath, f.FWinDir, f.FBatHeader, f.FBDSVersion, f.FIs64};
}

// The log every run appends to, in the folder of the records.
inline constexpr char16_t kRunLog[] = u"C:\\ProgramData\\FernlightProtected\\fernlight.log";
// The runs whose part of the log a test reads, as the log's header of each run names them.
inline constexpr char16_t kGreenLog[] = u"绿化";
inline constexpr char16_t kUnGreenLog[] = u"卸载";

struct GreenBench {
  FakeMachine m;
  std::unique_ptr<TMainForm> form;
  // "reg" (content in imports), "bat" (content in batches), "run <command>",
  // "write <path>", "delete <path>" (below the program folder: relative), "+" = advance.
  std::vector<Text> timeline;
  std::vector<Text> imports;
  std::vector<std::string> batches;
  // The registration commands, one list per script as the program ran them; a script shows
  // in the timeline as one entry "script gacutil", "script tregsvr" or "script regasm".
  std::vector<std::vector<Text>> scripts;
  bool record_repaints = true;
  // Writes of the prior-state record (below C:\ProgramData\Fernlight) show as "record"
  // only when set; the other tests follow the procedure's own work.
  bool record_state_writes = false;
  // When set, the form sees this file system instead of m.files (a decorator over it).
  FileSystem* files_seen = nullptr;
  // When set, the form talks to this user interface instead of m.ui.
  UserInterface* ui_seen = nullptr;
  // The registry editor imports the version key (off: it imports nothing).
  bool editor_imports = true;
  // Exit codes of commands that do not end with 0; -1: the command could not start.
  std::map<Text, int32_t> exit_codes;

  // The sample installation with what greening works on besides: the 64-bit Compiler
  // Speed Pack, the as-shipped files in Extra\ConfigOrg with the installer's default paths,
  // the .NET 4 regasm and the desktop.
  bool is64 = false;

  explicit GreenBench(bool is64_windows) : is64(is64_windows) {
    const Text r = kRoot;
    LayOutInstallation(m, r, is64);
    LayOutComponents(m, r);
    m.files.AddFile(r + u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack64.dll");
    m.files.AddDirectory(r + u"\\Extra\\FireDAC");
    const Text org = r + u"\\Extra\\ConfigOrg\\";
    for (const char16_t* n : kDelphiCfg)
      m.files.AddFile(org + n + u".cfg",
                      "-u\"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\lib\"\n-$D-");
    for (const char16_t* n : kCBuilderCfg)
      m.files.AddFile(org + n + u".cfg",
                      "-I\"c:\\program files (x86)\\embarcadero\\studio\\22.0\\include\"\r\n");
    m.files.AddFile(org + u"rsvars.bat",
                    "@SET BDS=C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\r\n"
                    "@SET BDSCOMMONDIR=C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\r\n"
                    "@SET IB=C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\"
                    "InterBaseXE7\r\n"
                    "@SET IB2=C:\\Users\\Public\\Documents\\Embarcadero\\InterBase\\redist\\"
                    "InterBase2020\r\n");
    m.files.AddFile(org + u"FDConnectionDefs.ini",
                    "Database=C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Samples"
                    "\\Data\\FDDEMO.SDB\r\nDatabase=C:\\ProgramData\\Embarcadero\\InterBase"
                    "\\gds_db\\examples\\EMPLOYEE.GDB\r\n");
    m.files.AddFile(org + u"dbxconnections.ini",
                    "Database=C:\\ProgramData\\Embarcadero\\InterBase\\gds_db\\EMPLOYEE.GDB\r\n");
    m.files.AddFile(kRegAsmPath);
    m.files.AddDirectory(m.shell.desktop);
    // What the copies take: a library of each bitness, a font beside a file that is none,
    // styles in a subfolder too.
    for (const auto& [file, content] : kCopiedFiles)
      m.files.AddFile(r + u"\\" + Text(file), content);
  }
  static constexpr std::pair<TextView, std::string_view> kCopiedFiles[] = {
      {u"Extra\\SysWOW64\\gds32.dll", "gds32"},
      {u"Extra\\System32\\ibclient64.dll", "ibclient64"},
      {u"Extra\\Fonts\\Hack-Bold.ttf", "hack"},
      {u"Extra\\Fonts\\OFL.txt", "licence"},
      {u"Extra\\Styles\\Win10IDE_Dark.vsf", "dark"},
      {u"Extra\\Styles\\FMX\\Modern.style", "modern"},
  };

  void SetVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    m.shell.versions[Text(kRoot) + u"\\bin\\bds.exe"] = {VersionQuery::Ok, (a << 16) | b,
                                                         (c << 16) | d};
  }

  static constexpr TextView kProtected = u"C:\\ProgramData\\FernlightProtected";
  // Where records are kept now, and where earlier versions kept them.
  static bool IsRecordPath(TextView path) {
    return StartsWith(path, Text(kProtected) + u"\\") ||
           StartsWith(path, u"C:\\ProgramData\\Fernlight\\");
  }

  // The services the form is made with.
  Services Seen() {
    Services sv = m.services();
    return Services{sv.registry,  files_seen == nullptr ? sv.files : *files_seen,
                    sv.processes, sv.shell,
                    sv.env,       ui_seen == nullptr ? sv.ui : *ui_seen};
  }

  static Text Relative(TextView path) {
    const Text r = Text(kRoot) + u"\\";
    if (path.size() > r.size() && EqualsNoCase(path.substr(0, r.size()), r))
      return Text(path.substr(r.size()));
    return Text(path);
  }

  // Builds the form and starts recording.
  TMainForm& Start() {
    Services sv = Seen();
    form = std::make_unique<TMainForm>(sv);
    form->FormCreate();
    m.processes.on_run = [this](TextView cmd) {
      const auto code = exit_codes.find(Text(cmd));
      if (code != exit_codes.end() && code->second == -1) {
        timeline.push_back(u"cannot start " + Text(cmd));
        return -1;
      }
      const int32_t exit_code = code == exit_codes.end() ? 0 : code->second;
      if (cmd == RegImportLine(FakeTempFile(u"temp.reg"))) {
        imports.push_back(Utf16FileText(m.files.ReadFile(FakeTempFile(u"temp.reg"))));
        if (editor_imports) ImportVersionKey(m, imports.back());
        timeline.push_back(u"reg");
      } else if (cmd == BatchLine(FakeTempFile(u"temp.bat"))) {
        batches.push_back(m.files.Content(FakeTempFile(u"temp.bat")));
        timeline.push_back(u"bat");
      } else if (const Text tool = RegistrationTool(cmd); !tool.empty()) {
        if (timeline.empty() || timeline.back() != u"script " + tool) {
          timeline.push_back(u"script " + tool);
          scripts.emplace_back();
        }
        scripts.back().emplace_back(cmd);
      } else {
        timeline.push_back(u"run " + Text(cmd));
      }
      return exit_code;
    };
    m.files.on_write = [this](TextView path) {
      // The run lock, the log and their folder are the program's own, like its temporary files.
      if (path == kProtected || path == Text(kProtected) + u"\\run.lock" || path == kRunLog) return;
      if (IsRecordPath(path)) {
        if (record_state_writes) timeline.push_back(u"record");
        return;
      }
      // The temporary folder's files come and go with every import and batch.
      if (StartsWith(path, kFakeTemp)) return;
      const Text rel = Relative(path);
      timeline.push_back(u"write " + rel);
    };
    m.files.on_delete = [this](TextView path) {
      if (IsRecordPath(path)) {
        if (record_state_writes) timeline.push_back(u"record gone");
        return;
      }
      if (StartsWith(path, kFakeTemp)) return;
      timeline.push_back(u"delete " + Relative(path));
    };
    m.ui.on_repaint = [this] {
      if (record_repaints) timeline.push_back(u"+");
    };
    return *form;
  }

  // The folder as an earlier version left it greened: no mark, no record this version can
  // trust, the version key and the InterBase service leading here. Ungreening it asks
  // first and then removes only what greening writes.
  void GreenedByAnEarlierVersion() {
    const Text r = kRoot;
    // Both names of the one key a 32-bit program sees on 64-bit Windows.
    for (TextView sw : {u"SOFTWARE\\", u"SOFTWARE\\Wow6432Node\\"})
      m.registry.SetString(RegRoot::LocalMachine, Text(sw) + u"Embarcadero\\BDS\\22.0", u"RootDir",
                           r + u"\\");
    m.registry.SetString(RegRoot::LocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\IBS_gds_db",
                         u"ImagePath", r + u"\\InterBase2020\\bin\\ibserver.exe");
  }

  // Simulates regedit creating the version key, so that CheckRAD has something to find.
  void ImportCreatesVersionKey() {
    auto inner = m.processes.on_run;
    m.processes.on_run = [this, inner](TextView cmd) {
      if (cmd == RegImportLine(FakeTempFile(u"temp.reg")))
        m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
      return inner(cmd);
    };
  }

  // The tool of a registration command, empty for any other command.
  static Text RegistrationTool(TextView cmd) {
    if (StartsWith(cmd, u"gacutil.exe ")) return u"gacutil";
    if (StartsWith(cmd, u"\"bin\\tregsvr.exe\" ") || StartsWith(cmd, u"\"bin64\\tregsvr.exe\" ") ||
        ContainsNoCase(cmd, u"\\Sysnative\\regsvr32.exe\" "))
      return u"tregsvr";
    if (ContainsNoCase(cmd, u"\\regasm.exe\" ")) return u"regasm";
    return Text();
  }
  int Registrations() const {
    int n = 0;
    for (const auto& s : scripts)
      n += int(s.size());
    return n;
  }

  int Advances() const {
    int n = 0;
    for (const Text& t : timeline)
      n += t == u"+";
    return n;
  }
  // The counts of the sample's components when every command succeeds: the 64-bit server
  // is registered on 64-bit Windows only.
  static Text Components(bool is64, bool reg = true) {
    const int done =
        kSampleAssemblies + kSampleTypeLibraries + kSampleServers32 + (is64 ? kSampleServers64 : 0);
    const int plain = kSampleListed - kSampleAssemblies - kSampleTypeLibraries - kSampleServers32 -
                      kSampleServers64;
    auto n = [](int v) { return FromUtf8(std::to_string(v)); };
    Text text = Text(reg ? u"组件注册：注册" : u"组件注销：注销") + n(done) + u"个，跳过" +
                n(plain + (is64 ? 0 : kSampleServers64)) + u"个（普通库，没有注册入口：" +
                n(plain) + u"个";
    if (!is64) text += u"；64位组件，32位Windows上无法注册：" + n(kSampleServers64) + u"个";
    return text + u"），缺少0个，失败0个";
  }
  // The registration commands of the sample: tregsvr (or the 64-bit tools) for the servers
  // and type libraries, regasm for the assemblies, gacutil for the strong-named ones.
  static int RegSvrCommands(bool is64) {
    return kSampleServers32 + kSampleTypeLibraries + (is64 ? kSampleServers64 : 0);
  }
  static int Commands(bool is64, bool gacutil) {
    return RegSvrCommands(is64) + kSampleAssemblies + (gacutil ? kSampleStrongNamed : 0);
  }
  // The RegSvr commands the sample takes, in the list's order: the 32-bit servers with bin's
  // tregsvr, the 64-bit one on 64-bit Windows with the system's 64-bit regsvr32 (the sample
  // has no bin64 tregsvr), the type libraries with bin's tregsvr.
  std::vector<Text> ExpectedRegSvr(bool reg) const {
    const Text q = reg ? u"-q \"" : u"-q -u \"";
    std::vector<Text> out;
    for (const char16_t* s : {u"bin\\bordbk280.dll", u"bin\\bordbk280N.dll", u"bin\\stdvcl40.dll"})
      out.push_back(u"\"bin\\tregsvr.exe\" " + q + s + u"\"");
    if (is64)
      out.push_back(Text(u"\"C:\\Windows\\Sysnative\\regsvr32.exe\" ") + (reg ? u"/s" : u"/u /s") +
                    u" \"bin64\\midas.dll\"");
    for (const char16_t* t :
         {u"Borland.Build.Tasks.Common", u"Borland.Build.Tasks.Cpp", u"Borland.Build.Tasks.Delphi",
          u"Borland.Build.Tasks.Idl", u"Borland.Studio.Interop", u"Borland.Studio.ToolsAPI",
          u"Embarcadero.Studio.Modeling", u"stdvcl40"})
      out.push_back(u"\"bin\\tregsvr.exe\" " + q + u"bin\\" + t + u".tlb\"");
    return out;
  }
  // Each command of the script names an assembly of the sample: regasm and gacutil never
  // run on a native file.
  static bool OnAssembliesOnly(const std::vector<Text>& script) {
    for (const Text& cmd : script)
      if (!ContainsNoCase(cmd, u"Borland.") && !ContainsNoCase(cmd, u"Embarcadero.")) return false;
    return !script.empty();
  }

  // The counts of an ungreening that unregistered what greening's record lists: every file
  // of it, nothing skipped.
  static Text Unregistered(int files) {
    return u"组件注销：注销" + FromUtf8(std::to_string(files)) + u"个，跳过0个，缺少0个，失败0个";
  }
  // The final message of a run of this bench that got under way and had nothing fail; the
  // components' counts those of every sample file by its kind unless given.
  Text Done(TextView success, TextView run, TextView components = {}) const {
    const Text counts =
        components.empty() ? Components(is64, run != kUnGreenLog) : Text(components);
    return Text(success) + u"\n" + counts + u"\n\n运行记录：" + kRunLog;
  }
  // The log's lines of the last run of that kind (kGreenLog, kUnGreenLog), its header first.
  std::string Log(TextView run) {
    const std::string all = m.files.Content(kRunLog);
    const size_t at = all.rfind(" " + ToUtf8(run) + " ====");
    if (at == std::string::npos) return std::string();
    const size_t line = all.rfind('\n', at);
    return all.substr(line == std::string::npos ? 0 : line + 1);
  }
  // The whole log, every run's lines.
  std::string Log() { return m.files.Content(kRunLog); }
  std::vector<Text> Messages() const { return m.ui.MessageTexts(); }
  bool Contains(TextView entry) const {
    for (const Text& t : timeline)
      if (t == entry) return true;
    return false;
  }
};

inline std::vector<std::string> Utf8All(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts)
    out.push_back(ToUtf8(t));
  return out;
}

// The RegAsm commands ran inside the caspol window: caspol started by its full path, every
// RegAsm command run, caspol ended, in that order.
inline void ExpectRegAsmWithSecurityOff(const GreenBench& b) {
  const std::string caspol =
      "\"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe\" -security off";
  const std::vector<std::string> trace = Utf8All(b.m.processes.trace);
  auto at = std::find(trace.begin(), trace.end(), "start " + caspol);
  ASSERT_NE(at, trace.end());
  ASSERT_FALSE(b.scripts.empty());
  const std::vector<Text>& regasm = b.scripts.back();
  ASSERT_GE(size_t(trace.end() - at), 1 + regasm.size() + 1);
  for (size_t i = 0; i < regasm.size(); ++i)
    EXPECT_EQ(at[1 + i], "run " + ToUtf8(regasm[i]));
  EXPECT_EQ(at[1 + regasm.size()], "end " + caspol);
}

}  // namespace fl::test
