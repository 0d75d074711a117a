// The green procedure end to end against the fakes: its full trace on 32- and 64-bit
// Windows, what it imports and writes, and how it ends.
#include <gtest/gtest.h>

#include "green/procedures.h"
#include "system/protected_folder.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

std::vector<Text> ExpectedGreenTimeline(bool is64) {
  std::vector<Text> t;
  auto add = [&t](std::initializer_list<TextView> entries) {
    for (TextView e : entries)
      t.emplace_back(e);
  };
  add({u"reg", u"+",
       u"run \"C:\\RAD\\Studio\\instsvc.exe\" install "
       u"\"C:\\RAD\\Studio\\InterBase2020\" instance gds_db",
       u"run \"C:\\RAD\\Studio\\instreg.exe\" install "
       u"\"C:\\RAD\\Studio\\InterBase2020\" instance gds_db "
       u"\"C:\\RAD\\Studio\\Extra\\InterBase\\gds_db\""});
  for (int i = 0; i < 13; ++i)
    add({u"reg", u"+"});
  add({u"+"});
  for (int i = 0; i < 6; ++i)
    add({u"reg", u"+"});
  add({u"+"});
  for (const char16_t* n : test::kDelphiCfg)
    add({u"write bin\\" + Text(n) + u".cfg", u"+"});
  for (const char16_t* n : test::kCBuilderCfg)
    add({u"write bin\\" + Text(n) + u".cfg", u"+"});
  add({u"write bin\\rsvars.bat", u"+", u"write Extra\\dbExpress\\dbxconnections.ini", u"+",
       u"write Extra\\FireDAC\\FDConnectionDefs.ini", u"+",
       u"run \"C:\\RAD\\Studio\\Help\\Doc\\H2Reg.exe\" -r -q CmdFile=H2Reg.ini", u"+", u"+", u"reg",
       u"+"});
  // The copies by the program itself: the libraries where each bitness looks for them, the
  // fonts alone, the styles with their subfolder.
  if (is64) {
    add({u"reg", u"reg", u"reg", u"+", u"write C:\\Windows\\SysWOW64\\gds32.dll",
         u"write C:\\Windows\\Sysnative\\ibclient64.dll", u"+"});
  } else {
    add({u"reg", u"reg", u"+", u"write C:\\Windows\\system32\\gds32.dll", u"+"});
  }
  add({u"write C:\\Windows\\Fonts\\Hack-Bold.ttf", u"+", u"script tregsvr", u"script regasm",
       u"write C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\Win10IDE_Dark.vsf",
       u"write "
       u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles\\FMX\\Modern.style",
       u"+", u"reg", u"+", u"+"});
  return t;
}

// The text without its leading header line (the templates all start with it).
Text WithoutHeader(const Text& text) {
  // A joined .reg text carries this header once, at its top, so it is cut from each part that is
  // appended. If a part lacks it, the expectation reports that and the same number of characters
  // is cut all the same.
  const Text header = u"Windows Registry Editor Version 5.00";
  EXPECT_EQ(text.substr(0, header.size()), header);
  return text.substr(header.size());
}

// Every exact occurrence; at least one expected.
Text Replaced(Text text, TextView from, TextView to) {
  size_t hits = 0;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. Replacing "a" with "aa" would otherwise never end.
  for (size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    ++hits;
  }
  // With no hit the expected text would silently stay the unchanged template, so a reworded
  // template is reported here by the text that was not found.
  EXPECT_GT(hits, 0u) << ToUtf8(from);
  return text;
}

// The parameter is the bitness of the Windows being simulated: true for 64-bit.
class GreenRun : public ::testing::TestWithParam<bool> {};

