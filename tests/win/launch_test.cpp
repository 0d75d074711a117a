// The one launcher, its job and the one modal pump, against real processes and windows.
#include "tests/win/win_support.h"

#include <functional>
#include <memory>

#include "system/win32/win32_pump.h"

namespace fl {
namespace {

using test::Child;
using test::Quoted;
using test::ReadUtf16File;

Text ChildPath() { return test::TestBinDir() + u"fl_child.exe"; }

// A message-only window that counts the WM_APP messages it is sent.
class CountingWindow {
 public:
  CountingWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = Proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"FlLaunchTestCounter";
    RegisterClassW(&window_class);
    hwnd_ = CreateWindowW(L"FlLaunchTestCounter", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          window_class.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&handled_));
  }
  ~CountingWindow() { DestroyWindow(hwnd_); }
  CountingWindow(const CountingWindow&) = delete;
  CountingWindow& operator=(const CountingWindow&) = delete;

  void Post() { PostMessageW(hwnd_, WM_APP, 0, 0); }
  int handled() const { return handled_; }
  HWND hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
      ++*reinterpret_cast<int*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  HWND hwnd_ = nullptr;
  int handled_ = 0;
};

// Takes a WM_QUIT off the queue; its code, or -1 when none was there.
int TakeQuit() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? int(msg.wParam) : -1;
}

// Waits for the process to end, however long it takes.
bool Ended(DWORD process_id) {
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
  return !process || WaitForSingleObject(process.get(), INFINITE) == WAIT_OBJECT_0;
}

bool StillRunning(DWORD process_id) {
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
  return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// "<child> <grandchild>" as fl_child spawn writes them, once they are written whole.
bool ReadIds(const Text& file, DWORD& child, DWORD& grandchild) {
  test::WaitForFile(file);
  for (;; ::Sleep(20)) {
    const Text ids = ReadUtf16File(file);
    const size_t blank = ids.find(u' ');
    if (blank == Text::npos || blank + 1 >= ids.size()) continue;
    child = std::wcstoul(ToWide(ids.substr(0, blank)).c_str(), nullptr, 10);
    grandchild = std::wcstoul(ToWide(ids.substr(blank + 1)).c_str(), nullptr, 10);
    return child != 0 && grandchild != 0;
  }
}

// Every wait for a child handles the window's messages, and a quit request that comes
// meanwhile does not cut the wait short: the child has ended when the wait returns, and
// the request is left for the main loop.
TEST(Waits, HandleMessagesAndLastUntilTheChildEndsWhateverTheQuitRequest) {
  struct Case {
    const char* label;
    std::function<uint32_t(Win32Processes&, const Text& args)> run;  // the exit code
  };
  const Case cases[] = {
      {"RunAndWait, pumping",
       [](Win32Processes& p, const Text& args) {
         return p.RunAndWait(Child() + u" " + args, u"", SW_HIDE, true).exit_code;
       }},
      {"StartHidden and WaitForAny",
       [](Win32Processes& p, const Text& args) {
         const uint32_t id = p.StartHidden(ChildPath(), u"fl_child " + args, u"");
         return uint32_t(p.WaitForAny({id}).exit_code);
       }},
      {"Start and Running",
       [](Win32Processes& p, const Text& args) {
         auto started = p.Start(ChildPath(), Child() + u" " + args, u"", u"");
         if (!started) return 99u;
         return started->Running(60000) ? 98u : 0u;
       }},
  };
  CountingWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Win32Processes processes;
    window.Post();
    window.Post();
    const int before = window.handled();
    EXPECT_EQ(c.run(processes, u"sleep 300"), 0u);
    EXPECT_EQ(window.handled(), before + 2);
    EXPECT_EQ(TakeQuit(), -1);

    PostQuitMessage(7);
    EXPECT_EQ(c.run(processes, u"sleep 500"), 0u) << "the wait ended before the child";
    EXPECT_EQ(TakeQuit(), 7);
  }
}

