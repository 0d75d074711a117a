// fl_run: starts a program as a deployment script would and tells how it ended, for the
// e2e bench (the exit status of wine itself keeps only 8 bits).
//
//   fl_run.exe OUT CWD PROGRAM [ARGS...]
//
// Starts PROGRAM with ARGS (each quoted as the C runtime expects) in the working folder CWD,
// with its standard output and error going to the file OUT and no standard input, and
// waits for its end. Meanwhile it looks for any visible top-level window of the program: a
// window in unattended use is a fault, and one that waits for an answer would never end, so
// the program is then ended. Writes to its own standard output, one line each:
//   window "TITLE"      for each window seen (at most once per window)
//   exit N              the program's 32-bit exit code, from GetExitCodeProcess
// and itself exits 0, or 1 when the program could not be started.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

struct Search {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && IsWindowVisible(hwnd)) s->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fl_run.exe OUT CWD PROGRAM [ARGS...]\n");
    return 1;
  }
  std::wstring command_line = Quote(argv[3]);
  for (int i = 4; i < argc; ++i)
    command_line += L" " + Quote(argv[i]);

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE out = CreateFileW(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the output file\n");
    return 1;
  }
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  PROCESS_INFORMATION pi{};
  std::vector<wchar_t> line(command_line.begin(), command_line.end());
  line.push_back(L'\0');
  if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, TRUE, 0, nullptr, argv[2], &si,
                      &pi)) {
    std::fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  CloseHandle(out);
  CloseHandle(in);

  std::set<HWND> reported;
  bool ended_by_us = false;
  while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
    Search s{pi.dwProcessId, {}};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    for (HWND hwnd : s.found) {
      if (!reported.insert(hwnd).second) continue;
      wchar_t title[256] = L"";
      GetWindowTextW(hwnd, title, 256);
      std::printf("window \"%s\"\n", Utf8(title).c_str());
      std::fflush(stdout);
    }
    if (!s.found.empty() && !ended_by_us) {
      TerminateProcess(pi.hProcess, 0xDEAD);
      ended_by_us = true;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit %lu\n", code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 0;
}
