// Text files, file search and the shared apply-and-run operations against the fakes: the
// exact bytes written, the commands run and what the files hold when they run.
#include <gtest/gtest.h>

#include <stdexcept>

#include "green/run_log.h"
#include "system/commands.h"
#include "system/file_search.h"
#include "system/folders.h"
#include "system/text_files.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::BatchLine;
using test::FakeMachine;
using test::FakeProcesses;
using test::RegImportLine;

constexpr char16_t kRoot[] = u"C:\\RAD\\Studio";

Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes)
    out.push_back(static_cast<uint8_t>(b));
  return out;
}

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The code a SystemError carries; 0 when the call did not throw one.
template <typename F>
uint32_t ErrorCodeOf(F&& f) {
  try {
    f();
  } catch (const SystemError& e) {
    return e.Code();
  }
  return 0;
}

// ---------------------------------------------------------------- UTF-16 text files

TEST(SaveUnicodeText, WritesMarkTextUnchangedAndClosingCrLf) {
  struct Case {
    const char* label;
    Text text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"abc", u"abc", B({0xFF, 0xFE, 0x61, 0, 0x62, 0, 0x63, 0, 0x0D, 0, 0x0A, 0})},
      // Its own line breaks, whatever they are, stay as they stand.
      {"own line ends", u"a\nb\r\n",
       B({0xFF, 0xFE, 0x61, 0, 0x0A, 0, 0x62, 0, 0x0D, 0, 0x0A, 0, 0x0D, 0, 0x0A, 0})},
      {"lone CR", u"\r", B({0xFF, 0xFE, 0x0D, 0, 0x0D, 0, 0x0A, 0})},
      {"beyond Latin-1", u"中\U0001F600",
       B({0xFF, 0xFE, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE, 0x0D, 0, 0x0A, 0})},
      {"NUL inside", Text(u"a\0b", 3), B({0xFF, 0xFE, 0x61, 0, 0, 0, 0x62, 0, 0x0D, 0, 0x0A, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMachine m;
    m.files.AddFile(u"C:\\t\\out.reg", "old content, longer than the new one");
    SaveUnicodeText(m.files, u"C:\\t\\out.reg", c.text);
    EXPECT_EQ(m.files.ReadFile(u"C:\\t\\out.reg"), c.bytes);
  }
}

TEST(SaveUnicodeText, EmptyTextWritesNothingAtAll) {
  FakeMachine m;
  const std::string kept("\xFF\xFE\x78\x00", 4);
  m.files.AddFile(u"C:\\t\\kept.reg", kept);
  SaveUnicodeText(m.files, u"C:\\t\\kept.reg", u"");
  SaveUnicodeText(m.files, u"C:\\t\\new.reg", u"");
  EXPECT_EQ(m.files.Content(u"C:\\t\\kept.reg"), kept);
  EXPECT_FALSE(m.files.FileExists(u"C:\\t\\new.reg"));
  // Nor is a missing folder an error, since nothing is created.
  EXPECT_EQ(ErrorCodeOf([&] { SaveUnicodeText(m.files, u"C:\\missing\\x.reg", u""); }), 0u);
}

TEST(SaveUnicodeText, FileThatCannotBeCreatedRaisesTheSystemsError) {
  FakeMachine m;
  m.files.AddDirectory(u"C:\\locked");
  m.files.read_only_prefixes.push_back(u"C:\\locked");
  EXPECT_EQ(ErrorCodeOf([&] { SaveUnicodeText(m.files, u"C:\\missing\\x.reg", u"x"); }), 3u);
  EXPECT_EQ(ErrorCodeOf([&] { SaveUnicodeText(m.files, u"C:\\locked\\x.reg", u"x"); }), 5u);
  EXPECT_FALSE(m.files.FileExists(u"C:\\locked\\x.reg"));
}

// UTF-16LE bytes of a text, as a file holds them.
std::string Le(TextView text) {
  const Bytes bytes = Utf16Bytes(text);
  return std::string(bytes.begin(), bytes.end());
}

const std::string kMark("\xFF\xFE", 2);

TEST(LoadUnicodeText, DecodesAndReEndsEveryLineWithCrLf) {
  struct Case {
    const char* label;
    std::string bytes;
    Text text;
  };
  const Case cases[] = {
      {"mark, CR LF", kMark + Le(u"a\r\nb\r\n"), u"a\r\nb\r\n"},
      {"LF only", kMark + Le(u"a\nb\n"), u"a\r\nb\r\n"},
      {"lone CR", kMark + Le(u"a\rb"), u"a\r\nb\r\n"},
      {"mixed, no final break", Le(u"a\r\nb\nc\rd"), u"a\r\nb\r\nc\r\nd\r\n"},
      {"blank lines kept", Le(u"a\n\n\r\r\nb"), u"a\r\n\r\n\r\n\r\nb\r\n"},
      {"without mark", Le(u"中x"), u"中x\r\n"},
      // Only a leading mark is one; FE FF is text like any other.
      {"reversed mark is text", std::string("\xFE\xFF", 2) + Le(u"a"), u"\uFFFEa\r\n"},
      {"empty file", std::string(), u""},
      {"mark only", kMark, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMachine m;
    m.files.AddFile(u"C:\\t\\in.reg", c.bytes);
    EXPECT_TEXT(LoadUnicodeText(m.files, u"C:\\t\\in.reg"), c.text);
  }
}

TEST(LoadUnicodeText, ReadsBackWhatSaveWrote) {
  FakeMachine m;
  m.files.AddDirectory(u"C:\\t");
  SaveUnicodeText(m.files, u"C:\\t\\x.reg",
                  u"Windows Registry Editor Version 5.00\r\n\r\n[A]\n\"中\"=\"1\"");
  EXPECT_TEXT(LoadUnicodeText(m.files, u"C:\\t\\x.reg"),
              u"Windows Registry Editor Version 5.00\r\n\r\n[A]\r\n\"中\"=\"1\"\r\n");
}

TEST(LoadUnicodeText, MissingFileRaisesTheSystemsError) {
  FakeMachine m;
  EXPECT_EQ(ErrorCodeOf([&] { LoadUnicodeText(m.files, u"C:\\t\\missing.reg"); }), 2u);
}

// ---------------------------------------------------------------- TextAround

TEST(TextAround, CutsAtTheFirstSeparator) {
  struct Case {
    Text text, separator;
    bool after;
    Text result;
  };
  const Case cases[] = {
      {u".cbproj(BDS.CBProjFile)", u"(", false, u".cbproj"},
      {u".pas(BDS.PasFile)", u"(", false, u".pas"},
      {u".pas(BDS.PasFile)", u"(", true, u"BDS.PasFile)"},
      {u"a(b(c", u"(", false, u"a"},
      {u"a(b(c", u"(", true, u"b(c"},
      {u"a=>b", u"=>", true, u"b"},
      {u".dpr", u"(", false, u""},
      {u".dpr", u"(", true, u""},
      {u"(first", u"(", false, u""},
      {u"last(", u"(", true, u""},
      {u"", u"(", false, u""},
  };
  for (const Case& c : cases)
    EXPECT_TEXT(TextAround(c.text, c.separator, c.after), c.result)
        << ToUtf8(c.text) << (c.after ? " after" : " before");
}

// ---------------------------------------------------------------- search

// Numbers, hex and times as every layer writes them.
TEST(TextFormats, NumbersHexCodePointsAndTimes) {
  const std::pair<Text, const char16_t*> cases[] = {
      {ToText(0), u"0"},
      {ToText(175), u"175"},
      {ToText(-1), u"-1"},
      {ToText(4294967295u), u"4294967295"},
      {ToText(-9223372036854775807LL - 1), u"-9223372036854775808"},
      {ToText(7, 2), u"07"},
      {ToText(123, 2), u"123"},
      {ToText(-7, 3), u"-007"},
      {HexText(0), u"0"},
      {HexText(0xFFFFFFFFu, 8), u"FFFFFFFF"},
      {HexText(7, 8), u"00000007"},
      {HexText(0xB, 0, false), u"b"},
      {HexText(0x123456789ABCDEFull, 0, false), u"123456789abcdef"},
      {CodePointText(0x3A9), u"U+03A9"},
      {CodePointText(0x5F00), u"U+5F00"},
      {CodePointText(0x1F33F), u"U+1F33F"},
      {TimeStampText({2026, 1, 2, 3, 4, 5, 999}), u"20260102030405"},
      {TimeStampText({1999, 12, 31, 23, 59, 59, 0}), u"19991231235959"},
      {TimeStampText({987, 7, 8, 0, 0, 0, 0}), u"09870708000000"},
      {DateTimeText({2026, 12, 22, 9, 5, 7, 0}), u"2026-12-22 09:05:07"},
  };
  for (const auto& [got, want] : cases)
    EXPECT_TEXT(got, want);
  Text bytes;
  for (uint8_t b : {0x00, 0x0F, 0xA0, 0xFF})
    AppendHexByte(bytes, b);
  AppendHexByte(bytes, 0xAB, false);
  EXPECT_TEXT(bytes, u"000FA0FFab");
}

TEST(MatchesMask, WildcardsAndLettersWithoutCase) {
  struct Case {
    const char16_t* name;
    const char16_t* mask;
    bool match;
  };
  const Case cases[] = {
      {u"KeyTool.exe", u"KeyTool.exe", true},
      {u"keytool.EXE", u"KeyTool.exe", true},
      {u"KeyTool.exe.bak", u"KeyTool.exe", false},
      {u"xKeyTool.exe", u"KeyTool.exe", false},
      {u"KeyTool.ex", u"KeyTool.exe", false},
      {u"a.txt", u"*.txt", true},
      {u".txt", u"*.txt", true},
      {u"a.txt.old", u"*.txt", false},
      {u"abc", u"a?c", true},
      {u"ac", u"a?c", false},
      {u"abbc", u"a?c", false},
      {u"a.b.c", u"*.*", true},
      {u"aXbXc", u"a*b*c", true},
      {u"aXbX", u"a*b*c", false},
      {u"abcbc", u"*bc", true},
      {u"mississippi", u"*sip*i", true},
      {u"", u"*", true},
      {u"x", u"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << ToUtf8(c.name) << " ~ " << ToUtf8(c.mask);
}

// The fake lists a folder's entries in the order they were made.
TEST(FindFirstFileUnder, FirstMatchOfTheDepthFirstWalkInListingOrder) {
  struct Case {
    const char* label;
    std::vector<const char16_t*> made;  // in listing order; a trailing \ makes a folder
    const char16_t* mask;
    Text found;
  };
  const Case cases[] = {
      {"top-level match listed before the folder",
       {u"KeyTool.exe", u"sub\\KeyTool.exe"},
       u"KeyTool.exe",
       u"D:\\jdk\\KeyTool.exe"},
      {"folder listed before the top-level match",
       {u"sub\\KeyTool.exe", u"KeyTool.exe"},
       u"KeyTool.exe",
       u"D:\\jdk\\sub\\KeyTool.exe"},
      {"a folder is searched whole before its next sibling",
       {u"a\\", u"b\\keytool.exe", u"a\\deep\\deeper\\KEYTOOL.EXE", u"a\\x.txt"},
       u"KeyTool.exe",
       u"D:\\jdk\\a\\deep\\deeper\\KEYTOOL.EXE"},
      {"only files match, folders are entered",
       {u"KeyTool.exe\\", u"KeyTool.exe\\inner.txt", u"z\\KeyTool.exe"},
       u"KeyTool.exe",
       u"D:\\jdk\\z\\KeyTool.exe"},
      {"wildcards",
       {u"bin\\jar.txt", u"bin\\JarSigner.exe"},
       u"jar*.EXE",
       u"D:\\jdk\\bin\\JarSigner.exe"},
      {"nothing matches", {u"bin\\java.exe", u"empty\\", u"readme.txt"}, u"KeyTool.exe", u""},
      {"empty folder", {}, u"*", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeMachine m;
    m.files.AddDirectory(u"D:\\jdk");
    m.files.AddFile(u"D:\\outside.exe");
    for (const char16_t* p : c.made) {
      const Text path = u"D:\\jdk\\" + Text(p);
      if (path.back() == u'\\')
        m.files.AddDirectory(path);
      else
        m.files.AddFile(path);
    }
    EXPECT_TEXT(FindFirstFileUnder(m.files, u"D:\\jdk", c.mask), c.found);
  }
}

TEST(FindFirstFileUnder, DirectoryIsTrimmedAndEndedWithOneBackslash) {
  FakeMachine m;
  m.files.AddFile(u"D:\\jdk\\bin\\keytool.exe");
  for (const char16_t* dir : {u"D:\\jdk", u"D:\\jdk\\", u" \tD:\\jdk\\\r\n"})
    EXPECT_TEXT(FindFirstFileUnder(m.files, dir, u"KeyTool.exe"), u"D:\\jdk\\bin\\keytool.exe")
        << ToUtf8(dir);
}

TEST(FindFirstFileUnder, MissingDirectoryRaisesTheSystemsError) {
  FakeMachine m;
  EXPECT_EQ(ErrorCodeOf([&] { FindFirstFileUnder(m.files, u"D:\\nowhere", u"*"); }), 3u);
}

// ---------------------------------------------------------------- shared operations

class OperationsTest : public testing::Test {
 protected:
  OperationsTest() { m.files.AddDirectory(kRoot); }

  // Keeps what a file holds at the moment a command line starts.
  void CaptureOnRun(TextView command, TextView file) {
    m.processes.on_run = [this, command = Text(command), file = Text(file)](TextView line) {
      if (line == command) captured.push_back(m.files.ReadFile(file));
      return 0;
    };
  }

  FakeMachine m;
  Services sv = m.services();
  ProgramContext ctx{sv, kRoot, u"echo off\rset dotNetPath=%WINDIR%\\NET\r"};
  std::vector<Bytes> captured;
};

TEST_F(OperationsTest, ApplyRegTextImportsTempRegByItsFullPath) {
  const Text line = RegImportLine(test::FakeTempFile(u"temp.reg"));
  CaptureOnRun(line, test::FakeTempFile(u"temp.reg"));
  EXPECT_TRUE(ApplyRegText(ctx, u"W\r\n[K]").Succeeded());
  EXPECT_EQ(m.processes.trace, (std::vector<Text>{u"run " + line}));
  EXPECT_EQ(m.processes.folders, (std::vector<Text>{kRoot}));
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0],
            B({0xFF, 0xFE, 'W', 0, 0x0D, 0, 0x0A, 0, '[', 0, 'K', 0, ']', 0, 0x0D, 0, 0x0A, 0}));
  // In the context's temporary folder, never in the program folder; it goes with the
  // folder when the last copy of the context does.
  EXPECT_TRUE(m.files.FileExists(test::FakeTempFile(u"temp.reg")));
  EXPECT_FALSE(m.files.FileExists(u"C:\\RAD\\Studio\\temp.reg"));
}

TEST_F(OperationsTest, ApplyRegTextWithEmptyTextImportsNothing) {
  m.files.AddFile(u"C:\\RAD\\Studio\\temp.reg", "stale");
  EXPECT_TRUE(ApplyRegText(ctx, u"").Succeeded());
  EXPECT_TRUE(m.processes.trace.empty());
  EXPECT_EQ(m.files.Content(u"C:\\RAD\\Studio\\temp.reg"), "stale");
  EXPECT_FALSE(m.files.DirectoryExists(test::kFakeRunTemp));
}

TEST_F(OperationsTest, RunBatchTextWritesAnsiLinesEndedByCrLfAndRunsThem) {
  struct Case {
    const char* label;
    Text text;
    std::string bytes;
  };
  const Case cases[] = {
      {"lone CRs, as texts built in code", u"echo off\rcd\r", "echo off\r\ncd\r\n"},
      {"CR LF, as the stored scripts", u"a\r\nb\r\n", "a\r\nb\r\n"},
      {"LF only", u"a\nb\n", "a\r\nb\r\n"},
      {"mixed, last line unended", u"a\r\nb\rc\nd", "a\r\nb\r\nc\r\nd\r\n"},
      {"blank lines kept", u"a\r\r\n\nb", "a\r\n\r\n\r\nb\r\n"},
      // The fake's code page is Latin-1, with ? for what it cannot hold.
      {"code page", u"set X=caf\u00E9 中\r", "set X=caf\xE9 ?\r\n"},
      {"empty", u"", ""},
  };
  const Text line = BatchLine(test::FakeTempFile(u"temp.bat"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m.processes.trace.clear();
    captured.clear();
    CaptureOnRun(line, test::FakeTempFile(u"temp.bat"));
    RunBatchText(ctx, c.text);
    EXPECT_EQ(m.processes.trace, (std::vector<Text>{u"run " + line}));
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], B(c.bytes));
  }
}

TEST_F(OperationsTest, ImportRegFileQuotesThePath) {
  ImportRegFile(ctx, u"D:\\My Backups\\bds 22.reg");
  EXPECT_EQ(
      m.processes.trace,
      (std::vector<Text>{u"run \"C:\\Windows\\regedit.exe\" -s \"D:\\My Backups\\bds 22.reg\""}));
}

// Windows' own programs by full path, never by a name the search could find elsewhere; the
// registry editor is the system folder's where that holds one (the 32-bit one on 64-bit
// Windows).
TEST_F(OperationsTest, WindowsProgramsAreNamedByFullPathInTheProgramFolder) {
  RunHidden(ctx, u"cmd /C copy /y .\\a b");
  RunHidden(ctx, u"\"C:\\RAD\\Studio\\Help\\H2Reg.exe\" -r");
  RunHidden(ctx, u"cmdtool x");
  ImportRegFile(ctx, u"D:\\x.reg");
  m.files.AddFile(u"C:\\Windows\\system32\\regedit.exe");
  ImportRegFile(ctx, u"D:\\x.reg");
  EXPECT_EQ(m.processes.trace,
            (std::vector<Text>{u"run \"C:\\Windows\\system32\\cmd.exe\" /D /C copy /y .\\a b",
                               u"run \"C:\\RAD\\Studio\\Help\\H2Reg.exe\" -r", u"run cmdtool x",
                               u"run \"C:\\Windows\\regedit.exe\" -s \"D:\\x.reg\"",
                               u"run \"C:\\Windows\\system32\\regedit.exe\" -s \"D:\\x.reg\""}));
  EXPECT_EQ(m.processes.folders, std::vector<Text>(5, kRoot));
}

// The window's messages are handled during a run only where the context says so (the runs
// that disable the main window), never where a click could come in the middle.
TEST_F(OperationsTest, RunsHandleWindowMessagesOnlyWhenTheContextSaysSo) {
  for (const bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "pumping" : "blocking");
    ProgramContext here{sv, kRoot, ctx.bat_header, ctx.temp, pump};
    m.processes.pumped.clear();
    ApplyRegText(here, u"x");
    RunBatchText(here, u"x");
    ImportRegFile(here, u"D:\\x.reg");
    RunHidden(here, u"cmd /C x");
    EXPECT_EQ(m.processes.pumped, std::vector<bool>(4, pump));
  }
}

// What became of the program reaches the caller whole: a start that failed is no exit code.
TEST_F(OperationsTest, ResultsOfTheRunReachTheCaller) {
  for (const int32_t code : {0, 3, FakeProcesses::kNotStarted}) {
    SCOPED_TRACE(code);
    m.processes.on_run = [code](TextView) { return code; };
    const bool started = code != FakeProcesses::kNotStarted;
    for (const RunResult& r : {ApplyRegText(ctx, u"x"), RunBatchText(ctx, u"x"),
                               ImportRegFile(ctx, u"D:\\x.reg"), RunHidden(ctx, u"cmd /C x")}) {
      EXPECT_EQ(r.started, started);
      EXPECT_EQ(r.Succeeded(), code == 0);
      if (started) {
        EXPECT_EQ(r.exit_code, uint32_t(code));
      }
    }
  }
}

TEST_F(OperationsTest, FilesThatCannotBeCreatedStopTheOperationBeforeAnythingRuns) {
  // Neither the program folder nor the user's temporary folder exists.
  m.env.vars[u"TEMP"] = u"C:\\gone\\Temp";
  ProgramContext missing{sv, u"C:\\gone", ctx.bat_header};
  bool stepped = false;
  const std::function<void()> calls[] = {
      [&] { ApplyRegText(missing, u"x"); },
      [&] { RunBatchText(missing, u"x"); },
      [&] { RunWithSecurityOff(missing, [&] { stepped = true; }); },
  };
  for (const auto& call : calls) {
    m.processes.trace.clear();
    EXPECT_EQ(ErrorCodeOf(call), 3u);
    for (const Text& line : m.processes.trace)
      EXPECT_FALSE(StartsWith(line, u"run") || StartsWith(line, u"start")) << ToUtf8(line);
  }
  EXPECT_FALSE(stepped);
}

constexpr char16_t kCaspol[] = u"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe";

// caspol itself, no batch: started by its full path in the program folder, its output in
// the temporary folder while the step runs, and ended (by its own handle) afterwards.
TEST_F(OperationsTest, RunWithSecurityOffRunsTheStepWhileCaspolRuns) {
  const Text line = u"\"" + Text(kCaspol) + u"\" -security off";
  Text program, output;
  m.processes.on_start = [&](TextView, TextView output_file) {
    output = Text(output_file);
    m.files.AddFile(output, "off");
    return true;
  };
  bool output_during = false;
  EXPECT_TRUE(RunWithSecurityOff(ctx, [&] {
    m.processes.trace.push_back(u"step");
    output_during = m.files.FileExists(output);
  }));
  EXPECT_EQ(m.processes.trace, (std::vector<Text>{u"start " + line, u"step", u"end " + line}));
  EXPECT_EQ(m.processes.folders, (std::vector<Text>{kRoot}));
  EXPECT_EQ(ToUtf8(output), ToUtf8(TempFilePath(ctx, u"security.txt")));
  EXPECT_TRUE(output_during);
  EXPECT_FALSE(m.files.FileExists(output));
  EXPECT_FALSE(m.files.FileExists(u"C:\\RAD\\Studio\\security.bat"));
}

// Without the .NET 2.0 runtime there is no policy to switch off: nothing is started and the
// step runs all the same, so RegAsm is not lost on a machine with only .NET 4.
TEST_F(OperationsTest, RunWithSecurityOffRunsTheStepAloneWithoutCaspol) {
  m.files.RemoveFile(u"C:\\Windows\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe");
  EXPECT_TRUE(RunWithSecurityOff(ctx, [&] { m.processes.trace.push_back(u"step"); }));
  EXPECT_EQ(m.processes.trace, (std::vector<Text>{u"step"}));
  EXPECT_FALSE(m.files.FileExists(TempFilePath(ctx, u"security.txt")));
}

// The step waits until caspol has written its output and, still running, writes no more: it
// is then waiting for Enter with security off. Anything else within the limit is a failure
// the caller sees, and the step does not run.
TEST_F(OperationsTest, RunWithSecurityOffStartsTheStepOnlyOnceCaspolHasSwitchedOff) {
  const Text output = TempFilePath(ctx, u"security.txt");
  struct Case {
    const char* label;
    bool starts;
    int output_at_poll;  // the poll at which caspol has written its output; -1 never
    int grows_until;     // the poll up to which it keeps writing
    int ends_at_poll;    // the poll at which the batch has ended; -1 never
    bool stepped;
  };
  const Case cases[] = {
      {"output at once, then waits", true, 0, 0, -1, true},
      {"slow to start, then waits", true, 40, 40, -1, true},
      {"writes for a while, then waits", true, 0, 20, -1, true},
      {"cannot start", false, -1, -1, -1, false},
      {"ends without leaving security off", true, 0, 0, 2, false},
      {"ends at once", true, -1, -1, 0, false},
      {"never writes", true, -1, -1, -1, false},
      {"never stops writing", true, 0, 1 << 30, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m.processes.trace.clear();
    int poll = 0;
    m.processes.on_start = [&](TextView, TextView) { return c.starts; };
    m.processes.still_running = [&]() {
      const int now = poll++;
      if (c.output_at_poll >= 0 && now >= c.output_at_poll && now <= c.grows_until)
        m.files.AddFile(output, std::string(size_t(now + 1), 'x'));
      return c.ends_at_poll < 0 || now < c.ends_at_poll;
    };
    bool stepped = false;
    EXPECT_EQ(RunWithSecurityOff(
                  ctx, [&] { stepped = true; }, 10000),
              c.stepped);
    EXPECT_EQ(stepped, c.stepped);
    ASSERT_FALSE(m.processes.trace.empty());
    // Ended when it was started, and only then.
    EXPECT_EQ(m.processes.trace.back(),
              Text(c.starts ? u"end " : u"start ") + u"\"" + kCaspol + u"\" -security off");
    EXPECT_FALSE(m.files.FileExists(output));
    // The wait is bounded: 10 s in polls of 50 ms, plus caspol's end.
    EXPECT_LE(poll, 10000 / 50 + 2);
  }
}

// Security must not stay off because the step failed.
TEST_F(OperationsTest, RunWithSecurityOffEndsCaspolAndRemovesItsOutputWhenTheStepThrows) {
  for (bool system_error : {true, false}) {
    SCOPED_TRACE(system_error ? "SystemError" : "other exception");
    m.processes.trace.clear();
    auto step = [&] {
      m.processes.trace.push_back(u"step");
      if (system_error) throw SystemError(32, u"in use");
      throw std::runtime_error("boom");
    };
    if (system_error)
      EXPECT_EQ(ErrorCodeOf([&] { RunWithSecurityOff(ctx, step); }), 32u);
    else
      EXPECT_THROW(RunWithSecurityOff(ctx, step), std::runtime_error);
    ASSERT_FALSE(m.processes.trace.empty());
    EXPECT_EQ(m.processes.trace.back(), u"end \"" + Text(kCaspol) + u"\" -security off");
    EXPECT_FALSE(m.files.FileExists(TempFilePath(ctx, u"security.txt")));
  }
}

// A caspol that cannot be ended leaves security off: that is an error naming it, never a
// step that ended well; the step's own error, when it has one, is the one that goes on.
TEST_F(OperationsTest, RunWithSecurityOffFailsWhenCaspolCannotBeEnded) {
  m.processes.ends = false;
  Services sv = m.services();
  RunLog log(sv, u"绿化", nullptr);
  const ProgramContext logged{log.Sv(), ctx.program_folder, ctx.bat_header, ctx.temp};
  bool stepped = false;
  try {
    RunWithSecurityOff(logged, [&] { stepped = true; });
    ADD_FAILURE() << "did not throw";
  } catch (const Error& e) {
    EXPECT_TRUE(ContainsNoCase(e.Message(), kCaspol)) << ToUtf8(e.Message());
  }
  EXPECT_TRUE(stepped);
  EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), u"  无法结束进程：caspol.exe"), 1);
  EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), u"  结束进程：caspol.exe"), 0);
  EXPECT_EQ(ErrorCodeOf([&] { RunWithSecurityOff(ctx, [] { throw SystemError(32, u"in use"); }); }),
            32u);
}

}  // namespace
}  // namespace fl
