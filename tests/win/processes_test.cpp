// The process seam: real child processes under Wine.
#include "tests/win/win_support.h"

namespace fl {
namespace {

using test::Child;
using test::CwdGuard;
using test::Quoted;
using test::ReadUtf16File;
using test::Started;
using test::StartSleeper;
using test::WaitForFile;

class ProcessesTest : public testing::Test {
 protected:
  Win32Processes processes_;
  test::TempDir dir_;
};

TEST_F(ProcessesTest, RunAndWaitGivesTheExitCode) {
  for (bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "pumping" : "waiting");
    EXPECT_EQ(processes_.RunAndWait(Child() + u" exit 0", SW_HIDE, pump), 0);
    EXPECT_EQ(processes_.RunAndWait(Child() + u" exit 42", SW_HIDE, pump), 42);
    // The whole 32-bit code comes back, also one that reads as negative.
    EXPECT_EQ(processes_.RunAndWait(Child() + u" exit 4294967294", SW_HIDE, pump), -2);
  }
}

TEST_F(ProcessesTest, RunAndWaitGivesMinusOneWhenNothingStarts) {
  EXPECT_EQ(processes_.RunAndWait(u"fl_no_such_program_here.exe", SW_HIDE, false), -1);
  EXPECT_EQ(processes_.RunAndWait(Quoted(dir_ / u"missing.exe") + u" exit 3", SW_HIDE, false), -1);
  EXPECT_EQ(processes_.RunAndWait(u"", SW_HIDE, false), -1);
}

// Longer than the command-line buffer: refused whole rather than run cut short.
TEST_F(ProcessesTest, RunAndWaitRefusesCommandLinesLongerThanItsBuffer) {
  const Text marker = dir_ / u"started.txt";
  const Text base = Child() + u" cwd " + Quoted(marker) + u" ";
  ASSERT_LT(base.size(), 400u);
  struct Case {
    size_t length;
    int32_t result;
  };
  for (const Case c : {Case{600, -1}, Case{513, -1}, Case{512, 0}}) {
    SCOPED_TRACE(c.length);
    const Text line = base + Text(c.length - base.size(), u'p');
    ASSERT_EQ(line.size(), c.length);
    EXPECT_EQ(processes_.RunAndWait(line, SW_HIDE, false), c.result);
    EXPECT_EQ(Win32FileSystem().FileExists(marker), c.result == 0);
  }
}

TEST_F(ProcessesTest, ChildRunsInTheCallersWorkingFolder) {
  CwdGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(dir_.path()).c_str()));
  const Text report = dir_ / u"cwd.txt";
  ASSERT_EQ(processes_.RunAndWait(Child() + u" cwd " + Quoted(report), SW_HIDE, false), 0);
  EXPECT_TRUE(EqualsNoCase(ReadUtf16File(report), dir_.path()));
  // Found by a relative name through that folder, as regedit finds temp.reg.
  ASSERT_EQ(processes_.RunAndWait(Child() + u" cwd relative.txt", SW_HIDE, false), 0);
  EXPECT_TRUE(Win32FileSystem().FileExists(dir_ / u"relative.txt"));
}

// Hidden through the start-up block, with the caller's environment.
TEST_F(ProcessesTest, ChildStartsHiddenWithTheCallersEnvironment) {
  const Text probe = test::UniqueName(u"probe");
  ASSERT_TRUE(SetEnvironmentVariableW(L"FL_PROBE", ToWide(probe).c_str()));
  const Text report = dir_ / u"startup.txt";
  for (bool pump : {false, true}) {
    SCOPED_TRACE(pump ? "pumping" : "waiting");
    ASSERT_EQ(processes_.RunAndWait(Child() + u" startup " + Quoted(report), SW_HIDE, pump), 0);
    EXPECT_EQ(ReadUtf16File(report), u"1 0 " + probe);
  }
  // The show mode is passed on as given.
  ASSERT_EQ(
      processes_.RunAndWait(Child() + u" startup " + Quoted(report), SW_SHOWMINNOACTIVE, false), 0);
  EXPECT_EQ(ReadUtf16File(report), u"1 7 " + probe);
  SetEnvironmentVariableW(L"FL_PROBE", nullptr);
}

