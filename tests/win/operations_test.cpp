// The shared operations against the real system: Wine's regedit, cmd, shell and processes.
#include "tests/win/win_support.h"

#include <tlhelp32.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "system/commands.h"
#include "system/file_search.h"
#include "system/folders.h"
#include "system/text_files.h"
#include "tests/support/fake_ui.h"

namespace fl {
namespace {

using test::CwdGuard;
using test::Quoted;
using test::Started;
using test::StartSleeper;

// How many running processes have this image name (any case).
int CountProcesses(TextView image_name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    Text exe = FromWide(entry.szExeFile);
    exe = exe.substr(exe.find_last_of(u'\\') + 1);
    if (EqualsNoCase(exe, image_name)) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// A terminated process may stay listed for a moment: these wait for as long as it takes, and
// one that never goes keeps the test waiting until ctest's timeout.
void WaitUntilFewLeft(TextView image_name, int most) {
  while (CountProcesses(image_name) > most)
    ::Sleep(50);
}
void WaitUntilNoneLeft(TextView image_name) { WaitUntilFewLeft(image_name, 0); }

// A file deleted while another process holds it open goes once that process lets go.
void WaitUntilGone(const Text& path) {
  while (Win32FileSystem().FileExists(path))
    ::Sleep(50);
}

// Opens the gate of a stand-in (the recorder's FL_TOOL_GATE) once the stand-in waits there,
// from a thread of its own, so that the test's own thread may be held by the program's wait.
class GateOpener {
 public:
  explicit GateOpener(Text gate)
      : gate_(std::move(gate)), worker_([this] {
          while (!stop_ && !Win32FileSystem().FileExists(gate_ + u".waiting"))
            ::Sleep(20);
          if (!stop_) Win32FileSystem().WriteFile(gate_ + u".open", Bytes{});
        }) {}
  ~GateOpener() {
    stop_ = true;
    worker_.join();
    DeleteFileW(ToWide(gate_ + u".waiting").c_str());
    DeleteFileW(ToWide(gate_ + u".open").c_str());
  }
  GateOpener(const GateOpener&) = delete;
  GateOpener& operator=(const GateOpener&) = delete;

 private:
  const Text gate_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

// The size of a file, whoever holds it open; 0 when there is none.
uint64_t SizeOf(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Sets an environment variable of this process for the scope, then restores it.
class EnvGuard {
 public:
  EnvGuard(const wchar_t* name, const Text& value) : name_(name) {
    wchar_t old[4096] = {};
    had_ = GetEnvironmentVariableW(name, old, 4096) > 0;
    old_ = old;
    SetEnvironmentVariableW(name, ToWide(value).c_str());
  }
  ~EnvGuard() { SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// The system's answers, but for a Windows folder a test moves elsewhere.
class MovedWindows : public Win32Environment {
 public:
  Text WindowsFolder() override {
    return windows.empty() ? Win32Environment::WindowsFolder() : windows;
  }
  Text windows;
};

// The program folder is a fresh temporary folder, which is also the working folder, as the
// program expects of its own.
class OperationsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetCurrentDirectoryW(ToWide(dir_.path()).c_str())); }
  void TearDown() override {
    // The operations show nothing, so no user interface is ever asked.
    EXPECT_TRUE(ui_.messages.empty()) << "message shown";
    EXPECT_TRUE(ui_.dialogs.empty()) << "dialog shown";
  }

  // A key of this run under HKCU, removed at the end.
  Text TestKey(TextView stem) {
    keys_.push_back(std::make_unique<test::ScratchKey>(stem));
    return keys_.back()->path();
  }
  Text ReadValue(const Text& key, TextView name) {
    auto open = registry_.Open(RegRoot::CurrentUser, key, RegAccess::ReadOnly);
    return open ? open->ReadString(name) : u"<no key>";
  }

  test::TempDir dir_;
  CwdGuard cwd_;  // back out of dir_ before it is removed
  Win32Registry registry_;
  Win32FileSystem files_;
  Win32Processes processes_;
  Win32Shell shell_;
  MovedWindows env_;
  test::FakeUserInterface ui_;
  Services sv_{registry_, files_, processes_, shell_, env_, ui_};
  ProgramContext ctx_{sv_, dir_.path(), kBatHeader};
  std::vector<std::unique_ptr<test::ScratchKey>> keys_;
};

// Creates every missing level of a folder path.
bool MakeFolders(const Text& path) {
  for (size_t at = path.find(u'\\', 3);; at = path.find(u'\\', at + 1)) {
    const Text part = path.substr(0, at);
    if (!CreateDirectoryW(ToWide(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
    if (at == Text::npos) return true;
  }
}

Text RegScript(const Text& key, TextView body) {
  return u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + key + u"]\r\n" +
         Text(body);
}

TEST_F(OperationsTest, RunBatchTextRunsInTheProgramFolderAndIsWaitedFor) {
  // Lines ended all three ways, the last one not at all.
  RunBatchText(ctx_,
               u"echo off\r"
               u"echo %cd%>where.txt\n"
               u"set FL_SEEN=yes\r\n"
               u"echo %FL_SEEN%>set.txt\r"
               u"echo done>done.txt");
  const std::string_view bat =
      "echo off\r\necho %cd%>where.txt\r\nset FL_SEEN=yes\r\necho %FL_SEEN%>set.txt\r\n"
      "echo done>done.txt\r\n";
  EXPECT_EQ(files_.ReadFile(TempFilePath(ctx_, u"temp.bat")), Bytes(bat.begin(), bat.end()));
  EXPECT_FALSE(files_.FileExists(dir_ / u"temp.bat"));
  // Present at once: the batch had ended when the call returned.
  EXPECT_TRUE(files_.FileExists(dir_ / u"done.txt"));
  const Bytes where = files_.ReadFile(dir_ / u"where.txt");
  const Text cd = Trim(
      env_.FromAnsi(std::string_view(reinterpret_cast<const char*>(where.data()), where.size())));
  EXPECT_TRUE(EqualsNoCase(cd, dir_.path())) << ToUtf8(cd);
  const Bytes seen = files_.ReadFile(dir_ / u"set.txt");
  EXPECT_EQ(std::string(seen.begin(), seen.end()), "yes\r\n");
}

TEST_F(OperationsTest, ApplyRegTextLandsTheKeysAndAnEmptyTextImportsNothing) {
  const Text key = TestKey(u"apply");
  ApplyRegText(ctx_, RegScript(key, u"\"Name\"=\"绿化 one\"\r\n\"Path\"=\"C:\\\\RAD\\\\Studio\""));
  EXPECT_EQ(ReadValue(key, u"Name"), u"绿化 one");
  EXPECT_EQ(ReadValue(key, u"Path"), u"C:\\RAD\\Studio");

  // temp.reg still holds that text; an empty one must not import it again.
  ASSERT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, key));
  const Bytes before = files_.ReadFile(TempFilePath(ctx_, u"temp.reg"));
  ApplyRegText(ctx_, u"");
  EXPECT_FALSE(registry_.Open(RegRoot::CurrentUser, key, RegAccess::ReadOnly));
  EXPECT_EQ(files_.ReadFile(TempFilePath(ctx_, u"temp.reg")), before);
  EXPECT_FALSE(files_.FileExists(dir_ / u"temp.reg"));
}

TEST_F(OperationsTest, ImportRegFileTakesAQuotedPathWithBlanks) {
  const Text key = TestKey(u"import");
  const Text folder = dir_ / u"my backups";
  ASSERT_TRUE(CreateDirectoryW(ToWide(folder).c_str(), nullptr));
  const Text file = folder + u"\\bds 22.reg";
  SaveUnicodeText(files_, file, RegScript(key, u"\"Version\"=\"22.0\""));
  // Found by its full path, wherever the working folder is.
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(test::TestBinDir()).c_str()));
  ImportRegFile(ctx_, file);
  EXPECT_EQ(ReadValue(key, u"Version"), u"22.0");
}

// A fake Windows folder whose .NET 2.0 folder holds a caspol that runs until stopped: the
// e2e bench's recorder, which logs its command line and holds on when told to.
class SecurityOffTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    const Text net = windir_.path() + u"\\Microsoft.NET\\Framework\\v2.0.50727";
    ASSERT_TRUE(MakeFolders(net));
    ASSERT_TRUE(CopyFileW(ToWide(test::TestBinDir() + u"fl_recorder.exe").c_str(),
                          ToWide(net + u"\\caspol.exe").c_str(), FALSE));
  }