TEST_P(GreenRun, FullTraceImportsAndEffects) {
  const bool is64 = GetParam();
  GreenBench b(is64);
  TMainForm& f = b.Start();
  ASSERT_EQ(f.FIs64, is64);
  f.ButtonGreen.Click();

  EXPECT_EQ(test::Utf8All(b.timeline), test::Utf8All(ExpectedGreenTimeline(is64)));
  // The bar ends full, not before: every repainted advance plus one per registration.
  EXPECT_EQ(b.Registrations(), GreenBench::Commands(is64, false));
  EXPECT_EQ(f.ProgressBar.Max(), b.Advances() + b.Registrations());
  EXPECT_EQ(f.ProgressBar.Position(), f.ProgressBar.Max());
  EXPECT_EQ(b.m.ui.processed, b.m.ui.repaints);
  // The window keeps answering while every outside command of the run runs.
  ASSERT_FALSE(b.m.processes.pumped.empty());
  EXPECT_EQ(b.m.processes.pumped, std::vector<bool>(b.m.processes.pumped.size(), true));
  EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({b.Done(u"绿化成功：）", test::kGreenLog)}));
  EXPECT_EQ(b.m.ui.messages.at(0).icon, MessageIcon::Information);
  EXPECT_EQ(test::Utf8All(b.m.ui.trace),
            test::Utf8All({u"hourglass on", u"disable", u"enable", u"hourglass off",
                           u"message " + b.Done(u"绿化成功：）", test::kGreenLog)}));

  // What was imported, in order.
  PreparedRegTexts p;
  InitReg(TemplateStore(), f.FRegPath, is64, p);
  Text bds = Replaced(p.bds_add, u"\"RegOwner\"=\"User\"", u"\"RegOwner\"=\"Ada\"");
  bds = Replaced(bds, u"\"RegCompany\"=\"\"", u"\"RegCompany\"=\"Analytical Engines\"");
  bds = Replaced(bds, u"\"Main Product Update\"=\"\"",
                 u"\"Main Product Update\"=\"Delphi 11 and C++Builder 11 Update 3\"");
  Text main = bds;
  for (const Text* part : {&p.bds_launcher_add, &p.firedac_add, &p.font_add, &p.interbase_add,
                           &p.locales_add, &p.platform_sdks_add})
    main += u"\n\r" + WithoutHeader(*part);
  main += u"\n\r";  // SharedDlls, empty
  main += u"\n\r" + WithoutHeader(p.openjdk_add);
  ASSERT_EQ(b.imports.size(), is64 ? 25u : 24u);
  EXPECT_TEXT(b.imports[0], main + u"\r\n");

  const TemplateStore store;
  size_t i = 1;
  for (const TCheckListBox* list : {&f.CheckListBoxFile, &f.CheckListBoxFileCB}) {
    for (size_t item = 0; item < list->Count(); ++item, ++i) {
      const Text ext = TextAround(list->Item(item), u"(", false);
      const Text& imported = b.imports[i];
      SCOPED_TRACE(ToUtf8(ext));
      EXPECT_TRUE(ContainsNoCase(imported, u"\\SOFTWARE\\Classes\\" + ext + u"]"));
      EXPECT_TRUE(ContainsNoCase(imported, u"\"C:\\\\RAD\\\\Studio\\\\Bin\\\\bds.exe\\\""));
      EXPECT_TEXT(imported,
                  Replaced(store.Get(ext), DefaultInstallRegPath(), f.FRegPath) + u"\r\n");
    }
  }
  EXPECT_TEXT(b.imports[i++], p.ide_fix_pack_export + u"\r\n");
  EXPECT_TEXT(b.imports[i++], p.compiler32_export + u"\r\n");
  if (is64) {
    EXPECT_TEXT(b.imports[i++], p.compiler64_export + u"\r\n");
  }
  EXPECT_TEXT(b.imports[i++], p.compiler_android_export + u"\r\n");
  EXPECT_TEXT(b.imports[i++], p.platform_sdks_add + u"\r\n");
  EXPECT_EQ(ContainsNoCase(p.compiler32_export, u"Wow6432Node"), is64);

  // RegSvr, then RegAsm inside the caspol window; no Gacutil with the first mode entry.
  // Each script's lines run by the program itself, expanded as cmd would, and no batch.
  // Only the files of each tool's kind: the servers and type libraries, the assemblies.
  ASSERT_EQ(b.scripts.size(), 2u);
  EXPECT_EQ(test::Utf8All(b.scripts[0]), test::Utf8All(b.ExpectedRegSvr(true)));
  ASSERT_EQ(b.scripts[1].size(), size_t(test::kSampleAssemblies));
  EXPECT_TRUE(GreenBench::OnAssembliesOnly(b.scripts[1]));
  EXPECT_TEXT(b.scripts[1][0],
              u"\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" "
              u"\"C:\\RAD\\Studio\\bin\\Borland.Build.Tasks.Common.dll\"");
  EXPECT_TRUE(b.batches.empty());
  test::ExpectRegAsmWithSecurityOff(b);

  // Files, registry, shortcuts.
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\dcc32.cfg"),
            "-u\"C:\\RAD\\Studio\\lib\"\r\n-$D-\r\n");
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\ilink64.cfg"),
            "-I\"C:\\RAD\\Studio\\include\"\r\n");
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\bin\\rsvars.bat"),
            "@SET BDS=C:\\RAD\\Studio\r\n@SET BDSCOMMONDIR=C:\\RAD\\Studio\r\n"
            "@SET IB=C:\\RAD\\Studio\\Extra\\InterBase\\redist\\InterBase2020\r\n"
            "@SET IB2=C:\\RAD\\Studio\\Extra\\InterBase\\redist\\InterBase2020\r\n");
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\Extra\\dbExpress\\dbxconnections.ini"),
            "Database=C:\\RAD\\Studio\\Extra\\InterBase\\gds_db\\EMPLOYEE.GDB\r\n");
  EXPECT_EQ(b.m.files.Content(Text(kRoot) + u"\\Extra\\FireDAC\\FDConnectionDefs.ini"),
            "Database=C:\\RAD\\Studio\\Extra\\Samples\\Data\\FDDEMO.SDB\r\n"
            "Database=C:\\RAD\\Studio\\Extra\\InterBase\\gds_db\\examples\\EMPLOYEE.GDB\r\n");
  EXPECT_TEXT(b.m.registry.GetString(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                                     u"AndroidPath"),
              test::kSdk);
  EXPECT_EQ(b.m.shell.link_order.size(), 6u);
  // The temporary files went to the run's own temporary folder, which went at the end.
  EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\temp.reg"));
  EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\temp.bat"));
  EXPECT_FALSE(b.m.files.FileExists(Text(kRoot) + u"\\security.txt"));
  EXPECT_FALSE(b.m.files.DirectoryExists(test::kFakeRunTemp));
  EXPECT_TRUE(b.m.files.ListDirectory(test::kFakeTemp).empty());
  // CheckRAD ran at the end and found the version key that step 24 created.
  EXPECT_TRUE(f.CheckBoxBackup11.Enabled());
}

