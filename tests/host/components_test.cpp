// The registration by file kind through the window: the tool that fits each file, of its
// bitness; the counts of registered, skipped, missing and failed; the record of what was
// registered, and ungreening that unregisters exactly that.
#include <gtest/gtest.h>

#include "green/components.h"
#include "record/mark.h"
#include "record/record_file.h"
#include "system/sha256.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;
using test::kRoot;

const Text kRegAsm32 = u"\"C:\\Windows\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" ";
const Text kRegAsm64 = u"\"C:\\Windows\\Microsoft.NET\\Framework64\\v4.0.30319\\regasm.exe\" ";

void Put(GreenBench& b, TextView listed, const Bytes& file) {
  b.m.files.AddFile(Text(kRoot) + u"\\" + Text(listed), test::AsContent(file));
}

bool Ran(const GreenBench& b, TextView command) {
  for (const auto& script : b.scripts)
    for (const Text& c : script)
      if (c == command) return true;
  return false;
}

bool LogHas(GreenBench& b, TextView log, TextView line) {
  return b.Log(log).find(ToUtf8(line)) != std::string::npos;
}

// Which tool a file of each kind gets, on 32-bit and 64-bit Windows, with and without the
// 64-bit tregsvr in bin64; a file it does not fit is skipped with the reason of its kind.
TEST(Components, EachKindGetsTheToolOfItsBitness) {
  const Bytes server64 = test::ComServer(true);
  struct Case {
    const char* name;
    Bytes file;
    bool is64;
    bool tregsvr64;
    Text command;  // empty: skipped
    const char16_t* skip_reason;
    const char16_t* log_line;
  };
  const Case cases[] = {
      {"64-bit server, 64-bit Windows, no bin64 tregsvr", server64, true, false,
       u"\"C:\\Windows\\Sysnative\\regsvr32.exe\" /s \"bin64\\midas.dll\"", nullptr,
       u"组件：bin64\\midas.dll：COM服务器（64位） → regsvr32"},
      {"64-bit server, bin64 tregsvr", server64, true, true,
       u"\"bin64\\tregsvr.exe\" -q \"bin64\\midas.dll\"", nullptr,
       u"组件：bin64\\midas.dll：COM服务器（64位） → tregsvr64"},
      {"64-bit server, 32-bit Windows", server64, false, true, u"",
       u"64位组件，32位Windows上无法注册", u"组件：bin64\\midas.dll：COM服务器（64位），不注册"},
      {"32-bit server in bin64", test::ComServer(false), true, true,
       u"\"bin\\tregsvr.exe\" -q \"bin64\\midas.dll\"", nullptr,
       u"组件：bin64\\midas.dll：COM服务器（32位） → tregsvr32"},
      {"64-bit assembly", test::Assembly(true), true, false, kRegAsm64 + u"\"bin64\\midas.dll\"",
       nullptr, u"组件：bin64\\midas.dll：程序集（64位） → regasm64"},
      {"64-bit assembly, 32-bit Windows", test::Assembly(true), false, false, u"",
       u"64位组件，32位Windows上无法注册", u"组件：bin64\\midas.dll：程序集（64位），不注册"},
      {"type library", test::BuildTypeLibrary(), false, false,
       u"\"bin\\tregsvr.exe\" -q \"bin64\\midas.dll\"", nullptr,
       u"组件：bin64\\midas.dll：类型库 → tregsvr32"},
      {"truncated server", Bytes(server64.begin(), server64.begin() + 300), true, false, u"",
       u"普通库，没有注册入口",
       u"组件：bin64\\midas.dll：普通库（文件被截断（可选头不完整）），不注册"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GreenBench b(c.is64);
    Put(b, u"bin64\\midas.dll", c.file);
    if (c.tregsvr64) b.m.files.AddFile(Text(kRoot) + u"\\bin64\\tregsvr.exe");
    b.Start().ButtonGreen.Click();
    std::vector<Text> commands;
    for (const auto& script : b.scripts)
      for (const Text& cmd : script)
        if (ContainsNoCase(cmd, u"midas")) commands.push_back(cmd);
    if (!c.command.empty()) {
      EXPECT_EQ(test::Utf8All(commands), test::Utf8All({c.command}));
    } else {
      EXPECT_TRUE(commands.empty());
      EXPECT_TRUE(ContainsNoCase(b.Messages().back(), c.skip_reason))
          << ToUtf8(b.Messages().back());
    }
    EXPECT_TRUE(LogHas(b, test::kGreenLog, c.log_line)) << b.Log(test::kGreenLog);
    EXPECT_TRUE(b.form->LastOutcome.failures.empty());
  }
}

constexpr TextView kRecords = u"C:\\ProgramData\\FernlightProtected\\records";

// The record the folder's mark names.
Text RecordFileOf(GreenBench& b) {
  GreenMark mark;
  EXPECT_TRUE(ReadMark(b.m.registry, kRoot, mark));
  return Text(kRecords) + u"\\" + mark.record;
}

PriorState RecordOf(GreenBench& b) {
  PriorState record;
  EXPECT_TRUE(LoadState(b.m.files, RecordFileOf(b), kRoot, record));
  return record;
}

bool Recorded(const PriorState& record, TextView tool, TextView file) {
  for (const RecordedRegistration& r : record.registrations)
    if (r.tool == tool && r.file == file) return true;
  return false;
}

// Greening in the original mode with one broken assembly: that one is the one failure,
// named in the log; the record lists every registration that succeeded with its tool.
// Ungreening, in the other mode and with one registered file gone, unregisters exactly
// those with the same tools; the file gone is reported and fails nothing.
TEST(Components, UngreenUnregistersExactlyWhatTheRecordLists) {
  GreenBench b(true);
  TMainForm& f = b.Start();
  const Text broken = kRegAsm32 + u"\"C:\\RAD\\Studio\\bin\\Embarcadero.Modeling.CORE.DLL\"";
  b.exit_codes[broken] = 100;
  f.ComboBoxType.SetItemIndex(1);
  f.ButtonGreen.Click();

  ASSERT_EQ(b.scripts.size(), 3u);
  EXPECT_EQ(b.scripts[0].size(), size_t(test::kSampleStrongNamed));
  EXPECT_TRUE(GreenBench::OnAssembliesOnly(b.scripts[0]));
  EXPECT_TRUE(GreenBench::OnAssembliesOnly(b.scripts[2]));
  EXPECT_TRUE(Ran(b, broken));
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures),
            test::Utf8All({u"RegAsm：" + broken + u"（退出码 100）"}));
  const Text summary =
      u"组件注册：注册" +
      FromUtf8(std::to_string(GreenBench::RegSvrCommands(true) + test::kSampleAssemblies - 1)) +
      u"个，跳过97个（普通库，没有注册入口：97个），缺少0个，失败1个";
  EXPECT_TRUE(ContainsNoCase(b.Messages().back(), summary + u"\n\n其中有1项操作没有成功"))
      << ToUtf8(b.Messages().back());
  EXPECT_TRUE(LogHas(b, test::kGreenLog, u"  命令：" + broken + u" → 退出码 100\r\n"));
  EXPECT_TRUE(LogHas(b, test::kGreenLog, u"  " + summary + u"\r\n"));

  // The record with its registrations replaced the first one, and the mark vouches for it.
  EXPECT_EQ(b.m.files.ListDirectory(Text(kRecords) + u"\\").size(), 1u);
  const PriorState record = RecordOf(b);
  EXPECT_TRUE(record.registrations_listed);
  EXPECT_EQ(record.registrations.size(), size_t(GreenBench::Commands(true, true) - 1));
  EXPECT_TRUE(Recorded(record, u"gacutil", u"bin\\Borland.Studio.ToolsAPI.dll"));
  EXPECT_TRUE(Recorded(record, u"regasm32", u"bin\\Borland.Studio.ToolsAPI.dll"));
  EXPECT_TRUE(Recorded(record, u"regsvr32", u"bin64\\midas.dll"));
  EXPECT_TRUE(Recorded(record, u"tregsvr32", u"bin\\stdvcl40.tlb"));
  EXPECT_FALSE(Recorded(record, u"regasm32", u"bin\\Embarcadero.Modeling.CORE.DLL"));
  EXPECT_FALSE(Recorded(record, u"gacutil", u"bin\\Embarcadero.Studio.Modeling.dll"));

  b.scripts.clear();
  b.timeline.clear();
  b.m.files.RemoveFile(Text(kRoot) + u"\\bin\\stdvcl40.dll");
  b.m.files.RemoveFile(Text(kRoot) + u"\\bin\\Borland.Studio.ToolsAPI.dll");
  f.ComboBoxType.SetItemIndex(0);
  f.ButtonUnGreen.Click();
  ASSERT_EQ(b.scripts.size(), 3u);
  EXPECT_EQ(b.scripts[0].size(), size_t(test::kSampleStrongNamed));
  // Out of the cache by name, the file gone or not; regasm needs the file.
  EXPECT_TRUE(Ran(b, u"gacutil.exe /uf Borland.Studio.ToolsAPI"));
  EXPECT_FALSE(
      Ran(b, kRegAsm32 + u"/unregister \"C:\\RAD\\Studio\\bin\\Borland.Studio.ToolsAPI.dll\""));
  std::vector<Text> regsvr = b.ExpectedRegSvr(false);
  std::erase(regsvr, u"\"bin\\tregsvr.exe\" -q -u \"bin\\stdvcl40.dll\"");
  EXPECT_EQ(test::Utf8All(b.scripts[1]), test::Utf8All(regsvr));
  EXPECT_EQ(b.scripts[2].size(), size_t(test::kSampleAssemblies - 2));
  EXPECT_FALSE(
      Ran(b, kRegAsm32 + u"/unregister \"C:\\RAD\\Studio\\bin\\Embarcadero.Modeling.CORE.DLL\""));
  EXPECT_TRUE(f.LastOutcome.failures.empty()) << ToUtf8(f.LastOutcome.failures.front());
  EXPECT_TRUE(LogHas(b, test::kUnGreenLog,
                     u"  组件：bin\\stdvcl40.dll：由tregsvr32注册，文件已不存在，无法注销\r\n"));
  EXPECT_TRUE(
      LogHas(b, test::kUnGreenLog,
             u"  组件：bin\\Borland.Studio.ToolsAPI.dll：由gacutil、regasm32注册 → gacutil，"
             u"文件已不存在，只按名称从程序集缓存中删除\r\n"));
  EXPECT_TRUE(
      LogHas(b, test::kUnGreenLog, u"  组件：bin\\stdvcl40.tlb：由tregsvr32注册 → tregsvr32\r\n"));
  EXPECT_TRUE(ContainsNoCase(
      b.Messages().back(),
      u"组件注销：注销" +
          FromUtf8(std::to_string(GreenBench::RegSvrCommands(true) + test::kSampleAssemblies - 3)) +
          u"个，跳过0个，缺少2个，失败0个\n\n运行记录："))
      << ToUtf8(b.Messages().back());
}