  // The command line and working folder of the recorder's first log line; false while there
  // is no whole line.
  bool ReadCommandLine(Text& line, Text& folder) {
    if (!files_.FileExists(log_)) return false;
    const Bytes bytes = files_.ReadFile(log_);
    const std::string text(bytes.begin(), bytes.end());
    const size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    const size_t first = text.find('\t');
    const size_t tab = text.find('\t', first + 1);
    line = FromUtf8(text.substr(tab + 1, end - tab - 1));
    folder = FromUtf8(text.substr(first + 1, tab - first - 1));
    return true;
  }

  test::TempDir windir_;
  test::TempDir others_;
  const Text log_ = others_ / u"tools.log";
  EnvGuard log_env_{L"FL_TOOL_LOG", log_};
  EnvGuard hold_env_{L"FL_TOOL_HOLD", u"caspol.exe"};
};

// Security must be on again however the step ends: the caspol started, and no other, ended;
// its output gone. The step starts only once caspol has written its output: the stand-in
// waits at a gate before it writes, and the gate opens only once it waits there.
TEST_F(SecurityOffTest, CaspolRunsDuringTheStepOnlyAndAnotherCaspolRunsOn) {
  // Another caspol, started elsewhere and listed in capitals.
  ASSERT_TRUE(CopyFileW(ToWide(test::TestBinDir() + u"fl_child.exe").c_str(),
                        ToWide(others_ / u"CASPOL.EXE").c_str(), FALSE));
  env_.windows = windir_.path();
  const Text gate = others_ / u"caspol-gate";
  EnvGuard gated(L"FL_TOOL_GATE", u"caspol.exe=" + gate);
  const Text output = TempFilePath(ctx_, u"security.txt");

  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws ? "step throws" : "step returns");
    Started other;
    ASSERT_TRUE(StartSleeper(others_ / u"CASPOL.EXE", other));
    DeleteFileW(ToWide(log_).c_str());

