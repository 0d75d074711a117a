// The shell seam: desktop folder, shell links and file versions.
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <thread>

#include "tests/win/win_support.h"

#include <commctrl.h>

namespace fl {
namespace {

// The version text the program shows: the four 16-bit parts of the file version.
Text VersionText(uint32_t ms, uint32_t ls) {
  return ToText(ms >> 16) + u"." + ToText(ms & 0xffff) + u"." + ToText(ls >> 16) + u"." +
         ToText(ls & 0xffff);
}

TEST(ShellVersion, FixedFileVersionOfBuiltExes) {
  struct Case {
    const char16_t* file;
    const char16_t* text;
    uint32_t ms, ls;
  };
  const Case cases[] = {
      {u"fl_ver_ide.exe", u"28.0.47991.2819", 0x001c0000, 0xbb770b03},
      {u"fl_ver_wide.exe", u"1.2.65535.4", 0x00010002, 0xffff0004},
  };
  Win32Shell shell;
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    uint32_t ms = 0, ls = 0;
    ASSERT_EQ(shell.FileVersion(test::TestBinDir() + c.file, ms, ls), VersionQuery::Ok);
    EXPECT_EQ(ms, c.ms);
    EXPECT_EQ(ls, c.ls);
    EXPECT_EQ(VersionText(ms, ls), c.text);
  }
}

TEST(ShellVersion, NoInfoForFilesWithoutAVersion) {
  const Text dir = test::TestBinDir();
  const Text cases[] = {
      dir + u"fl_child.exe",                    // built without a version resource
      dir + u"no_such_file.exe",                // missing
      dir + Text(300, u'x') + u".exe",          // a name of more than 255 characters
      u"C:\\" + Text(400, u'y'),                // longer than MAX_PATH as a whole
      dir + Text(u"fl_ver_ide.exe\0.txt", 19),  // cut at the NUL it would name a real file
  };
  Win32Shell shell;
  for (const auto& path : cases) {
    SCOPED_TRACE(path.size());
    uint32_t ms = 11, ls = 22;
    EXPECT_EQ(shell.FileVersion(path, ms, ls), VersionQuery::NoInfo);
    EXPECT_EQ(ms, 11u);
    EXPECT_EQ(ls, 22u);
  }
}

TEST(ShellDesktop, DesktopFolderIsAnExistingFolder) {
  const Text desktop = Win32Shell().DesktopFolder();
  ASSERT_FALSE(desktop.empty());
  EXPECT_TRUE(Win32FileSystem().DirectoryExists(desktop)) << ToUtf8(desktop);
  wchar_t expected[MAX_PATH + 1] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, expected, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(desktop, FromWide(expected));
}

struct LinkRead {
  Text target, arguments, folder;
};

LinkRead ReadLink(const Text& path) {
  LinkRead out;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return out;
  IPersistFile* file = nullptr;
  link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (file && SUCCEEDED(file->Load(ToWide(path).c_str(), STGM_READ))) {
    wchar_t buffer[1024] = {};
    if (SUCCEEDED(link->GetPath(buffer, 1024, nullptr, SLGP_RAWPATH)))
      out.target = FromWide(buffer);
    buffer[0] = 0;
    if (SUCCEEDED(link->GetArguments(buffer, 1024))) out.arguments = FromWide(buffer);
    buffer[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(buffer, 1024))) out.folder = FromWide(buffer);
  }
  if (file) file->Release();
  link->Release();
  return out;
}

