// A main window over a fake unpacked installation, with one timeline of what greening and
// ungreening do: commands run, files written and deleted, and progress advances.
#pragma once

#include <algorithm>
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

struct GreenBench {
  FakeMachine m;
  std::unique_ptr<TMainForm> form;
  // "reg" (content in imports), "bat" (content in batches), "run <command>",
  // "write <path>", "delete <path>" (below the program folder: relative), "+" = advance.
  std::vector<Text> timeline;
  std::vector<Text> imports;
  std::vector<std::string> batches;
  bool record_repaints = true;
  // When set, the form sees this file system instead of m.files (a decorator over it).
  FileSystem* files_seen = nullptr;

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

  static Text Relative(TextView path) {
    const Text r = Text(kRoot) + u"\\";
    if (path.size() > r.size() && EqualsNoCase(path.substr(0, r.size()), r))
      return Text(path.substr(r.size()));
    return Text(path);
  }

  // Builds the form and starts recording.
  TMainForm& Start() {
    Services sv = m.services();
    form = std::make_unique<TMainForm>(
        files_seen == nullptr
            ? sv
            : Services{sv.registry, *files_seen, sv.processes, sv.shell, sv.env, sv.ui});
    form->FormCreate();
    const Text r = kRoot;
    m.processes.on_run = [this, r](TextView cmd) {
      if (cmd == RegImportLine(r + u"\\temp.reg")) {
        imports.push_back(Utf16FileText(m.files.ReadFile(r + u"\\temp.reg")));
        timeline.push_back(u"reg");
      } else if (cmd == BatchLine(r + u"\\temp.bat")) {
        batches.push_back(m.files.Content(r + u"\\temp.bat"));
        timeline.push_back(u"bat");
      } else {
        timeline.push_back(u"run " + Text(cmd));
      }
      return 0;
    };
    m.files.on_write = [this](TextView path) {
      const Text rel = Relative(path);
      if (rel != u"temp.reg" && rel != u"temp.bat") timeline.push_back(u"write " + rel);
    };
    m.files.on_delete = [this](TextView path) { timeline.push_back(u"delete " + Relative(path)); };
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

  int Advances() const {
    int n = 0;
    for (const Text& t : timeline)
      n += t == u"+";
    return n;
  }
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

// The RegAsm batch ran inside the caspol window: debug rights taken, the security batch
// started, temp.bat run, caspol stopped, in that order.
inline void ExpectRegAsmWithSecurityOff(const GreenBench& b) {
  const std::vector<std::string> trace = Utf8All(b.m.processes.trace);
  auto at = std::find(trace.begin(), trace.end(), "debug 1");
  ASSERT_NE(at, trace.end());
  ASSERT_GE(trace.end() - at, 4);
  EXPECT_EQ(
      std::vector<std::string>(at, at + 4),
      (std::vector<std::string>{
          "debug 1",
          "start \"C:\\Windows\\system32\\cmd.exe\" /S /C \"\"C:\\RAD\\Studio\\security.bat\"\"",
          "run \"C:\\Windows\\system32\\cmd.exe\" /S /C \"\"C:\\RAD\\Studio\\temp.bat\"\"",
          "kill caspol.exe"}));
}

}  // namespace fl::test
