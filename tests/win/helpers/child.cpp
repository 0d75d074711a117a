// A child for the process tests.
//   exit N      exits with code N
//   cwd FILE    writes its working folder to FILE (UTF-16), exits 0
//   sleep MS    sleeps, exits 0
//   startup FILE  writes "<dwFlags> <wShowWindow> <FL_PROBE>" of its start (UTF-16), exits 0
//   until FILE  runs until FILE exists, however long that takes, exits 0
//   hold -      runs until it is ended
//   print TEXT  writes "out:TEXT" and a line break to its standard output, "err:TEXT" to
//               its standard error, then reads its standard input to the end, exits 0
//   spawn FILE  starts itself with "hold -", writes "<its own id> <that child's id>"
//               (UTF-16) to FILE, then runs until it is ended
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

bool Put(DWORD which, const std::string& text) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr) != FALSE;
}

int Print(const wchar_t* text) {
  std::string narrow;
  for (const wchar_t* c = text; *c; ++c)
    narrow.push_back(static_cast<char>(*c));
  if (!Put(STD_OUTPUT_HANDLE, "out:" + narrow + "\r\n")) return 3;
  if (!Put(STD_ERROR_HANDLE, "err:" + narrow + "\r\n")) return 4;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
         got > 0) {
  }
  return 0;
}

int Spawn(const wchar_t* file) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self) + L"\" hold -";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info))
    return 5;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  if (!WriteText(file,
                 std::to_wstring(GetCurrentProcessId()) + L" " + std::to_wstring(info.dwProcessId)))
    return 6;
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return WriteCwd(L"shellopen.txt") ? 0 : 1;
  const std::wstring mode = argv[1];
  if (argc < 3) return 100;
  if (mode == L"exit") return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  if (mode == L"cwd") return WriteCwd(argv[2]) ? 0 : 1;
  if (mode == L"startup") return WriteStartup(argv[2]) ? 0 : 1;
  if (mode == L"until") {
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES)
      Sleep(20);
    return 0;
  }
  if (mode == L"hold") Sleep(INFINITE);
  if (mode == L"print") return Print(argv[2]);
  if (mode == L"spawn") return Spawn(argv[2]);
  if (mode == L"sleep") {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  return 101;
}
