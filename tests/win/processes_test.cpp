// The process seam: real child processes under Wine.
#include <algorithm>

#include "tests/win/win_support.h"

namespace fl {
namespace {

using test::Child;
using test::CwdGuard;
using test::Quoted;
using test::ReadUtf16File;

class ProcessesTest : public testing::Test {
 protected:
  // Started with no working folder of its own, without pumping, unless told.
  RunResult Run(TextView line, bool pump = false) {
    return processes_.RunAndWait(line, u"", SW_HIDE, pump);
  }

  Win32Processes processes_;
  test::TempDir dir_;
};

TEST_F(ProcessesTest, RunAndWaitGivesTheExitCode) {
  for (bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "pumping" : "waiting");
    for (const uint32_t code : {0u, 42u, 4294967294u}) {
      // The whole 32-bit code comes back, also one that reads as negative.
      const RunResult r = Run(Child() + u" exit " + ToText(code), pump);
      EXPECT_TRUE(r.started);
      EXPECT_EQ(r.exit_code, code);
      EXPECT_EQ(r.Succeeded(), code == 0);
    }
  }
}

// Nothing is searched for: a program not named by its full path does not start, even when
// the working folder, the program's own folder or the search path holds it.
TEST_F(ProcessesTest, RunAndWaitStartsOnlyProgramsNamedByTheirFullPath) {
  CwdGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(test::TestBinDir()).c_str()));
  const struct {
    Text line;
    DWORD error;
  } cases[] = {
      {u"fl_child.exe exit 0", ERROR_BAD_PATHNAME},
      {u"fl_child exit 0", ERROR_BAD_PATHNAME},
      {u".\\fl_child.exe exit 0", ERROR_BAD_PATHNAME},
      {u"\"fl_child.exe\" exit 0", ERROR_BAD_PATHNAME},
      {u"fl_no_such_program_here.exe", ERROR_BAD_PATHNAME},
      {u"", ERROR_BAD_PATHNAME},
      {u"\"" + test::TestBinDir() + u"fl_child.exe exit 0", ERROR_BAD_PATHNAME},  // unclosed
      {Quoted(dir_ / u"missing.exe") + u" exit 3", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.line));
    const RunResult r = Run(c.line);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.Succeeded());
    if (c.error == ERROR_FILE_NOT_FOUND) {
      EXPECT_NE(r.error, 0u);
    } else {
      EXPECT_EQ(r.error, c.error);
    }
  }
  // A full path starts, quoted or not.
  EXPECT_TRUE(Run(test::TestBinDir() + u"fl_child.exe exit 0").Succeeded());
  EXPECT_TRUE(Run(Child() + u" exit 0").Succeeded());
}

TEST(ProgramOfCommandLine, TakesTheQuotedOrFirstWordWhenItIsAFullPath) {
  const struct {
    const char16_t* line;
    const char16_t* program;
  } cases[] = {
      {u"\"C:\\Program Files\\x.exe\" -a", u"C:\\Program Files\\x.exe"},
      {u"C:\\Windows\\system32\\cmd.exe /C dir", u"C:\\Windows\\system32\\cmd.exe"},
      {u"c:/tools/x.exe", u"c:/tools/x.exe"},
      {u"\\\\server\\share\\x.exe a", u"\\\\server\\share\\x.exe"},
      {u"cmd /C dir", u""},
      {u"regedit -s temp.reg", u""},
      {u"temp.bat", u""},
      {u"C:x.exe", u""},
      {u"\\x.exe", u""},
      {u"\"C:\\unclosed.exe", u""},
      {u"\"\" C:\\x.exe", u""},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToUtf8(ProgramOfCommandLine(c.line)), ToUtf8(c.program)) << ToUtf8(c.line);
}

// Up to the system's limit a command line starts whole; beyond it, nothing starts and the
// caller is told why.
TEST_F(ProcessesTest, RunAndWaitTakesCommandLinesUpToTheSystemsLimit) {
  const Text marker = dir_ / u"started.txt";
  const Text base = Child() + u" cwd " + Quoted(marker) + u" ";
  struct Case {
    size_t length;
    bool starts;
  };
  for (const Case c : {Case{600, true}, Case{Processes::kMaxCommandLine, true},
                       Case{Processes::kMaxCommandLine + 1, false}, Case{40000, false}}) {
    SCOPED_TRACE(c.length);
    DeleteFileW(ToWide(marker).c_str());
    const Text line = base + Text(c.length - base.size(), u'p');
    ASSERT_EQ(line.size(), c.length);
    const RunResult r = Run(line);
    EXPECT_EQ(r.started, c.starts);
    EXPECT_EQ(r.Succeeded(), c.starts);
    if (!c.starts) {
      EXPECT_EQ(r.error, static_cast<uint32_t>(ERROR_FILENAME_EXCED_RANGE));
    }
    EXPECT_EQ(Win32FileSystem().FileExists(marker), c.starts);
  }
}