// A NUL would end the command line early: refused like an overlong one.
TEST_F(ProcessesTest, RunAndWaitRefusesCommandLinesWithANul) {
  const Text marker = dir_ / u"started.txt";
  const Text line = Child() + u" cwd " + Quoted(marker) + Text(1, u'\0') + u" more";
  EXPECT_EQ(processes_.RunAndWait(line, SW_HIDE, false), -1);
  EXPECT_FALSE(Win32FileSystem().FileExists(marker));
}

// A quit request that arrives while the child runs ends the wait and stays in the queue.
TEST_F(ProcessesTest, PumpingWaitStopsAtQuitAndLeavesItQueued) {
  PostQuitMessage(7);
  const DWORD start = GetTickCount();
  EXPECT_EQ(processes_.RunAndWait(Child() + u" sleep 3000", SW_HIDE, true),
            static_cast<int32_t>(STILL_ACTIVE));
  EXPECT_LT(GetTickCount() - start, 2500u);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  processes_.KillProcessByName(u"fl_child.exe");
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
  EXPECT_EQ(processes_.RunAndWait(Child() + u" sleep 300", SW_HIDE, true), 0);
  EXPECT_EQ(handled, 2);
  // The blocking form leaves the queue alone.
  PostMessageW(window, WM_APP + 1, 0, 0);
  EXPECT_EQ(processes_.RunAndWait(Child() + u" exit 0", SW_HIDE, false), 0);
  EXPECT_EQ(handled, 2);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageW(&msg);
  EXPECT_EQ(handled, 3);
  DestroyWindow(window);
}

TEST_F(ProcessesTest, KillProcessByNameStopsEveryMatchIgnoringCase) {
  const Text stem = test::UniqueName(u"FL_KILL");
  const Text upper = dir_ / (stem + u".EXE");
  const Text other = dir_ / (stem + u"x.exe");
  ASSERT_TRUE(CopyFileW(ToWide(test::TestBinDir() + u"fl_child.exe").c_str(), ToWide(upper).c_str(),
                        FALSE));
  ASSERT_TRUE(CopyFileW(ToWide(upper).c_str(), ToWide(other).c_str(), FALSE));
  Started first, second, bystander;
  ASSERT_TRUE(StartSleeper(upper, first));
  ASSERT_TRUE(StartSleeper(upper, second));
  ASSERT_TRUE(StartSleeper(other, bystander));
  ::Sleep(300);  // let the snapshot see them

  Text lower = stem + u".exe";
  for (auto& c : lower)
    c = AsciiLower(c);
  processes_.KillProcessByName(lower);
  for (Started* s : {&first, &second}) {
    ASSERT_EQ(WaitForSingleObject(s->info.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(s->info.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }
  EXPECT_EQ(WaitForSingleObject(bystander.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  processes_.KillProcessByName(u"fl_no_such_process.exe");
  EXPECT_EQ(WaitForSingleObject(bystander.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(ProcessesTest, ShellOpenStartsWithoutWaiting) {
  CwdGuard guard;
  ASSERT_TRUE(SetCurrentDirectoryW(ToWide(dir_.path()).c_str()));
  EXPECT_TRUE(processes_.ShellOpen(test::TestBinDir() + u"fl_child.exe", SW_HIDE));
  // The child got no parameters and the caller's working folder.
  EXPECT_TRUE(WaitForFile(dir_ / u"shellopen.txt"));
  EXPECT_FALSE(processes_.ShellOpen(dir_ / u"missing.exe", SW_HIDE));
}

TEST_F(ProcessesTest, DebugPrivilegeCanBeSwitched) {
  EXPECT_TRUE(processes_.EnableDebugPrivilege(true));
  EXPECT_TRUE(processes_.EnableDebugPrivilege(false));
}

}  // namespace
}  // namespace fl
