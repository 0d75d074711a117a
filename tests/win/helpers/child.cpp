// A child for the process tests.
//   exit N      exits with code N
//   cwd FILE    writes its working folder to FILE (UTF-16), exits 0
//   sleep MS    sleeps, exits 0
//   startup FILE  writes "<dwFlags> <wShowWindow> <FL_PROBE>" of its start (UTF-16), exits 0
//   (nothing)   writes its working folder to shellopen.txt in that folder, exits 0
// Arguments after the first two are ignored.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

bool WriteCwd(const wchar_t* file) {
  wchar_t cwd[4096] = {};
  const DWORD n = GetCurrentDirectoryW(4096, cwd);
  const HANDLE h =
      CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, cwd, n * sizeof(wchar_t), &written, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

bool WriteText(const wchar_t* file, const std::wstring& text) {
  const HANDLE h =
      CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                            &written, nullptr);
  CloseHandle(h);
  return ok != FALSE;
}

bool WriteStartup(const wchar_t* file) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  wchar_t probe[256] = {};
  GetEnvironmentVariableW(L"FL_PROBE", probe, 256);
  return WriteText(file, std::to_wstring(startup.dwFlags) + L" " +
                             std::to_wstring(startup.wShowWindow) + L" " + probe);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return WriteCwd(L"shellopen.txt") ? 0 : 1;
  const std::wstring mode = argv[1];
  if (argc < 3) return 100;
  if (mode == L"exit") return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  if (mode == L"cwd") return WriteCwd(argv[2]) ? 0 : 1;
  if (mode == L"startup") return WriteStartup(argv[2]) ? 0 : 1;
  if (mode == L"sleep") {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  return 101;
}
