// Libraries taken from the system folder only. (A library of the same name already loaded
// from elsewhere is the e2e test's case: Wine shares builtins by name unless the native-first
// order is set for the process.)
#include "system/win32/system_library.h"

#include "tests/win/win_support.h"

namespace fl {
namespace {

Text ModulePath(HMODULE m) {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameW(m, path, MAX_PATH);
  return n == 0 ? Text() : FromWide(path);
}

Text FolderOf(const Text& path) { return path.substr(0, path.find_last_of(u'\\')); }

// The system folder as the process sees it (SysWOW64 is the same folder for it).
bool InSystemFolder(const Text& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t wow[MAX_PATH + 1] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  GetSystemWow64DirectoryW(wow, MAX_PATH);
  const Text dir = FolderOf(path);
  return EqualsNoCase(dir, FromWide(folder)) || (wow[0] && EqualsNoCase(dir, FromWide(wow)));
}

TEST(SystemLibrary, PlainNamesOnlyFromTheSystemFolder) {
  struct Case {
    const wchar_t* name;
    bool loads;
  };
  const Case cases[] = {
      {L"version.dll", true},
      {L"uxtheme.dll", true},
      {L"VERSION.DLL", true},
      {L"", false},
      {L"fl_no_such_library.dll", false},
      {L"..\\version.dll", false},
      {L"C:\\windows\\system32\\version.dll", false},
      {L"sub/version.dll", false},
      {L"fl_planted.dll", false},  // beside the test, not in the system folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(FromWide(c.name)));
    HMODULE m = SystemLibrary(c.name);
    EXPECT_EQ(m != nullptr, c.loads);
    if (m != nullptr) {
      EXPECT_TRUE(InSystemFolder(ModulePath(m))) << ToUtf8(ModulePath(m));
    }
  }
}

}  // namespace
}  // namespace fl
