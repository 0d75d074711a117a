// A stand-in for an outside tool that runs until it is stopped: writes its command line to
// standin.txt in its working folder (UTF-16), then sleeps for a minute.
#include <windows.h>

int wmain() {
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
  Sleep(60000);
  return 0;
}
