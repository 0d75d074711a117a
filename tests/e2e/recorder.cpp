// Stand-in for an outside tool: appends one line "NAME<TAB>WORKING FOLDER<TAB>COMMAND LINE"
// (UTF-8) to the log named by FL_TOOL_LOG, default C:\fl-tools.log, and exits with 0.
// Copied under each tool's name, so NAME is whatever the file is called. Each of the
// variables below holds a comma-separated list; a tool acts on the entries with its name.
//
// In this order, after the log line:
//
// FL_TOOL_PASS ("regedit.exe=C:\windows\fl-regedit.exe"): the tool runs that program with its
// own arguments and waits for it, so that the real tool's work is done (and its exit code
// taken) when the gate below is reached.
//
// FL_TOOL_GATE ("regasm.exe=C:\fl-gate"): the tool creates GATE.waiting and waits until
// GATE.open exists, however long that takes, so that a test sees the program at that point of
// its run however fast or slow the machine is.
//
// FL_TOOL_HOLD ("caspol.exe"): the tool writes a line to its output and stays running until
// it is ended, as caspol -security off does: a test can then see whether the program ends it.
//
// None of them has a clock: a test that never opens a gate or ends a held tool hangs until
// ctest's timeout.
//
// Built as fl_regtool, it then acts as the registration tool it is named after (regtool.h).
//
// FL_TOOL_EXIT ("instsvc.exe=3,regasm.exe=1") gives the tools named there another exit
// code; FL_TOOL_MS makes every tool take that many milliseconds (for the bench). Many run at
// once: each waits its turn at the log and writes its line whole; one that cannot write its
// line exits with 90, so that a lost line shows as a failed command.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "wide_text.h"
#ifdef FL_REGTOOL
#include "regtool.h"
#endif

namespace {

constexpr int kLogLost = 90;
constexpr int kPassNotStarted = 92;

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring ModuleName() {
  const std::wstring path = ModulePath();
  auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring CurrentFolder() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring s(n, L'\0');
  n = GetCurrentDirectoryW(n, s.data());
  s.resize(n);
  return s;
}

std::wstring LogPath() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"FL_TOOL_LOG", buf, MAX_PATH * 2);
  if (n > 0 && n < MAX_PATH * 2) return buf;
  return L"C:\\fl-tools.log";
}

std::wstring Variable(const wchar_t* name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

int ExitCode(const std::wstring& name) {
  const std::wstring list = L"," + Variable(L"FL_TOOL_EXIT") + L",";
  for (size_t at = 0; (at = list.find(L',', at)) != std::wstring::npos && at + 1 < list.size();
       ++at) {
    const size_t eq = list.find(L'=', at);
    const size_t end = list.find(L',', at + 1);
    if (eq == std::wstring::npos || eq > end) continue;
    if (lstrcmpiW(list.substr(at + 1, eq - at - 1).c_str(), name.c_str()) == 0)
      return _wtoi(list.substr(eq + 1, end - eq - 1).c_str());
  }
  return 0;
}

// Appends the line in one write while holding the log alone, so lines of tools running at
// once never mix; another tool holding it is waited for, up to a minute.
bool AppendLine(const std::wstring& log, const std::string& line) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    HANDLE f = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      const BOOL ok = WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
      CloseHandle(f);
      return ok && written == line.size();
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    Sleep(10);
  }
  return false;
}

// The entry of the tool in a comma-separated list: "NAME=VALUE" gives VALUE, a bare "NAME"
// gives "-"; empty when the tool is not listed.
std::wstring EntryOf(const wchar_t* variable, const std::wstring& name) {
  const std::wstring list = Variable(variable) + L",";
  for (size_t from = 0, end; (end = list.find(L',', from)) != std::wstring::npos; from = end + 1) {
    const std::wstring entry = list.substr(from, end - from);
    const size_t eq = entry.find(L'=');
    if (lstrcmpiW(entry.substr(0, eq).c_str(), name.c_str()) == 0)
      return eq == std::wstring::npos ? L"-" : entry.substr(eq + 1);
  }
  return std::wstring();
}

// This program's arguments, as its command line has them after the program's name.
std::wstring Arguments() {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    for (++p; *p != L'\0' && *p != L'"'; ++p) {
    }
    if (*p == L'"') ++p;
  } else {
    while (*p != L'\0' && *p != L' ' && *p != L'\t')
      ++p;
  }
  return p;
}

// Runs program with this program's arguments and waits for it; its exit code, or
// kPassNotStarted.
int PassOn(const std::wstring& program) {
  std::wstring line = L"\"" + program + L"\"" + Arguments();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &si, &pi))
    return kPassNotStarted;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = kPassNotStarted;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void PassGate(const std::wstring& gate) {
  const std::wstring open = gate + L".open";
  if (Exists(open)) return;
  HANDLE f = CreateFileW((gate + L".waiting").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  while (!Exists(open))
    Sleep(20);
}

}  // namespace

int main() {
  const std::wstring name = ModuleName();
  std::string line =
      Utf8(name) + "\t" + Utf8(CurrentFolder()) + "\t" + Utf8(GetCommandLineW()) + "\n";
  // A line that could not be written is a failed run, not a quiet gap in the log.
  if (!AppendLine(LogPath(), line)) return kLogLost;
  const std::wstring pass = EntryOf(L"FL_TOOL_PASS", name);
  const int passed = pass.empty() ? 0 : PassOn(pass);
  const std::wstring gate = EntryOf(L"FL_TOOL_GATE", name);
  if (!gate.empty()) PassGate(gate);
  if (!EntryOf(L"FL_TOOL_HOLD", name).empty()) {
    constexpr char kDone[] = "Success\r\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kDone, sizeof kDone - 1, &put, nullptr);
    Sleep(INFINITE);
  }
  if (!pass.empty()) return passed;
  const int ms = _wtoi(Variable(L"FL_TOOL_MS").c_str());
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
  const int forced = ExitCode(name);
#ifdef FL_REGTOOL
  if (forced == 0) return ActAsRegistrationTool(name, ModulePath());
#endif
  return forced;
}