// The generator gives the two instances the suffixes Win32 and Win64 in place of the indexes 0 and
// 1.
INSTANTIATE_TEST_SUITE_P(Bitness, GreenRun, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Win64" : "Win32"; });

TEST(Green, TwiceRepeatsEveryStep) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  // Both lists are copied, because the originals are cleared before the second click so that they
  // hold the second run alone.
  const std::vector<Text> first = b.timeline;
  const std::vector<Text> first_imports = b.imports;
  b.timeline.clear();
  b.imports.clear();
  f.ButtonGreen.Click();
  EXPECT_EQ(test::Utf8All(b.timeline), test::Utf8All(first));
  // InitReg rebuilt the BDS text, so the owner entry was rewritten from the template again.
  EXPECT_EQ(test::Utf8All(b.imports), test::Utf8All(first_imports));
  EXPECT_EQ(b.Messages().size(), 2u);
  // Links are kept by their path, so the six of the second run replace the first six and do not
  // add to them.
  EXPECT_EQ(b.m.shell.links.size(), 6u);
}

// Each failing precondition shows its message with its icon and changes nothing.
TEST(Green, PreconditionsStopWithTheirMessage) {
  const Text not_rad = u"当前路径不是RAD Studio路径，需要将本程序放在RAD Studio的根目录";
  // The found version is the part that varies; the sentences around it are shared by the cases in
  // which bds.exe exists but its version is not accepted.
  auto only_112 = [](TextView found) {
    return u"绿化程序只适合RAD Studio 11.2！\n" + Text(found) +
           u"；支持的版本是28.0.46141.937（RAD Studio 11.2）及以后的28.x版本。";
  };
  struct Case {
    const char* name;
    std::function<void(GreenBench&)> arrange;
    Text message;
    MessageIcon icon;
  };
  const Case cases[] = {
      {"no bin folder", [](GreenBench& b) { b.m.env.exe = u"C:\\Elsewhere\\fernlight.exe"; },
       not_rad, MessageIcon::Error},
      {"bin without bds.exe",
       [](GreenBench& b) { b.m.files.RemoveFile(Text(kRoot) + u"\\bin\\bds.exe"); }, not_rad,
       MessageIcon::Error},
      {"no version information", [](GreenBench& b) { b.m.shell.versions.clear(); },
       only_112(u"bin\\bds.exe没有版本信息"), MessageIcon::Information},
      {"bin is a file",
       [](GreenBench& b) {
         // The program is moved to a folder where "bin" exists as a file, so the message gains a
         // second line that says so. The plain case above has no "bin" there at all and shows the
         // first line alone.
         b.m.env.exe = u"C:\\Elsewhere\\fernlight.exe";
         b.m.files.AddFile(u"C:\\Elsewhere\\bin");
       },
       not_rad + u"\n“C:\\Elsewhere\\bin”是文件，不是文件夹。", MessageIcon::Error},
      {"bds.exe is a folder",
       [](GreenBench& b) {
         // The file goes first, so the path is left as a folder only.
         b.m.files.RemoveFile(Text(kRoot) + u"\\bin\\bds.exe");
         b.m.files.AddDirectory(Text(kRoot) + u"\\bin\\bds.exe");
       },
       not_rad + u"\n“C:\\RAD\\Studio\\bin\\bds.exe”是文件夹，不是文件。", MessageIcon::Error},
      {"version unreadable",
       [](GreenBench& b) {
         b.m.shell.versions[Text(kRoot) + u"\\bin\\bds.exe"].result = VersionQuery::Error;
       },
       only_112(u"bin\\bds.exe的版本信息无法读取"), MessageIcon::Information},
      {"11.1", [](GreenBench& b) { b.SetVersion(28, 0, 44500, 8973); },
       only_112(u"bin\\bds.exe的版本是28.0.44500.8973，比RAD Studio 11.2旧"),
       MessageIcon::Information},
      // A number, not a text: "5" sorts after "46141", yet build 5 is older.
      {"build 28.0.5.0", [](GreenBench& b) { b.SetVersion(28, 0, 5, 0); },
       only_112(u"bin\\bds.exe的版本是28.0.5.0，比RAD Studio 11.2旧"), MessageIcon::Information},
      {"RAD Studio 12", [](GreenBench& b) { b.SetVersion(29, 0, 50491, 5718); },
       only_112(u"bin\\bds.exe的版本是29.0.50491.5718，比RAD Studio 11新"),
       MessageIcon::Information},
      {"no .NET 4", [](GreenBench& b) { b.m.files.RemoveFile(test::kRegAsmPath); },
       u"没有安装Microsoft .NET Framework 4.5，无法进行绿化。", MessageIcon::Information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(true);
    // The folder is added in every case, though just two of them move the program into it.
    b.m.files.AddDirectory(u"C:\\Elsewhere");
    c.arrange(b);
    TMainForm& f = b.Start();
    f.CheckBoxCheckAndroid.SetChecked(true);
    // The maximum is read after the box is checked and before the click, so the comparison below
    // shows that a refused run leaves the bar's range alone.
    const int max = f.ProgressBar.Max();
    f.ButtonGreen.Click();
    EXPECT_EQ(test::Utf8All(b.Messages()), test::Utf8All({c.message}));
    EXPECT_EQ(b.m.ui.messages.at(0).icon, c.icon);
    EXPECT_TRUE(b.timeline.empty());
    // The message is the sole entry: the hourglass and the disabling of the form come after the
    // preconditions.
    EXPECT_EQ(test::Utf8All(b.m.ui.trace), test::Utf8All({u"message " + c.message}));
    EXPECT_EQ(f.ProgressBar.Max(), max);
    // An empty text shows that the run stopped before the import texts were built.
    EXPECT_TRUE(f.FRegTexts.bds_add.empty());
  }
}

// A copy that lacks a package of the image: greening leaves its value out, names it in the
// log and counts it in the message; a package that carries its own description gets it,
// on one line; ungreening without a record still removes the whole version key.
TEST(Green, APackageTheFolderLacksIsLeftOutAndNamed) {
  GreenBench b(false);
  const Text bin = Text(test::kRoot) + u"\\bin\\";
  b.m.files.RemoveFile(bin + u"dclsmp280.bpl");
  b.m.files.AddFile(bin + u"dcldb280.bpl",
                    test::AsContent(test::BuildPe(test::PeShape().Resource(test::Description(
                        u"Embarcadero \"Database\" Components\r\n[HKEY_CURRENT_USER\\X]")))));
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  ASSERT_FALSE(b.imports.empty());
  const Text& main = b.imports[0];
  EXPECT_EQ(main.find(u"dclsmp280.bpl"), Text::npos);
  EXPECT_NE(
      main.find(u"\r\n\"$(BDS)\\\\bin\\\\dcldb280.bpl\"=\"Embarcadero \\\"Database\\\" Components "
                u"[HKEY_CURRENT_USER\\\\X]\"\r\n"),
      Text::npos);
  EXPECT_NE(main.find(u"\"$(BDS)\\\\bin\\\\dclxml280.bpl\"=\"dclxml280.bpl\""), Text::npos);
  EXPECT_EQ(b.Messages().back(), Text(u"绿化成功：）\n1个IDE包、专家或工具的文件不在程序目录中，没"
                                      u"有写入注册表（见运行记录）\n") +
                                     b.Done(u"", test::kGreenLog).substr(1));
  EXPECT_NE(b.Log(test::kGreenLog)
                .find("文件不在程序目录中，没有写入：HKEY_LOCAL_"
                      "MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0\\Known "
                      "Packages：C:\\RAD\\Studio\\bin\\dclsmp280.bpl"),
            std::string::npos)
      << b.Log(test::kGreenLog);
}

TEST(Green, VersionTextSetsTheUpdateLevel) {
  struct Case {
    uint32_t c, d;
    const char16_t* update;  // null: the value stays empty
  };
  // Updates 2 and 3 need their exact version, while a version above 28.0.47991.2819 counts as
  // Update 4. So 47991.10000 is Update 4, since 10000 is greater than 2819, while 46141.9999 lies
  // between the two named versions and gets no name.
  const Case cases[] = {
      {46141, 937, u"Delphi 11 and C++Builder 11 Update 2"},
      {47991, 2819, u"Delphi 11 and C++Builder 11 Update 3"},
      {48361, 3236, u"Delphi 11 and C++Builder 11 Update 4"},
      {47000, 1, nullptr},     // between the two named versions
      {46141, 9999, nullptr},  // between the two as numbers
      {46141, 1000, nullptr},  // accepted: "1000" sorts before "937" only as text
      {47991, 10000, u"Delphi 11 and C++Builder 11 Update 4"},  // "10000" before "2819" as text
  };
  for (const Case& c : cases) {
    GreenBench b(false);
    b.SetVersion(28, 0, c.c, c.d);
    TMainForm& f = b.Start();
    // The trace is set after Start because the version text is taken from the form.
    SCOPED_TRACE(ToUtf8(f.FBDSVersion));
    f.ButtonGreen.Click();
    ASSERT_FALSE(b.imports.empty());
    const Text& main = b.imports[0];
    if (c.update != nullptr) {
      // The closing "\r\n" makes the match cover the whole value, so nothing may follow the update
      // number.
      EXPECT_TRUE(ContainsNoCase(main, u"\"Main Product Update\"=\"" + Text(c.update) + u"\"\r\n"));
    } else {
      EXPECT_TRUE(ContainsNoCase(main, u"\"Main Product Update\"=\"\"\r\n"));
    }
    // A version without a named update is still accepted, and the run ends with the usual success
    // message.
    EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog));
  }
}

