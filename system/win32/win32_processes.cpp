#include "system/win32/win32_services.h"

#include <tlhelp32.h>

#include "system/win32/win32_handles.h"

namespace fl {

namespace {

// Waits for the child while the thread's messages are handled; a WM_QUIT ends the wait and
// is posted again, so the caller's message loop still sees it.
DWORD PumpUntilExit(HANDLE process) {
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        DWORD code = static_cast<DWORD>(-1);
        GetExitCodeProcess(process, &code);
        return code;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
  }
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process, &code);
  return code;
}

RunResult NotStarted(DWORD error) { return RunResult{false, 0, error}; }

bool IsFullPath(TextView path) {
  const bool drive = path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/') &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  return drive || StartsWith(path, u"\\\\");
}

// Starts the command line as Processes documents; the error code when it cannot.
DWORD Launch(TextView command_line, TextView working_folder, uint16_t show_mode,
             PROCESS_INFORMATION& process) {
  if (command_line.size() > Processes::kMaxCommandLine || HasNul(command_line) ||
      HasNul(working_folder))
    return command_line.size() > Processes::kMaxCommandLine ? ERROR_FILENAME_EXCED_RANGE
                                                            : ERROR_INVALID_PARAMETER;
  const Text program = ProgramOfCommandLine(command_line);
  if (program.empty()) return ERROR_BAD_PATHNAME;
  // Named as the application too, so the system takes the path as it is and searches
  // nowhere; CreateProcessW may write into the command line, so it gets a copy.
  const std::wstring application = ToWide(program);
  std::wstring line = ToWide(command_line);
  const std::wstring folder = ToWide(working_folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_mode;
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    return GetLastError();
  return ERROR_SUCCESS;
}

class Win32StartedProcess : public StartedProcess {
 public:
  explicit Win32StartedProcess(HANDLE process) : process_(process) {}
  bool Running(uint32_t wait_ms) override {
    return WaitForSingleObject(process_.get(), wait_ms) == WAIT_TIMEOUT;
  }

 private:
  UniqueHandle process_;
};

}  // namespace

// The start-up block the system documents for a 32-bit process.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68);

Text ProgramOfCommandLine(TextView command_line) {
  TextView program;
  if (StartsWith(command_line, u"\"")) {
    const size_t end = command_line.find(u'"', 1);
    if (end == TextView::npos) return Text();
    program = command_line.substr(1, end - 1);
  } else {
    program = command_line.substr(0, command_line.find_first_of(u" \t"));
  }
  return IsFullPath(program) ? Text(program) : Text();
}

RunResult Win32Processes::RunAndWait(TextView command_line, TextView working_folder,
                                     uint16_t show_mode, bool pump_messages) {
  PROCESS_INFORMATION info{};
  const DWORD error = Launch(command_line, working_folder, show_mode, info);
  if (error != ERROR_SUCCESS) return NotStarted(error);
  const UniqueHandle process(info.hProcess), thread(info.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (pump_messages) {
    code = PumpUntilExit(process.get());
  } else {
    WaitForSingleObject(process.get(), INFINITE);
    if (!GetExitCodeProcess(process.get(), &code)) code = static_cast<DWORD>(-1);
  }
  return RunResult{true, code, 0};
}

std::unique_ptr<StartedProcess> Win32Processes::Start(TextView command_line,
                                                      TextView working_folder, uint16_t show_mode) {
  PROCESS_INFORMATION info{};
  if (Launch(command_line, working_folder, show_mode, info) != ERROR_SUCCESS) return nullptr;
  const UniqueHandle thread(info.hThread);
  return std::make_unique<Win32StartedProcess>(info.hProcess);
}

void Win32Processes::KillProcessByName(TextView image_name) {
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    const Text exe = FromWide(entry.szExeFile);
    const size_t slash = exe.find_last_of(u"\\/");
    const TextView file_part =
        slash == Text::npos ? TextView(exe) : TextView(exe).substr(slash + 1);
    if (!EqualsNoCase(file_part, image_name) && !EqualsNoCase(exe, image_name)) continue;
    const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    if (!process) continue;
    TerminateProcess(process.get(), 0);
  }
}

bool Win32Processes::EnableDebugPrivilege(bool enable) {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid))
    return false;
  // Success of the call alone is not enough: a privilege the account lacks is reported
  // only through the last error (ERROR_NOT_ALL_ASSIGNED).
  return AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

}  // namespace fl

namespace fl {

uint32_t Win32Processes::StartHidden(TextView application, TextView command_line,
                                     TextView working_dir) {
  // The program by its full path only, as for every start: nothing is searched for.
  if (!IsFullPath(application) || command_line.size() > kMaxCommandLine || HasNul(command_line) ||
      HasNul(application) || HasNul(working_dir))
    return 0;
  const std::wstring app = ToWide(application);
  std::wstring line = ToWide(command_line);
  const std::wstring dir = ToWide(working_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // A console without a window, as the tools had inside the hidden batch.
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup, &process))
    return 0;
  CloseHandle(process.hThread);
  started_[++next_id_] = process.hProcess;
  return next_id_;
}

// Waits on the processes and the thread's message queue at once, so the window paints
// while the processes run; a WM_QUIT is posted again for the caller's loop.
Processes::Ended Win32Processes::WaitForAny(const std::vector<uint32_t>& ids) {
  std::vector<HANDLE> handles;
  std::vector<uint32_t> which;
  for (uint32_t id : ids) {
    auto it = started_.find(id);
    if (it == started_.end()) continue;
    handles.push_back(it->second);
    which.push_back(id);
  }
  if (handles.empty() || handles.size() >= MAXIMUM_WAIT_OBJECTS)
    throw std::logic_error("WaitForAny: no started process among the ids, or too many");
  bool quit = false;
  WPARAM quit_code = 0;
  for (;;) {
    const DWORD n = static_cast<DWORD>(handles.size());
    const DWORD r =
        quit ? WaitForMultipleObjects(n, handles.data(), FALSE, INFINITE)
             : MsgWaitForMultipleObjects(n, handles.data(), FALSE, INFINITE, QS_ALLINPUT);
    if (r < WAIT_OBJECT_0 + n) {
      const uint32_t id = which[r - WAIT_OBJECT_0];
      HANDLE process = started_[id];
      DWORD code = static_cast<DWORD>(-1);
      if (!GetExitCodeProcess(process, &code)) code = static_cast<DWORD>(-1);
      CloseHandle(process);
      started_.erase(id);
      if (quit) PostQuitMessage(static_cast<int>(quit_code));
      return {id, static_cast<int32_t>(code)};
    }
    if (r != WAIT_OBJECT_0 + n) throw LastSystemError();
    MSG msg;
    while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// The processors this process may run on: a program started with an affinity (start
// /affinity, a job, taskset under Wine) gets no more commands at once than it has processors.
unsigned Win32Processes::LogicalProcessors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process != 0; process &= process - 1)
      ++count;
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = static_cast<unsigned>(info.dwNumberOfProcessors);
  }
  return count == 0 ? 1u : count;
}

Win32Processes::~Win32Processes() {
  for (const auto& [id, process] : started_)
    CloseHandle(process);
}

}  // namespace fl
