// The run's temporary folder on the real file system.
#include "system/temp_folder.h"

#include "system/protected_folder.h"
#include "tests/win/win_support.h"

namespace fl {
namespace {

// Occupies the first candidate name before a TempFolder exists, then checks that the new folder
// gets another name under the same stem.
TEST(TempFolder, ProtectedBelowTheTempPathSkipsWhatStandsThereAndGoesWithItsFiles) {
  Win32FileSystem files;
  Win32Environment env;
  wchar_t temp_path[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp_path), 0u);
  Text base = FromWide(temp_path);
  // GetTempPathW ends its result with a backslash, and the stem below adds its own.
  base.pop_back();
  const Text stem = base + u"\\Fernlight-" + ToText(env.ProcessId()) + u"-";
  // Someone else's folder at the first name, with a file of theirs in it.
  const Text taken = stem + u"1";
  ASSERT_TRUE(CreateDirectoryW(ToWide(taken).c_str(), nullptr));
  files.WriteFile(taken + u"\\theirs.bat", Bytes{'x'});

  Text made;
  {
    // The inner scope ends this object's life before the checks further down, which look at what
    // its destructor leaves behind.
    TempFolder temp(files, env);
    made = temp.Path();
    EXPECT_FALSE(EqualsNoCase(made, taken));
    EXPECT_TRUE(StartsWith(made, stem)) << ToUtf8(made);
    EXPECT_TRUE(files.DirectoryExists(made));
    const PathSecurity security = files.ReadSecurity(made);
    EXPECT_EQ(CheckFolderSecurity(security, env.UserSid()).verdict, FolderVerdict::Sound)
        << ToUtf8(security.descriptor);
    files.WriteFile(made + u"\\temp.reg", Bytes{'r'});
    // A filled subfolder makes the cleanup recurse, since a plain RemoveDirectoryW fails on a
    // folder that isn't empty.
    ASSERT_TRUE(CreateDirectoryW(ToWide(made + u"\\sub").c_str(), nullptr));
    files.WriteFile(made + u"\\sub\\out.txt", Bytes{'o'});
  }
  EXPECT_FALSE(files.DirectoryExists(made));
  EXPECT_TRUE(files.FileExists(taken + u"\\theirs.bat"));
  // The file has to go first, or the folder would stay and occupy the name.
  files.RemoveFile(taken + u"\\theirs.bat");
  RemoveDirectoryW(ToWide(taken).c_str());
}

}  // namespace
}  // namespace fl