// The record with the registrations replaces the first one; a first one that cannot be
// removed is named as a failure, never left behind unsaid.
TEST(Components, ASupersededRecordThatStaysIsAFailure) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  std::vector<Text> records;
  b.m.files.on_write = [&](TextView path) {
    if (!EndsWith(path, u".state")) return;
    records.emplace_back(path);
    // The first record stays where the second one would replace it.
    if (records.size() == 2) b.m.files.read_only_prefixes = {records[0]};
  };
  f.ButtonGreen.Click();
  b.m.files.on_write = nullptr;
  b.m.files.read_only_prefixes.clear();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(b.m.files.FileExists(records[0]));
  EXPECT_EQ(EndingOf(f.LastOutcome), Ending::DoneWithFailures);
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures),
            test::Utf8All({u"无法删除被取代的记录 " + records[0]}));
  EXPECT_TEXT(RecordFileOf(b), records[1]) << "the mark names the new record";
}

// A record from before the registrations were listed: ungreening goes by each file's kind
// now, the assembly cache too, whatever the mode greening used.
TEST(Components, RecordWithoutTheListUnregistersByKind) {
  GreenBench b(false);
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  PriorState record = RecordOf(b);
  record.registrations_listed = false;
  record.registrations.clear();
  // Written as such a record was, and vouched for by its mark.
  const Text path = RecordFileOf(b);
  SaveState(b.m.files, path, record);
  GreenMark mark;
  ASSERT_TRUE(ReadMark(b.m.registry, kRoot, mark));
  mark.sha256 = Sha256Hex(Sha256(b.m.files.ReadFile(path)));
  WriteMark(b.m.registry, kRoot, mark);
  b.scripts.clear();
  f.ButtonUnGreen.Click();
  ASSERT_EQ(b.scripts.size(), 3u);
  EXPECT_EQ(b.scripts[0].size(), size_t(test::kSampleStrongNamed));
  EXPECT_EQ(test::Utf8All(b.scripts[1]), test::Utf8All(b.ExpectedRegSvr(false)));
  EXPECT_EQ(b.Messages().back(), b.Done(u"卸载成功！", test::kUnGreenLog));
}

