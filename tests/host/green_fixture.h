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
// value gets it, a removed key goes. The rest of the text is left to the tests that read it.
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
  explicit GreenBench(bool is64) {
    const Text r = kRoot;
    LayOutInstallation(m, r, is64);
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
  }

  void SetVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    m.shell.versions[Text(kRoot) + u"\\bin\\bds.exe"] = {VersionQuery::Ok, (a << 16) | b,
                                                         (c << 16) | d};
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
    const Text r = kRoot;
    m.processes.on_run = [this, r](TextView cmd) {
      const auto code = exit_codes.find(Text(cmd));
      if (code != exit_codes.end() && code->second == -1) {
        timeline.push_back(u"cannot start " + Text(cmd));
        return -1;
      }
      const int32_t exit_code = code == exit_codes.end() ? 0 : code->second;
      if (cmd == RegImportLine(r + u"\\temp.reg")) {
        imports.push_back(Utf16FileText(m.files.ReadFile(r + u"\\temp.reg")));
        if (editor_imports) ImportVersionKey(m, imports.back());
        timeline.push_back(u"reg");
      } else if (cmd == BatchLine(r + u"\\temp.bat")) {
        batches.push_back(m.files.Content(r + u"\\temp.bat"));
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
      if (path == kRunLog || path == u"C:\\ProgramData\\FernlightProtected") return;
      if (StartsWith(path, u"C:\\ProgramData\\Fernlight\\")) {
        if (record_state_writes) timeline.push_back(u"record");
        return;
      }
      const Text rel = Relative(path);
      if (rel != u"temp.reg" && rel != u"temp.bat") timeline.push_back(u"write " + rel);
    };
    m.files.on_delete = [this](TextView path) {
      if (StartsWith(path, u"C:\\ProgramData\\Fernlight\\")) {
        if (record_state_writes) timeline.push_back(u"record gone");
        return;
      }
      timeline.push_back(u"delete " + Relative(path));
    };
    m.ui.on_repaint = [this] {
      if (record_repaints) timeline.push_back(u"+");
    };
    return *form;
  }

  // Simulates regedit creating the version key, so that CheckRAD has something to find.
  void ImportCreatesVersionKey() {
    auto inner = m.processes.on_run;
    m.processes.on_run = [this, inner](TextView cmd) {
      if (cmd == RegImportLine(Text(kRoot) + u"\\temp.reg"))
        m.registry.Ensure(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0");
      return inner(cmd);
    };
  }

  // The tool of a registration command, empty for any other command.
  static Text RegistrationTool(TextView cmd) {
    if (StartsWith(cmd, u"gacutil.exe ")) return u"gacutil";
    if (StartsWith(cmd, u"\"bin\\tregsvr.exe\" ")) return u"tregsvr";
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
  // The final message of a run that got under way and had nothing fail.
  static Text Done(TextView success) { return Text(success) + u"\n\n运行记录：" + kRunLog; }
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

// The RegAsm commands ran inside the caspol window: debug rights taken, the security batch
// started, every RegAsm command run, caspol stopped, in that order.
inline void ExpectRegAsmWithSecurityOff(const GreenBench& b) {
  const std::vector<std::string> trace = Utf8All(b.m.processes.trace);
  auto at = std::find(trace.begin(), trace.end(), "debug 1");
  ASSERT_NE(at, trace.end());
  ASSERT_FALSE(b.scripts.empty());
  const std::vector<Text>& regasm = b.scripts.back();
  ASSERT_GE(size_t(trace.end() - at), 2 + regasm.size() + 1);
  EXPECT_EQ(
      std::vector<std::string>(at, at + 2),
      (std::vector<std::string>{
          "debug 1",
          "start \"C:\\Windows\\system32\\cmd.exe\" /S /C \"\"C:\\RAD\\Studio\\security.bat\"\""}));
  for (size_t i = 0; i < regasm.size(); ++i)
    EXPECT_EQ(at[2 + i], "run " + ToUtf8(regasm[i]));
  EXPECT_EQ(at[2 + regasm.size()], "kill caspol.exe");
}

}  // namespace fl::test