TEST(ShellLink, WrittenLinksReadBack) {
  test::TempDir dir;
  // Kept on drive C: (the build folder is on Z:, whose volume Wine complains about).
  const Text folder = dir.path() + u"\\bin\\";
  const Text target = folder + u"bds.exe";
  ASSERT_TRUE(CreateDirectoryW(ToWide(folder).c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(ToWide(test::TestBinDir() + u"fl_child.exe").c_str(),
                        ToWide(target).c_str(), FALSE));
  struct Case {
    const char16_t* file;
    const char16_t* arguments;
  };
  const Case cases[] = {
      {u"Delphi 11.lnk", u"\"-pDelphi\""},
      {u"Delphi 11 (DPI Unaware).lnk", u"\"/highdpi:unaware\" \"-pDelphi\""},
      {u"RAD Studio 11.lnk", u""},
  };
  Win32Shell shell;
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    const Text path = dir / c.file;
    ASSERT_TRUE(shell.WriteShellLink(path, {target, c.arguments, folder}));
    const LinkRead read = ReadLink(path);
    EXPECT_TRUE(EqualsNoCase(read.target, target)) << ToUtf8(read.target);
    EXPECT_EQ(read.arguments, c.arguments);
    EXPECT_TRUE(EqualsNoCase(read.folder, folder)) << ToUtf8(read.folder);
  }
  // Writing again replaces the link.
  ASSERT_TRUE(shell.WriteShellLink(dir / u"Delphi 11.lnk", {target, u"\"-pCBuilder\"", folder}));
  EXPECT_EQ(ReadLink(dir / u"Delphi 11.lnk").arguments, u"\"-pCBuilder\"");
  // A link in a folder that does not exist is not written.
  EXPECT_FALSE(shell.WriteShellLink(dir / u"missing\\x.lnk", {target, u"", folder}));
  // A second hard link at the name, to a file elsewhere, is not written through.
  test::TempDir elsewhere;
  const Text theirs = elsewhere / u"theirs.txt";
  Win32FileSystem files;
  files.WriteFile(theirs, Bytes{'t', 'h', 'e', 'i', 'r', 's'});
  const Text shared = dir / u"Delphi 11 (shared).lnk";
  ASSERT_TRUE(CreateHardLinkW(ToWide(shared).c_str(), ToWide(theirs).c_str(), nullptr));
  EXPECT_FALSE(shell.WriteShellLink(shared, {target, u"", folder}));
  EXPECT_EQ(files.ReadFile(theirs), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
}

// Clicks a button of the folder picker once it shows on the given thread with a folder
// selected in its tree, like a user. It looks until then, or until it goes out of scope.
class PickerClicker {
 public:
  PickerClicker(DWORD thread, int button)
      : worker_([this, thread, button] { Run(thread, button); }) {}
  ~PickerClicker() {
    stop_ = true;
    worker_.join();
  }
  bool clicked() const { return clicked_; }

 private:
  static BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    if (std::wstring_view(name) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  static bool HasSelection(HWND dialog) {
    const HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    return tree != nullptr && SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) != 0;
  }
  void Run(DWORD thread, int button) {
    while (!stop_ && !clicked_) {
      ::Sleep(20);
      HWND dialog = nullptr;
      EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (!dialog || !HasSelection(dialog)) continue;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      clicked_ = true;
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> clicked_{false};
  std::thread worker_;
};

TEST(ShellPicker, ConfirmGivesTheChosenFoldersPath) {
  test::TempDir dir;
  Win32Shell shell;
  Text path = u"stale";
  bool chosen = false;
  {
    PickerClicker clicker(GetCurrentThreadId(), IDOK);
    // Rooted at the folder, which is then the one selected.
    chosen = shell.PickFolder(u"选择 JDK 目录", dir.path(), path);
    ASSERT_TRUE(clicker.clicked()) << "no folder picker came up";
  }
  EXPECT_TRUE(chosen);
  EXPECT_TRUE(EqualsNoCase(path, dir.path())) << ToUtf8(path);
}

TEST(ShellPicker, CancelGivesFalseAndAnEmptyPath) {
  Win32Shell shell;
  Text path = u"stale";
  bool chosen = true;
  {
    PickerClicker clicker(GetCurrentThreadId(), IDCANCEL);
    chosen = shell.PickFolder(u"选择目录", u"", path);
    ASSERT_TRUE(clicker.clicked()) << "no folder picker came up";
  }
  EXPECT_FALSE(chosen);
  EXPECT_EQ(path, u"");
}

}  // namespace
}  // namespace fl