    GateOpener opener(gate);
    Text line, folder;
    bool output_during = false, caspol_done = false, batch_during = true;
    int caspols_during = 0;
    auto step = [&] {
      caspol_done = ReadCommandLine(line, folder);
      output_during = SizeOf(output) > 0;
      batch_during = files_.FileExists(dir_ / u"security.bat");
      caspols_during = CountProcesses(u"caspol.exe");
      if (throws) throw std::runtime_error("step failed");
    };
    if (throws) {
      EXPECT_THROW(RunWithSecurityOff(ctx_, step), std::runtime_error);
    } else {
      EXPECT_TRUE(RunWithSecurityOff(ctx_, step));
    }

    EXPECT_TRUE(caspol_done);
    EXPECT_TRUE(output_during) << "the step started before caspol had switched security off";
    EXPECT_FALSE(batch_during);
    EXPECT_EQ(caspols_during, 2);
    // Started itself, by its full path, with the program folder as its working folder.
    EXPECT_TRUE(EqualsNoCase(
        line, Quoted(windir_.path() + u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe") +
                  u" -security off"))
        << ToUtf8(line);
    EXPECT_TRUE(EqualsNoCase(folder, dir_.path())) << ToUtf8(folder);

    WaitUntilFewLeft(u"caspol.exe", 1);
    EXPECT_EQ(WaitForSingleObject(other.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a caspol the step did not start was ended";
    WaitUntilGone(output);
  }
}

// Without the .NET 2.0 caspol there is no policy to switch off: the step runs, and nothing
// is started.
TEST_F(SecurityOffTest, StepRunsAloneWithoutTheDotNet2Caspol) {
  const Text caspol = windir_.path() + u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe";
  ASSERT_TRUE(DeleteFileW(ToWide(caspol).c_str()));
  env_.windows = windir_.path();
  bool stepped = false, output_during = true;
  EXPECT_TRUE(RunWithSecurityOff(ctx_, [&] {
    stepped = true;
    output_during = files_.FileExists(TempFilePath(ctx_, u"security.txt"));
  }));
  EXPECT_TRUE(stepped);
  EXPECT_FALSE(output_during);
  EXPECT_FALSE(files_.FileExists(log_)) << "a tool was started";
}

// WINDIR is the user's to set: a caspol below the folder it names is never started.
TEST_F(SecurityOffTest, ACaspolWhereWindirPointsIsNotStarted) {
  EnvGuard windir(L"WINDIR", windir_.path());
  ASSERT_FALSE(EqualsNoCase(env_.WindowsFolder(), windir_.path()));
  const Text real_caspol =
      env_.WindowsFolder() + u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe";
  ASSERT_FALSE(files_.FileExists(real_caspol)) << "the prefix has a caspol of its own";
  bool stepped = false;
  EXPECT_TRUE(RunWithSecurityOff(ctx_, [&] { stepped = true; }));
  EXPECT_TRUE(stepped);
  EXPECT_FALSE(files_.FileExists(log_)) << "the caspol below WINDIR was started";
}

// A caspol that ends at once or never gets done: the step does not run, and the caller is
// told.
TEST_F(SecurityOffTest, NoStepWhenCaspolDoesNotSwitchSecurityOff) {
  const Text caspol = windir_.path() + u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe";
  env_.windows = windir_.path();
  struct Case {
    const char* label;
    const char16_t* program;  // copied over caspol.exe
    bool gated;               // held at a gate that never opens, before its output
    uint32_t limit_ms;
  };
  const Case cases[] = {
      {"caspol ends at once", u"fl_child.exe", false, 20000},
      {"caspol not done within the limit", u"fl_recorder.exe", true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeleteFileW(ToWide(caspol).c_str());
    ASSERT_TRUE(
        CopyFileW(ToWide(test::TestBinDir() + c.program).c_str(), ToWide(caspol).c_str(), FALSE));
    EnvGuard gated(L"FL_TOOL_GATE", c.gated ? u"caspol.exe=" + (others_ / u"never") : u"");
    bool stepped = false;
    EXPECT_FALSE(RunWithSecurityOff(
        ctx_, [&] { stepped = true; }, c.limit_ms));
    EXPECT_FALSE(stepped);
    WaitUntilNoneLeft(u"caspol.exe");
    WaitUntilGone(TempFilePath(ctx_, u"security.txt"));
  }
}

// Copies of regedit.exe and cmd.exe in the program folder (also the working folder) and
// first on the search path are never started: the imports and batches still work, through
// Windows' own programs.
TEST_F(OperationsTest, PlantedRegeditAndCmdAreNeverStarted) {
  test::TempDir path_dir;
  for (const Text& folder : {dir_.path(), path_dir.path()})
    for (const char16_t* name : {u"regedit.exe", u"cmd.exe"})
      ASSERT_TRUE(CopyFileW(ToWide(test::TestBinDir() + u"fl_recorder.exe").c_str(),
                            ToWide(folder + u"\\" + name).c_str(), FALSE));
  // Started, a planted copy would log its start here.
  const Text log = path_dir / u"planted.log";
  EnvGuard log_env(L"FL_TOOL_LOG", log);
  wchar_t old_path[8192] = {};
  GetEnvironmentVariableW(L"PATH", old_path, 8192);
  EnvGuard path(L"PATH", path_dir.path() + u";" + FromWide(old_path));

  const Text key = TestKey(u"planted");
  EXPECT_TRUE(ApplyRegText(ctx_, RegScript(key, u"\"A\"=\"1\"")).Succeeded());
  EXPECT_TRUE(RunBatchText(ctx_, u"echo ran>ran.txt").Succeeded());
  const Text file = dir_ / u"import.reg";
  SaveUnicodeText(files_, file, RegScript(key, u"\"B\"=\"2\""));
  EXPECT_TRUE(ImportRegFile(ctx_, file).Succeeded());
  EXPECT_TRUE(RunHidden(ctx_, u"cmd /C echo x>cmd.txt").Succeeded());

  EXPECT_EQ(ReadValue(key, u"A"), u"1");
  EXPECT_EQ(ReadValue(key, u"B"), u"2");
  EXPECT_TRUE(files_.FileExists(dir_ / u"ran.txt"));
  EXPECT_TRUE(files_.FileExists(dir_ / u"cmd.txt"));
  EXPECT_FALSE(files_.FileExists(log));
}

// The program's own working folder is never relied on: started elsewhere, the imports and
// batches act on the program folder just the same.
TEST_F(OperationsTest, AnotherWorkingFolderChangesNothing) {
  test::TempDir elsewhere;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(elsewhere.path()).c_str()));
  const Text key = TestKey(u"elsewhere");
  EXPECT_TRUE(ApplyRegText(ctx_, RegScript(key, u"\"A\"=\"1\"")).Succeeded());
  EXPECT_EQ(ReadValue(key, u"A"), u"1");
  EXPECT_TRUE(RunBatchText(ctx_, u"echo %cd%>where.txt").Succeeded());
  const Bytes where = files_.ReadFile(dir_ / u"where.txt");
  const Text cd = Trim(
      env_.FromAnsi(std::string_view(reinterpret_cast<const char*>(where.data()), where.size())));
  EXPECT_TRUE(EqualsNoCase(cd, dir_.path())) << ToUtf8(cd);
  EXPECT_TRUE(RunHidden(ctx_, u"cmd /C echo x>rel.txt").Succeeded());
  EXPECT_TRUE(files_.FileExists(dir_ / u"rel.txt"));
  EXPECT_FALSE(files_.FileExists(elsewhere / u"where.txt"));
  EXPECT_FALSE(files_.FileExists(elsewhere / u"rel.txt"));
  EXPECT_FALSE(files_.FileExists(elsewhere / u"temp.reg"));
  EXPECT_FALSE(files_.FileExists(elsewhere / u"temp.bat"));
}

// A program folder whose name cmd would otherwise split or read: blanks, parentheses, an
// ampersand.
TEST_F(OperationsTest, BatchesRunFromAFolderWithCharactersCmdTreatsSpecially) {
  const Text folder = dir_ / u"Program Files (x86) & more";
  ASSERT_TRUE(MakeFolders(folder));
  ProgramContext ctx{sv_, folder, kBatHeader};
  EXPECT_TRUE(RunBatchText(ctx, u"echo ran>ran.txt").Succeeded());
  EXPECT_TRUE(files_.FileExists(folder + u"\\ran.txt"));
}

// What the system lists, walked depth-first: the oracle for the search on a real tree.
Text FirstListed(const Text& dir, const std::vector<Text>& hits) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((ToWide(dir) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return Text();
  Text first;
  do {
    const Text name = FromWide(found.cFileName);
    if (name == u"." || name == u"..") continue;
    const Text full = dir + u"\\" + name;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      first = FirstListed(full, hits);
    else
      for (const Text& hit : hits)
        if (EqualsNoCase(hit, full)) first = full;
  } while (first.empty() && FindNextFileW(find, &found));
  FindClose(find);
  return first;
}

TEST_F(OperationsTest, FindFirstFileUnderFollowsTheSystemsListingOrder) {
  // Trees that hold a match at the top and below, so that whichever comes first in the
  // listing decides.
  struct Tree {
    std::vector<const char16_t*> files;  // relative; the hits are those named like KeyTool
  };
  const Tree trees[] = {
      {{u"KeyTool.exe", u"a\\KeyTool.exe", u"b\\readme.txt"}},
      {{u"a\\b\\c\\keytool.EXE", u"z\\KeyTool.exe", u"KeyTool.exe", u"m\\x.txt"}},
      {{u"bin\\KeyTool.exe", u"lib\\KeyTool.exe", u"jre\\bin\\KeyTool.exe", u"KeyTool.exe"}},
      {{u"KeyTool.exe\\inner\\KeyTool.exe", u"KeyTool.exe\\x.txt", u"y\\KeyTool.exe"}},
  };
  int n = 0;
  for (const Tree& tree : trees) {
    const Text root = dir_ / (u"tree" + ToText(++n));
    SCOPED_TRACE(ToUtf8(root));
    std::vector<Text> hits;
    for (const char16_t* f : tree.files) {
      const Text full = root + u"\\" + Text(f);
      ASSERT_TRUE(MakeFolders(full.substr(0, full.find_last_of(u'\\'))));
      files_.WriteFile(full, Bytes{1});
      if (EqualsNoCase(full.substr(full.find_last_of(u'\\') + 1), u"KeyTool.exe"))
        hits.push_back(full);
    }
    const Text expected = FirstListed(root, hits);
    ASSERT_FALSE(expected.empty());
    // The name as the system lists it, found whatever the letters of the mask.
    EXPECT_EQ(FindFirstFileUnder(files_, root, u"KEYTOOL.exe"), expected);
    EXPECT_EQ(FindFirstFileUnder(files_, u" " + root + u"\\ ", u"k?yT*.ExE"), expected);
    EXPECT_EQ(FindFirstFileUnder(files_, root, u"JarSigner.exe"), u"");
  }
  try {
    FindFirstFileUnder(files_, dir_ / u"missing", u"*");
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  }
}

}  // namespace
}  // namespace fl