TEST_F(ProcessesTest, ChildRunsInTheWorkingFolderGivenElseInTheCallers) {
  CwdGuard guard;
  test::TempDir other;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(other.path()).c_str()));
  const Text report = dir_ / u"cwd.txt";
  ASSERT_TRUE(
      processes_.RunAndWait(Child() + u" cwd " + Quoted(report), dir_.path(), SW_HIDE, false)
          .Succeeded());
  EXPECT_TRUE(EqualsNoCase(ReadUtf16File(report), dir_.path()));
  // A relative name in the child is found through that folder, not the caller's.
  ASSERT_TRUE(processes_.RunAndWait(Child() + u" cwd relative.txt", dir_.path(), SW_HIDE, false)
                  .Succeeded());
  EXPECT_TRUE(Win32FileSystem().FileExists(dir_ / u"relative.txt"));
  EXPECT_FALSE(Win32FileSystem().FileExists(other / u"relative.txt"));
  // Without one, the caller's.
  ASSERT_TRUE(Run(Child() + u" cwd " + Quoted(report)).Succeeded());
  EXPECT_TRUE(EqualsNoCase(ReadUtf16File(report), other.path()));
  // A folder that does not exist starts nothing.
  EXPECT_FALSE(processes_.RunAndWait(Child() + u" exit 0", dir_ / u"gone", SW_HIDE, false).started);
}

// Hidden through the start-up block, with the caller's environment.
TEST_F(ProcessesTest, ChildStartsHiddenWithTheCallersEnvironment) {
  const Text probe = test::UniqueName(u"probe");
  ASSERT_TRUE(SetEnvironmentVariableW(L"FL_PROBE", ToWide(probe).c_str()));
  const Text report = dir_ / u"startup.txt";
  for (bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "pumping" : "waiting");
    ASSERT_TRUE(Run(Child() + u" startup " + Quoted(report), pump).Succeeded());
    EXPECT_EQ(ReadUtf16File(report), u"1 0 " + probe);
  }
  // The show mode is passed on as given.
  ASSERT_TRUE(
      processes_.RunAndWait(Child() + u" startup " + Quoted(report), u"", SW_SHOWMINNOACTIVE, false)
          .Succeeded());
  EXPECT_EQ(ReadUtf16File(report), u"1 7 " + probe);
  SetEnvironmentVariableW(L"FL_PROBE", nullptr);
}

// A NUL would end the command line early: refused, nothing started.
TEST_F(ProcessesTest, RunAndWaitRefusesCommandLinesWithANul) {
  const Text marker = dir_ / u"started.txt";
  const Text line = Child() + u" cwd " + Quoted(marker) + Text(1, u'\0') + u" more";
  EXPECT_FALSE(Run(line).started);
  EXPECT_FALSE(Win32FileSystem().FileExists(marker));
}

