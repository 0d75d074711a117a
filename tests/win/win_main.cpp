#include <objbase.h>
#include <shellapi.h>

#include <cstring>

#include "system/utf16.h"
#include "tests/win/win_support.h"

namespace fl::test {

int g_prefix_bits = 0;

bool IsWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

Text UniqueName(TextView stem) {
  return Text(stem) + u"-" + ToText(GetCurrentProcessId()) + u"-" + ToText(GetTickCount());
}

Text TestBinDir() {
  Text exe = Win32Environment().ExecutablePath();
  // Keeps the backslash: C:\t\a.exe has its last one at index 4, so five characters remain.
  return exe.substr(0, exe.find_last_of(u'\\') + 1);
}

Text ReadUtf16File(const Text& path) { return DecodeUtf16(Win32FileSystem().ReadFile(path)); }

void WaitForFile(const Text& path) {
  while (!Win32FileSystem().FileExists(path))
    ::Sleep(20);
}

Started::~Started() {
  // Stays null when no process was started, so there is nothing to stop or close.
  if (info.hProcess) {
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
}

bool StartSleeper(const Text& exe, Started& started) {
  std::wstring line = ToWide(Quoted(exe) + u" hold -");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started.info);
}

namespace {

void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the same folder again or climb into its
      // parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring full = dir + L"\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(full);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

}  // namespace

TempDir::TempDir() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  static int counter = 0;
  // The counter separates folders made within one tick, where process id and tick count are equal.
  path_ = FromWide(temp) + UniqueName(u"fl-win") + u"-" + ToText(++counter);
  if (!CreateDirectoryW(ToWide(path_).c_str(), nullptr))
    ADD_FAILURE() << "cannot create " << ToUtf8(path_) << ": " << GetLastError();
}

TempDir::~TempDir() { RemoveTree(ToWide(path_)); }

}  // namespace fl::test

int wmain(int argc, wchar_t** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    // The prefix is 14 characters long, so the number starts at offset 14; text without digits
    // gives 0, which skips the bitness test.
    if (std::wcsncmp(argv[i], L"--prefix-bits=", 14) == 0)
      fl::test::g_prefix_bits = static_cast<int>(std::wcstol(argv[i] + 14, nullptr, 10));
  }
  // The shell tests need COM, and the folder picker needs OLE, on this thread.
  OleInitialize(nullptr);
  const int rc = RUN_ALL_TESTS();
  OleUninitialize();
  return rc;
}

// The run was started for the prefix it runs in: otherwise the view tests prove nothing.
TEST(WinPrefix, BitnessMatchesTheRun) {
  if (fl::test::g_prefix_bits == 0) GTEST_SKIP() << "no --prefix-bits given";
  EXPECT_EQ(fl::test::IsWow64(), fl::test::g_prefix_bits == 64);
  wchar_t windows[MAX_PATH + 1] = {};
  GetWindowsDirectoryW(windows, MAX_PATH + 1);
  const std::wstring syswow64 = std::wstring(windows) + L"\\SysWOW64";
  const DWORD attributes = GetFileAttributesW(syswow64.c_str());
  EXPECT_EQ(attributes != INVALID_FILE_ATTRIBUTES, fl::test::g_prefix_bits == 64);
}