// The bar's maximum is the steps' declared advances; a step that advances otherwise is
// caught at once, so a procedure cannot end with the bar short or full too early.
TEST(ProcedureSteps, MaximumIsTheDeclaredAdvancesAndEachStepIsHeldToIt) {
  struct Case {
    const char* name;
    // The first is the number of advances the second step announces, the second how many it really
    // makes.
    int declared, made;
    bool fault;
  };
  const Case cases[] = {{"as declared", 2, 2, false},
                        {"one short", 2, 1, true},
                        {"one over", 1, 2, true},
                        {"none declared, one made", 0, 1, true},
                        {"none at all", 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeMachine m;
    test::Progress bar;
    const TemplateStore store;
    PreparedRegTexts texts;
    Services sv = m.services();
    const ProcedureContext ctx{sv, bar, store, texts, u"", u"", u"", u"", u""};
    std::vector<int> ran;
    // A step is a name, the number of advances it promises and its action. The first step promises
    // 3 and makes them with two Advance calls and one StepProgress, so both kinds count.
    const std::vector<ProcedureStep> steps = {
        {u"first", 3, [&] { ran.push_back(1), ctx.Advance(), ctx.Advance(), ctx.StepProgress(); }},
        {u"second", c.declared,
         [&] {
           ran.push_back(2);
           for (int i = 0; i < c.made; ++i)
             ctx.Advance();
         }},
        {u"third", 1, [&] { ran.push_back(3), ctx.Advance(); }},
    };
    if (c.fault) {
      EXPECT_THROW(RunSteps(ctx, steps), std::logic_error);
      // The faulty step has run by the time the error is raised, but the third is not started.
      EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    } else {
      RunSteps(ctx, steps);
      EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(bar.position, bar.max);
    }
    // The maximum is the sum of the promised advances, for example 3 + 2 + 1 = 6. It is checked
    // after faulty runs too, so it has to be set in full before the steps are finished.
    EXPECT_EQ(bar.max, 3 + c.declared + 1);
  }
}

// A step that fails ends the run there, noted as the fatal step with what the error says: a
// file error, a step's own error, a protected folder that cannot be trusted.
TEST(ProcedureSteps, AFailingStepEndsTheRunNamingWhatFailed) {
  const Text folder_refused = u"文件夹“C:\\ProgramData\\FernlightProtected”允许Everyone写入";
  const struct {
    const char* what;
    std::function<void()> fail;
    Text detail;
    Text advice;  // empty: the step's own
  } cases[] = {
      {"a file error", [] { throw SystemError(5, u"拒绝访问。"); }, u"拒绝访问。", u""},
      {"a step's own error", [] { throw StepError(u"没有找到"); }, u"没有找到", u""},
      {"a protected folder refused", [&] { throw ProtectedFolderError(folder_refused); },
       folder_refused, u"这个文件夹的问题解决之前，这一步无法完成。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeMachine m;
    test::Progress bar;
    const TemplateStore store;
    PreparedRegTexts texts;
    Services sv = m.services();
    RunLog log(sv, u"卸载", nullptr);
    ProcedureContext ctx{sv, bar, store, texts, u"", u"", u"", u"", u""};
    ctx.log = &log;
    bool later = false;
    const std::vector<ProcedureStep> steps = {
        {u"备份用户设置", 0, c.fail, u"先关闭 IDE。"},
        {u"删除注册表", 0, [&] { later = true; }},
    };
    EXPECT_FALSE(RunSteps(ctx, steps));
    EXPECT_FALSE(later);
    EXPECT_TEXT(log.Result().fatal_step, u"备份用户设置");
    EXPECT_TEXT(log.Result().fatal_detail, c.detail);
    EXPECT_TEXT(log.Result().fatal_advice, c.advice.empty() ? Text(u"先关闭 IDE。") : c.advice);
  }
}

// The closing steps let their error through on every path where nothing else is unwinding;
// while an error unwinds, it is the one that goes on, and the closing steps' own is noted.
TEST(ProcedureSteps, ClosingStepsLoseNoError) {
  std::vector<Text> notes;
  const auto failing = [] { throw SystemError(5, u"窗口无法启用"); };
  const auto note = [&notes](TextView text) { notes.emplace_back(text); };
  {
    SCOPED_TRACE("run on the normal path");
    ClosingSteps closing(failing, note);
    EXPECT_THROW(closing.Run(), SystemError);
  }
  {
    SCOPED_TRACE("a return that skipped Run");
    const auto skipped = [&] { ClosingSteps closing(failing, note); };
    EXPECT_THROW(skipped(), SystemError);
  }
  EXPECT_TRUE(notes.empty());
  try {
    ClosingSteps closing(failing, note);
    throw StepError(u"第一个错误");
  } catch (const Error& e) {
    EXPECT_TEXT(e.Message(), u"第一个错误");
  }
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(ContainsNoCase(notes[0], u"窗口无法启用")) << ToUtf8(notes[0]);
}

}  // namespace
}  // namespace fl
