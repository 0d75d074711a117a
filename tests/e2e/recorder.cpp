// Stand-in for an outside tool: appends one line "NAME<TAB>WORKING FOLDER<TAB>COMMAND LINE"
// (UTF-8) to the log named by FL_TOOL_LOG, default C:\fl-tools.log, and exits with 0.
// Copied under each tool's name, so NAME is whatever the file is called.
//
// When FL_TOOL_HOLD names this tool (e.g. caspol.exe), it writes a line to its output and
// stays running for up to two minutes after writing its log line, as caspol -security off
// does until it is ended: a test can then see whether the program ends it. When
// FL_TOOL_SLOW names it, it waits 1.5 seconds before anything else, as a caspol that takes
// its time to start: a test can then see whether the program waits for it.
//
// FL_TOOL_GATE ("regasm.exe=C:\\fl-gate") makes the tool named there, after its log line,
// create GATE.waiting and wait until GATE.open exists, so that a test sees the program at
// that point of its run however fast the machine is; one still waiting after ten minutes
// exits with 91.
//
// FL_TOOL_EXIT ("instsvc.exe=3,regasm.exe=1") gives the tools named there another exit
// code; FL_TOOL_MS makes every tool take that many milliseconds (for the bench). Many run at
// once: each waits its turn at the log and writes its line whole; one that cannot write its
// line exits with 90, so that a lost line shows as a failed command.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "wide_text.h"

namespace {

constexpr int kLogLost = 90;
constexpr int kGateNeverOpened = 91;

std::wstring ModuleName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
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

bool Named(const wchar_t* variable, const std::wstring& name) {
  wchar_t buf[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(variable, buf, MAX_PATH);
  return n > 0 && n < MAX_PATH && lstrcmpiW(buf, name.c_str()) == 0;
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

// The path after "NAME=" in FL_TOOL_GATE, when it names this tool; empty otherwise.
std::wstring GateOf(const std::wstring& name) {
  const std::wstring gate = Variable(L"FL_TOOL_GATE");
  const size_t eq = gate.find(L'=');
  if (eq == std::wstring::npos || lstrcmpiW(gate.substr(0, eq).c_str(), name.c_str()) != 0)
    return std::wstring();
  return gate.substr(eq + 1);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// False when the gate did not open in time.
bool PassGate(const std::wstring& gate) {
  const std::wstring open = gate + L".open";
  if (Exists(open)) return true;
  HANDLE f = CreateFileW((gate + L".waiting").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  for (int i = 0; i < 30000; ++i) {
    if (Exists(open)) return true;
    Sleep(20);
  }
  return false;
}

}  // namespace

int main() {
  if (Named(L"FL_TOOL_SLOW", ModuleName())) Sleep(1500);
  std::string line =
      Utf8(ModuleName()) + "\t" + Utf8(CurrentFolder()) + "\t" + Utf8(GetCommandLineW()) + "\n";
  // A line that could not be written is a failed run, not a quiet gap in the log.
  if (!AppendLine(LogPath(), line)) return kLogLost;
  if (Named(L"FL_TOOL_HOLD", ModuleName())) {
    constexpr char kDone[] = "Success\r\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kDone, sizeof kDone - 1, &put, nullptr);
    Sleep(120000);
  }
  const std::wstring gate = GateOf(ModuleName());
  if (!gate.empty() && !PassGate(gate)) return kGateNeverOpened;
  const int ms = _wtoi(Variable(L"FL_TOOL_MS").c_str());
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
  return ExitCode(ModuleName());
}
