// Shared pieces of the Windows tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "system/win32/win32_services.h"

namespace fl::test {

// The prefix bitness the test run was started for (--prefix-bits=32|64), 0 when not given.
extern int g_prefix_bits;

// True when this 32-bit process runs on a 64-bit system (WoW64).
bool IsWow64();

// A name no other run uses: process id and tick count.
Text UniqueName(TextView stem);

// Folder of win_tests.exe and its helper programs, with a trailing backslash.
Text TestBinDir();

// A fresh folder under the temporary folder, removed with all it holds at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const Text& path() const { return path_; }  // no trailing backslash
  Text operator/(TextView name) const { return path_ + u"\\" + Text(name); }

 private:
  Text path_;
};

// A key under HKCU that is the test's own: removed with everything below it when made and
// again at the end.
class ScratchKey {
 public:
  // A fresh key Software\FernlightTest\STEM-<process>-<ticks>.
  explicit ScratchKey(TextView stem)
      : ScratchKey(Given{}, u"Software\\FernlightTest\\" + UniqueName(stem)) {}
  // A key at a given place, emptied first.
  static ScratchKey At(TextView path) { return ScratchKey(Given{}, Text(path)); }
  ~ScratchKey() { RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(path_).c_str()); }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;
  const Text& path() const { return path_; }

 private:
  struct Given {};
  ScratchKey(Given, Text path) : path_(std::move(path)) {
    RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(path_).c_str());
  }
  Text path_;
};

// The text in double quotes, as a command line names a file.
inline Text Quoted(TextView text) {
  Text out(1, u'"');
  out.append(text);
  out.push_back(u'"');
  return out;
}

// fl_child.exe beside the tests, quoted for a command line.
inline Text Child() { return Quoted(TestBinDir() + u"fl_child.exe"); }

// Restores the working folder a test changed.
class CwdGuard {
 public:
  CwdGuard() {
    wchar_t cwd[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    saved_ = cwd;
  }
  ~CwdGuard() { SetCurrentDirectoryW(saved_.c_str()); }
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::wstring saved_;
};

// A whole file read as UTF-16 code units, without any mark handling.
Text ReadUtf16File(const Text& path);

// Waits for a file another process writes, however long it takes (ctest's timeout ends a
// test whose file never comes).
void WaitForFile(const Text& path);

// A process started by a test; stopped and released at the end of the scope.
struct Started {
  PROCESS_INFORMATION info{};
  Started() = default;
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
};

// Starts the program with "sleep 60000" and no window.
bool StartSleeper(const Text& exe, Started& started);

}  // namespace fl::test
