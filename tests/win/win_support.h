// Shared pieces of the Windows tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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

// Makes the test output readable: fl::Text printed as UTF-8.
inline std::string U8(TextView text) { return ToUtf8(text); }

}  // namespace fl::test

namespace fl {
// GoogleTest prints std::u16string through this.
inline void PrintTo(const Text& text, std::ostream* os) { *os << '"' << ToUtf8(text) << '"'; }
}  // namespace fl