// The pumping wait sleeps until the child ends or a message comes, rather than polling: it
// costs next to no processor time while the child runs.
TEST_F(ProcessesTest, PumpingWaitDoesNotSpin) {
  FILETIME created, exited, kernel_before, user_before, kernel_after, user_after;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel_before, &user_before);
  ASSERT_TRUE(Run(Child() + u" sleep 1500", true).Succeeded());
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel_after, &user_after);
  auto ticks = [](const FILETIME& t) {
    return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  const uint64_t used =
      ticks(kernel_after) - ticks(kernel_before) + ticks(user_after) - ticks(user_before);
  // In 100 ns units: far below the 1.5 s a spinning wait would burn.
  EXPECT_LT(used, 5000000u);
}

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 1) {
    ++*reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(ProcessesTest, PumpingWaitDispatchesWindowMessages) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = CountingProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"FlPumpTest";
  RegisterClassW(&window_class);
  HWND window = CreateWindowW(L"FlPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  int handled = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled));
  PostMessageW(window, WM_APP + 1, 0, 0);
  PostMessageW(window, WM_APP + 1, 0, 0);
  EXPECT_TRUE(Run(Child() + u" sleep 300", true).Succeeded());
  EXPECT_EQ(handled, 2);
  // The blocking form leaves the queue alone.
  PostMessageW(window, WM_APP + 1, 0, 0);
  EXPECT_TRUE(Run(Child() + u" exit 0").Succeeded());
  EXPECT_EQ(handled, 2);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_EQ(handled, 3);
  DestroyWindow(window);
}

// As cmd starts a program it has found: by its full path, with the line as the script had
// it (a bare name here), in the working folder given, hidden; the first to end comes first.
TEST_F(ProcessesTest, StartHiddenAndWaitForAnyGiveEachProcessItsExitCode) {
  const Text child = test::TestBinDir() + u"fl_child.exe";
  // The slow one ends only when let go, after the others have been reported.
  const Text release = dir_ / u"release";
  const uint32_t slow = processes_.StartHidden(child, u"fl_child until " + Quoted(release), u"");
  const uint32_t quick = processes_.StartHidden(child, u"fl_child exit 4294967294", u"");
  const uint32_t here = processes_.StartHidden(child, u"fl_child cwd cwd.txt", dir_.path());
  ASSERT_TRUE(slow != 0 && quick != 0 && here != 0);
  std::vector<uint32_t> running = {slow, quick, here};
  for (int i = 0; i < 2; ++i) {
    const Processes::Ended e = processes_.WaitForAny(running);
    ASSERT_NE(e.id, slow);
    running.erase(std::find(running.begin(), running.end(), e.id));
    EXPECT_EQ(uint32_t(e.exit_code), e.id == quick ? 4294967294u : 0u);
  }
  Win32FileSystem().WriteFile(release, {});
  const Processes::Ended last = processes_.WaitForAny(running);
  EXPECT_EQ(last.id, slow);
  EXPECT_EQ(last.exit_code, 0);
  EXPECT_TRUE(EqualsNoCase(ReadUtf16File(dir_ / u"cwd.txt"), dir_.path()));
  // Only a program named by its full path starts; a missing one does not.
  EXPECT_EQ(processes_.StartHidden(u"fl_child.exe", u"fl_child exit 0", u""), 0u);
  EXPECT_EQ(processes_.StartHidden(dir_ / u"missing.exe", u"missing exit 0", u""), 0u);
  EXPECT_GE(processes_.LogicalProcessors(), 1u);
}

// The e2e bench's stand-in tools run side by side as the registrations do: eight at a time
// against one log, every line whole and none lost.
TEST_F(ProcessesTest, RecordersRunSideBySideLoseNoLogLine) {
  const Text log = dir_ / u"tools.log";
  ASSERT_TRUE(SetEnvironmentVariableW(L"FL_TOOL_LOG", ToWide(log).c_str()));
  const Text recorder = test::TestBinDir() + u"fl_recorder.exe";
  std::vector<std::string> want;
  std::vector<uint32_t> running;
  size_t failed = 0;
  const auto wait_one = [&] {
    const Processes::Ended ended = processes_.WaitForAny(running);
    running.erase(std::find(running.begin(), running.end(), ended.id));
    if (ended.exit_code != 0) ++failed;
  };
  for (int i = 0; i < 32; ++i) {
    const Text line = u"regasm.exe \"" + dir_.path() + u"\\bin\\file" + ToText(i) + u".dll\"";
    want.push_back("fl_recorder.exe\t" + ToUtf8(dir_.path()) + "\t" + ToUtf8(line));
    if (running.size() == 8) wait_one();
    const uint32_t id = processes_.StartHidden(recorder, line, dir_.path());
    ASSERT_NE(id, 0u);
    running.push_back(id);
  }
  while (!running.empty())
    wait_one();
  SetEnvironmentVariableW(L"FL_TOOL_LOG", nullptr);
  EXPECT_EQ(failed, 0u);
  const Bytes bytes = Win32FileSystem().ReadFile(log);
  const std::string all(bytes.begin(), bytes.end());
  std::vector<std::string> got;
  for (size_t from = 0, at; (at = all.find('\n', from)) != std::string::npos; from = at + 1)
    got.push_back(all.substr(from, at - from));
  EXPECT_EQ(all.empty() ? '\n' : all.back(), '\n');
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace fl