// Without handles: what is pending runs and the pump returns, or it runs until it is
// done; a filter takes the messages it deals with, and a quit request ends it at once.
TEST(PumpMessages, EndsWhenDoneWhenTheTimeIsUpOrAtAQuitRequest) {
  CountingWindow window;
  {
    SCOPED_TRACE("pending only");
    for (int i = 0; i < 3; ++i)
      window.Post();
    PumpWait pending;
    pending.timeout_ms = 0;
    EXPECT_EQ(PumpMessages(pending), kPumpTimeout);
    EXPECT_EQ(window.handled(), 3);
  }
  {
    SCOPED_TRACE("until done, each message seen by the filter first");
    int filtered = 0;
    PumpWait until;
    until.done = [&] { return window.handled() == 6; };
    until.filter = [&](MSG& msg) {
      if (msg.hwnd != window.hwnd()) return false;
      // Every other one is taken by the filter and never reaches the window.
      return ++filtered % 2 == 0;
    };
    for (int i = 0; i < 6; ++i)
      window.Post();
    EXPECT_EQ(PumpMessages(until), kPumpDone);
    EXPECT_EQ(filtered, 5);
    // The one after stays queued.
    PumpWait rest;
    rest.timeout_ms = 0;
    PumpMessages(rest);
    EXPECT_EQ(window.handled(), 7);
  }
  {
    SCOPED_TRACE("quit");
    window.Post();
    PostQuitMessage(3);
    PumpWait forever;
    forever.done = [] { return false; };
    EXPECT_EQ(PumpMessages(forever), kPumpQuit);
    EXPECT_EQ(window.handled(), 8);
    EXPECT_EQ(TakeQuit(), 3);
  }
  {
    SCOPED_TRACE("a handle's index");
    const UniqueHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle set(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    const HANDLE handles[] = {never.get(), set.get()};
    EXPECT_EQ(PumpUntilSignalled(handles), 1);
    EXPECT_EQ(PumpUntilSignalled({handles, 1}, 100), kPumpTimeout);
  }
}

// Nothing started here outlives what bound it: the child and the program it started end
// when the job's last handle is closed, and when the processes object that started them
// goes.
TEST(Jobs, ChildrenAndTheirChildrenEndWithTheJob) {
  test::TempDir dir;
  const Text ids = dir / u"ids.txt";
  struct Case {
    const char* label;
    std::function<void(const std::function<void()>& while_bound)> bind;
  };
  const Case cases[] = {
      {"the job's handle closed",
       [&](const std::function<void()>& while_bound) {
         UniqueHandle job = MakeKillOnCloseJob();
         ASSERT_TRUE(job);
         LaunchOptions options;
         options.program = ChildPath();
         options.command_line = Child() + u" spawn " + Quoted(ids);
         options.job = job.get();
         const Launched launched = Launch(options);
         ASSERT_TRUE(launched.process) << launched.error;
         BOOL in_job = FALSE;
         ASSERT_TRUE(IsProcessInJob(launched.process.get(), job.get(), &in_job));
         EXPECT_TRUE(in_job);
         while_bound();
         job.reset();
         EXPECT_EQ(WaitForSingleObject(launched.process.get(), 10000), WAIT_OBJECT_0);
       }},
      {"the processes object gone",
       [&](const std::function<void()>& while_bound) {
         auto processes = std::make_unique<Win32Processes>();
         ASSERT_NE(processes->StartHidden(ChildPath(), u"fl_child spawn " + Quoted(ids), u""), 0u);
         while_bound();
         processes.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeleteFileW(ToWide(ids).c_str());
    DWORD child = 0, grandchild = 0;
    c.bind([&] {
      ASSERT_TRUE(ReadIds(ids, child, grandchild));
      EXPECT_TRUE(StillRunning(child));
      EXPECT_TRUE(StillRunning(grandchild));
    });
    EXPECT_TRUE(Ended(child));
    EXPECT_TRUE(Ended(grandchild));
  }
}

// The variables given are set over the caller's, names without regard to case; the
// caller's own stay as they are; an entry that is no NAME=value starts nothing.
TEST(Launch, SetsTheGivenVariablesOverTheCallersEnvironment) {
  test::TempDir dir;
  const Text report = dir / u"startup.txt";
  ASSERT_TRUE(SetEnvironmentVariableW(L"FL_PROBE", L"caller"));
  struct Case {
    std::vector<Text> environment;
    const char16_t* probe;  // what the child sees; null: not started
  };
  const Case cases[] = {
      {{}, u"caller"},
      {{u"FL_PROBE=given"}, u"given"},
      {{u"fl_probe=lower case"}, u"lower case"},
      {{u"FL_OTHER=x"}, u"caller"},
      {{u"FL_PROBE="}, u""},
      {{u"FL_PROBE"}, nullptr},
      {{u"=x"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.environment.empty() ? Text(u"(none)") : c.environment[0]));
    DeleteFileW(ToWide(report).c_str());
    LaunchOptions options;
    options.program = ChildPath();
    options.command_line = Child() + u" startup " + Quoted(report);
    options.environment = c.environment;
    options.wait = LaunchOptions::Wait::Blocking;
    const Launched launched = Launch(options);
    EXPECT_EQ(bool(launched.process), c.probe != nullptr);
    if (c.probe == nullptr) {
      EXPECT_EQ(launched.error, DWORD(ERROR_INVALID_PARAMETER));
      continue;
    }
    EXPECT_EQ(ProcessExitCode(launched.process.get()), 0u);
    EXPECT_EQ(ReadUtf16File(report), u"1 0 " + Text(c.probe));
  }
  wchar_t own[64] = {};
  GetEnvironmentVariableW(L"FL_PROBE", own, 64);
  EXPECT_EQ(std::wstring(own), L"caller");
  SetEnvironmentVariableW(L"FL_PROBE", nullptr);
}

// What Start starts writes its output and errors into a new file, gets an input that stays
// open, so it runs on, and is ended by its own handle: another process of the same program
// runs on.
TEST(Start, OutputToAFileSilentInputAndEndedAlone) {
  test::TempDir dir;
  const Text output = dir / u"out.txt";
  Win32Processes processes;
  Win32FileSystem files;
  files.WriteFile(output, Bytes{'o', 'l', 'd'});
  const Text release = dir / u"release";
  const uint32_t other =
      processes.StartHidden(ChildPath(), u"fl_child until " + Quoted(release), u"");
  ASSERT_NE(other, 0u);

  auto started = processes.Start(ChildPath(), Child() + u" print hello", dir.path(), output);
  ASSERT_TRUE(started);
  std::string text;
  // Both lines, however long the child takes to write them.
  for (; text.size() < 22; ::Sleep(20)) {
    const Bytes bytes = files.ReadFile(output);
    text.assign(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(text, "out:hello\r\nerr:hello\r\n");
  EXPECT_TRUE(started->Running(300)) << "its input came to an end";
  EXPECT_TRUE(started->End());
  EXPECT_FALSE(started->Running(0));
  EXPECT_TRUE(started->End()) << "one that has ended is gone all the same";
  EXPECT_TRUE(DeleteFileW(ToWide(output).c_str())) << "still held";

  // The other one still runs, and ends as it would.
  files.WriteFile(release, {});
  EXPECT_EQ(processes.WaitForAny({other}).exit_code, 0);

  // No program, no file; a file that cannot be created is an error of its own. A fresh name:
  // the ended child's handle may still hold the old one's name for a moment after End().
  const Text unused = dir / u"unused.txt";
  EXPECT_FALSE(processes.Start(dir / u"missing.exe", u"missing.exe", u"", unused));
  EXPECT_FALSE(files.FileExists(unused));
  EXPECT_THROW(processes.Start(ChildPath(), Child() + u" print x", u"", dir / u"gone\\out.txt"),
               SystemError);
}

}  // namespace
}  // namespace fl
