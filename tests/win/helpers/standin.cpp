// A stand-in for an outside tool that runs until it is stopped, as caspol -security off
// does: after FL_STANDIN_DELAY milliseconds (none when unset) it writes its command line to
// standin.txt in its working folder (UTF-16) and a line to its output, then sleeps for a
// minute.
#include <windows.h>

#include <cwchar>

int wmain() {
  wchar_t delay[32] = {};
  if (GetEnvironmentVariableW(L"FL_STANDIN_DELAY", delay, 32) > 0)
    Sleep(static_cast<DWORD>(std::wcstoul(delay, nullptr, 10)));
  const wchar_t* line = GetCommandLineW();
  // Written aside and renamed, so that whoever waits for the file finds it whole.
  const HANDLE h = CreateFileW(L"standin.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(h, line, static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(h);
    MoveFileExW(L"standin.tmp", L"standin.txt", MOVEFILE_REPLACE_EXISTING);
  }
  constexpr char kDone[] = "Success\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kDone, sizeof kDone - 1, &written, nullptr);
  Sleep(60000);
  return 0;
}
