// Creating folders through the seam, against the real file system.
#include "tests/win/win_support.h"

namespace fl {
namespace {

TEST(CreateFolder, MakesTheMissingFoldersAndKeepsAnExistingOne) {
  test::TempDir dir;
  Win32FileSystem files;
  const Text deep = dir / u"Extra\\ConfigOrg\\蕨光";
  files.CreateFolder(deep + u"\\");
  EXPECT_TRUE(files.DirectoryExists(deep));
  files.WriteFile(deep + u"\\kept.txt", Bytes{'x'});
  files.CreateFolder(deep);  // already there: no error, nothing lost
  EXPECT_TRUE(files.FileExists(deep + u"\\kept.txt"));
  // A file where a folder should go is an error the caller sees.
  EXPECT_THROW(files.CreateFolder(deep + u"\\kept.txt\\below"), SystemError);
  EXPECT_FALSE(files.DirectoryExists(deep + u"\\kept.txt\\below"));
  files.RemoveFile(deep + u"\\kept.txt");
}

}  // namespace
}  // namespace fl
