// The registration scripts as temp.bat receives them, line by line, in both modes, and the
// six desktop shortcuts.
#include <gtest/gtest.h>

#include "green/scripts.h"
#include "green/shortcuts.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

struct Script {
  std::vector<std::string> lines;  // the commands run, in the order they were started
  std::vector<std::string> trace;
  int position_gain = 0;
  int repaints = 0;
};

using Operation = void (*)(const ProcedureContext&, RegisterMode);

// Runs one registration routine for a form whose program folder is root and returns the
// commands it ran.
Script RunScript(TextView root, Operation op, bool mType, bool regasm4 = true) {
  test::FakeMachine m;
  m.env.exe = Text(root) + u"\\fernlight.exe";
  m.files.AddDirectory(root);
  if (regasm4) m.files.AddFile(test::kRegAsmPath);
  TMainForm f(m.services());
  f.FormCreate();
  test::Progress bar;
  bar.SetMax(1000);
  bar.SetPosition(3);
  Script s;
  m.processes.on_run = [&](TextView cmd) {
    s.lines.push_back(ToUtf8(cmd));
    return 0;
  };
  const int repaints = m.ui.repaints;
  Services sv = m.services();
  op(test::ContextOf(f, sv, bar), mType ? RegisterMode::Register : RegisterMode::Unregister);
  s.trace = test::Utf8All(m.processes.trace);
  s.position_gain = bar.Position() - 3;
  s.repaints = m.ui.repaints - repaints;
  return s;
}

