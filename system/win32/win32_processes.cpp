#include "system/win32/win32_services.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>

namespace fl {

namespace {

// Polls the child while the thread's messages are handled; a WM_QUIT ends the wait and is
// posted again, so the caller's message loop still sees it.
DWORD PumpUntilExit(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  bool quit = false;
  WPARAM quit_code = 0;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quit_code = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!GetExitCodeProcess(process, &code)) {
      code = static_cast<DWORD>(-1);
      break;
    }
    if (code != STILL_ACTIVE || quit) break;
  }
  if (quit) PostQuitMessage(static_cast<int>(quit_code));
  return code;
}

}  // namespace

// The start-up block the system documents for a 32-bit process.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOW) == 68);

// A command line longer than the buffer starts nothing: cut short it could name another
// program or other arguments, and running that would be worse than running nothing. A NUL
// inside would cut it short the same way.
int32_t Win32Processes::RunAndWait(TextView command_line, uint16_t show_mode, bool pump_messages) {
  if (command_line.size() > kMaxCommandLine || HasNul(command_line)) return -1;
  // CreateProcessW may write into the command line, so it gets a buffer of its own.
  wchar_t buffer[kMaxCommandLine + 1] = {};
  std::copy(command_line.begin(), command_line.end(), buffer);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show_mode;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, buffer, nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process))
    return -1;

  DWORD code = static_cast<DWORD>(-1);
  if (pump_messages) {
    code = PumpUntilExit(process.hProcess);
  } else {
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &code)) code = static_cast<DWORD>(-1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int32_t>(code);
}

bool Win32Processes::ShellOpen(TextView file, uint16_t show_mode) {
  if (HasNul(file)) return false;
  const std::wstring wide = ToWide(file);
  const HINSTANCE result =
      ShellExecuteW(owner_, L"open", wide.c_str(), nullptr, nullptr, show_mode);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

void Win32Processes::KillProcessByName(TextView image_name) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    const Text exe = FromWide(entry.szExeFile);
    const size_t slash = exe.find_last_of(u"\\/");
    const TextView file_part =
        slash == Text::npos ? TextView(exe) : TextView(exe).substr(slash + 1);
    if (!EqualsNoCase(file_part, image_name) && !EqualsNoCase(exe, image_name)) continue;
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    TerminateProcess(process, 0);
    CloseHandle(process);
  }
  CloseHandle(snapshot);
}

bool Win32Processes::EnableDebugPrivilege(bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  bool ok = false;
  if (LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
    // Success of the call alone is not enough: a privilege the account lacks is reported
    // only through the last error (ERROR_NOT_ALL_ASSIGNED).
    ok = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return ok;
}

void Win32Processes::Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace fl

namespace fl {

uint32_t Win32Processes::StartHidden(TextView application, TextView command_line,
                                     TextView working_dir) {
  if (command_line.size() > kMaxCommandLine || HasNul(command_line) || HasNul(application) ||
      HasNul(working_dir))
    return 0;
  wchar_t buffer[kMaxCommandLine + 1] = {};
  std::copy(command_line.begin(), command_line.end(), buffer);
  const std::wstring app = ToWide(application);
  const std::wstring dir = ToWide(working_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(app.empty() ? nullptr : app.c_str(), buffer, nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr,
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

unsigned Win32Processes::LogicalProcessors() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors == 0 ? 1u : static_cast<unsigned>(info.dwNumberOfProcessors);
}

Win32Processes::~Win32Processes() {
  for (const auto& [id, process] : started_)
    CloseHandle(process);
}

}  // namespace fl