// A listed file not in the folder is counted missing, not failed, and no tool runs on it; a
// greening with no assembly to register runs no tool on it and never switches security off.
TEST(Components, MissingFilesAreCountedNotFailed) {
  GreenBench b(false);
  for (const Text& listed : ListedFiles(TemplateStore()))
    b.m.files.RemoveFile(Text(kRoot) + u"\\" + listed);
  Put(b, u"bin\\stdvcl40.dll", test::ComServer(false));
  b.Start().ButtonGreen.Click();
  ASSERT_EQ(b.scripts.size(), 1u);
  EXPECT_EQ(test::Utf8All(b.scripts[0]),
            test::Utf8All({u"\"bin\\tregsvr.exe\" -q \"bin\\stdvcl40.dll\""}));
  for (const Text& t : b.m.processes.trace)
    EXPECT_FALSE(ContainsNoCase(t, u"caspol.exe")) << ToUtf8(t);
  EXPECT_TRUE(b.form->LastOutcome.failures.empty());
  EXPECT_EQ(b.Messages().back(), b.Done(u"绿化成功：）", test::kGreenLog,
                                        u"组件注册：注册1个，跳过0个，缺少174个，失败0个"));
  EXPECT_TRUE(LogHas(b, test::kGreenLog, u"  组件：bin\\bccbrow.dll：文件不存在\r\n"));
}

}  // namespace
}  // namespace fl