// The quoted relative path of a template line: "bin\x.dll" or "bin64\x.dll".
std::string PathOf(const std::string& line) {
  const size_t end = line.rfind('"');
  const size_t start = line.rfind('"', end - 1);
  return line.substr(start + 1, end - start - 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find('\\');
  const size_t dot = path.rfind('.');
  return path.substr(slash + 1, dot - slash - 1);
}

// Expected command for a template line, built from its file path alone, as cmd would run
// the script's line (the Windows folder in place of %WINDIR%).
std::string Expected(const std::string& op, bool reg, const std::string& root,
                     const std::string& path) {
  const bool bin = path.rfind("bin\\", 0) == 0;
  const std::string abs = bin ? root + "\\" + path : path;
  if (op == "Gacutil") {
    if (reg) return "gacutil.exe /if \"" + abs + "\"";
    return bin ? "gacutil.exe /uf " + BaseName(path)
               : "gacutil.exe /uf \"" + path.substr(0, path.rfind('.'));
  }
  if (op == "RegSvr")
    return std::string("\"bin\\tregsvr.exe\" -q ") + (reg ? "" : "-u ") + "\"" + path + "\"";
  return std::string("\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" ") +
         (reg ? "" : "/unregister ") + "\"" + abs + "\"";
}

TEST(Scripts, EveryLineRewrittenForModeAndFolder) {
  const std::pair<const char*, Operation> ops[] = {
      {"Gacutil", &Gacutil}, {"RegSvr", &RegSvr}, {"RegAsm", &RegAsm}};
  const TemplateStore store;
  for (const auto& [name, op] : ops) {
    const std::vector<Text> source = SplitLines(store.Get(FromUtf8(name)));
    ASSERT_EQ(source.size(), 178u);
    for (const char* root : {"D:\\RAD\\11.3", "D:\\Program Files\\RAD"}) {
      for (bool reg : {true, false}) {
        SCOPED_TRACE(std::string(name) + " " + root + (reg ? " register" : " unregister"));
        const Script s = RunScript(FromUtf8(root), op, reg);
        // One command per library, each run by the program itself and counted on the bar;
        // the "@echo OFF" line and the two empty lines are no commands.
        ASSERT_EQ(s.lines.size(), 175u);
        EXPECT_EQ(s.position_gain, 175);
        EXPECT_EQ(s.repaints, 0);
        EXPECT_EQ(source[0], u"@echo OFF");
        EXPECT_EQ(source[144], u"");
        EXPECT_EQ(source[169], u"");
        int bin64 = 0;
        size_t at = 0;
        for (size_t i = 0; i < 178; ++i) {
          if (i == 0 || i == 144 || i == 169) continue;
          const std::string path = PathOf(ToUtf8(source[i]));
          bin64 += path.rfind("bin64\\", 0) == 0;
          EXPECT_EQ(s.lines[at++], Expected(name, reg, root, path)) << "line " << i + 1;
        }
        EXPECT_EQ(bin64, 24);
        std::vector<std::string> runs;
        for (const std::string& line : s.lines)
          runs.push_back("run " + line);
        EXPECT_EQ(s.trace, runs);
      }
    }
  }
}

TEST(Scripts, DocumentedLines) {
  const char16_t* root = u"D:\\RAD\\11.3";
  auto lines = [&](Operation op, bool reg) { return RunScript(root, op, reg).lines; };
  using L = std::vector<std::string>;
  auto has = [](const L& l, const std::string& line) {
    return std::find(l.begin(), l.end(), line) != l.end();
  };
  EXPECT_TRUE(has(lines(&Gacutil, true),
                  "gacutil.exe /if \"D:\\RAD\\11.3\\bin\\Borland.Studio.ToolsAPI.dll\""));
  const L gac_un = lines(&Gacutil, false);
  EXPECT_TRUE(has(gac_un, "gacutil.exe /uf Borland.Studio.ToolsAPI"));
  EXPECT_TRUE(has(gac_un, "gacutil.exe /uf Embarcadero.Modeling.CORE"));
  EXPECT_TRUE(has(gac_un, "gacutil.exe /uf stdvcl40"));
  EXPECT_EQ(lines(&RegAsm, false)[0],
            "\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" /unregister "
            "\"D:\\RAD\\11.3\\bin\\bccbrow.dll\"");
  EXPECT_TRUE(has(lines(&RegSvr, true), "\"bin\\tregsvr.exe\" -q \"bin64\\borlndmm.dll\""));
  EXPECT_TRUE(has(lines(&RegSvr, false), "\"bin\\tregsvr.exe\" -q -u \"bin64\\borlndmm.dll\""));
  EXPECT_EQ(RunScript(u"D:\\Program Files\\RAD", &Gacutil, true).lines[0],
            "gacutil.exe /if \"D:\\Program Files\\RAD\\bin\\bccbrow.dll\"");
  // A "%" in the folder reaches each command as it is (the script writes it "%%", which cmd
  // reads as one "%"); unregistering by name drops the folder as before.
  const char16_t* percent = u"D:\\RAD 100% Studio";
  EXPECT_EQ(RunScript(percent, &Gacutil, true).lines[0],
            "gacutil.exe /if \"D:\\RAD 100% Studio\\bin\\bccbrow.dll\"");
  EXPECT_EQ(RunScript(percent, &Gacutil, false).lines[0], "gacutil.exe /uf bccbrow");
  EXPECT_EQ(RunScript(percent, &RegAsm, false).lines[0],
            "\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" /unregister "
            "\"D:\\RAD 100% Studio\\bin\\bccbrow.dll\"");
  const TemplateStore store;
  EXPECT_TRUE(ContainsNoCase(GacutilScript(store, percent, RegisterMode::Register),
                             u"gacutil.exe /if \"D:\\RAD 100%% Studio\\bin\\bccbrow.dll\""));
  // Without Framework 4 the script is run as rewritten for the mode all the same.
  EXPECT_EQ(RunScript(root, &RegAsm, true, false).lines,
            RunScript(root, &RegAsm, true, true).lines);
}

// The registration commands never go through a batch file.
TEST(Scripts, NoBatchFileIsWritten) {
  test::FakeMachine m;
  m.env.exe = u"C:\\RAD\\fernlight.exe";
  m.files.AddDirectory(u"C:\\RAD");
  m.files.read_only_prefixes = {u"C:\\RAD\\temp.bat"};
  TMainForm f(m.services());
  f.FormCreate();
  test::Progress bar;
  bar.SetMax(1000);
  bar.SetPosition(5);
  Services sv = m.services();
  RegSvr(test::ContextOf(f, sv, bar), RegisterMode::Register);
  EXPECT_EQ(bar.Position(), 5 + 175);
  EXPECT_FALSE(m.files.FileExists(u"C:\\RAD\\temp.bat"));
  EXPECT_EQ(m.processes.trace.size(), 175u);
}

TEST(Shortcuts, SixLinksToTheIdeInOrder) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  Services sv = b.m.services();
  const Text desk = b.m.shell.desktop;
  b.m.files.AddFile(desk + u"\\Delphi 11.lnk", "old");
  b.m.files.AddFile(desk + u"\\Other.lnk", "mine");
  CreateLink(sv, f.FPath);
  const char16_t* names[] = {u"\\Delphi 11.lnk",     u"\\Delphi 11 (DPI Unaware).lnk",
                             u"\\C++Builder 11.lnk", u"\\C++Builder 11 (DPI Unaware).lnk",
                             u"\\RAD Studio 11.lnk", u"\\RAD Studio 11 (DPI Unaware).lnk"};
  const char16_t* args[] = {u"\"-pDelphi\"",
                            u"\"/highdpi:unaware\" \"-pDelphi\"",
                            u"\"-pCBuilder\"",
                            u"\"/highdpi:unaware\" \"-pCBuilder\"",
                            u"",
                            u"\"/highdpi:unaware\""};
  ASSERT_EQ(b.m.shell.link_order.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(ToUtf8(names[i]));
    EXPECT_TEXT(b.m.shell.link_order[i], desk + names[i]);
    const ShellLinkData& link = b.m.shell.links.at(desk + names[i]);
    EXPECT_TEXT(link.target, u"C:\\RAD\\Studio\\bin\\bds.exe");
    EXPECT_TEXT(link.working_directory, u"C:\\RAD\\Studio\\bin\\");
    EXPECT_TEXT(link.arguments, args[i]);
  }
  // The old file of the first name went before its link was written; others stay.
  EXPECT_EQ(test::Utf8All(b.timeline),
            (std::vector<std::string>{"delete C:\\Users\\dev\\Desktop\\Delphi 11.lnk"}));
  EXPECT_EQ(b.m.files.Content(desk + u"\\Other.lnk"), "mine");

  // DeleteLink removes whichever of the six exist and nothing else.
  b.timeline.clear();
  b.m.files.AddFile(desk + u"\\RAD Studio 11.lnk");
  b.m.files.AddFile(desk + u"\\C++Builder 11 (DPI Unaware).lnk");
  DeleteLink(sv);
  EXPECT_EQ(
      test::Utf8All(b.timeline),
      (std::vector<std::string>{"delete C:\\Users\\dev\\Desktop\\C++Builder 11 (DPI Unaware).lnk",
                                "delete C:\\Users\\dev\\Desktop\\RAD Studio 11.lnk"}));
  EXPECT_TRUE(b.m.files.FileExists(desk + u"\\Other.lnk"));
}

TEST(Shortcuts, NoDesktopWritesNothing) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  Services sv = b.m.services();
  b.m.shell.desktop.clear();
  CreateLink(sv, f.FPath);
  DeleteLink(sv);
  EXPECT_TRUE(b.m.shell.link_order.empty());
  EXPECT_TRUE(b.timeline.empty());
}

}  // namespace
}  // namespace fl
