// The protected folder and the run lock against the real file system. Wine keeps a
// descriptor given at creation only where the host file system holds extended attributes;
// the test prints what it reads back so that the log shows what this Wine gives.
#include <cstdio>

#include "system/protected_folder.h"
#include "tests/win/win_support.h"

namespace fl {
namespace {

void Show(const char* what, const PathSecurity& s) {
  std::printf("[ what Wine shows ] %s: kind %d, reparse %d, %s\n", what, int(s.kind),
              int(s.reparse_point), ToUtf8(s.descriptor).c_str());
}

TEST(ProtectedFolder, IsCreatedUnderProgramDataAndReadsBackAsSound) {
  Win32FileSystem files;
  Win32Environment env;
  const Text user = env.UserSid();
  std::printf("[ what Wine shows ] user %s\n", ToUtf8(user).c_str());
  ASSERT_TRUE(StartsWith(user, u"S-1-5-")) << ToUtf8(user);
  const Text path = ProtectedFolder(files, env);
  EXPECT_EQ(Text(path), Text(env.ProgramDataFolder() + u"\\FernlightProtected"));
  EXPECT_TRUE(files.DirectoryExists(path));
  const PathSecurity s = files.ReadSecurity(path);
  Show("the protected folder", s);
  EXPECT_EQ(CheckFolderSecurity(s, user).verdict, FolderVerdict::Sound) << ToUtf8(s.descriptor);
  // Found again, it is used as it stands.
  EXPECT_EQ(Text(ProtectedFolder(files, env)), Text(path));
}

TEST(ProtectedFolder, ReadsBackTheDescriptorItWasCreatedWith) {
  test::TempDir dir;
  Win32FileSystem files;
  Win32Environment env;
  const Text folder = dir / u"made";
  ASSERT_TRUE(files.CreateFolderWithSecurity(folder, ProtectedFolderDescriptor(env.UserSid())));
  EXPECT_FALSE(files.CreateFolderWithSecurity(folder, ProtectedFolderDescriptor(env.UserSid())));
  const PathSecurity s = files.ReadSecurity(folder);
  Show("a folder created with the protected descriptor", s);
  SecurityDescriptor sd;
  ASSERT_TRUE(ParseSecurityDescriptor(s.descriptor, sd)) << ToUtf8(s.descriptor);
  EXPECT_FALSE(sd.owner.empty());
  EXPECT_EQ(CheckFolderSecurity(s, env.UserSid()).verdict, FolderVerdict::Sound);
  // Where Wine kept the descriptor, it is the one given: protected, SYSTEM and the
  // Administrators first, inherited by what lies inside.
  if (sd.protected_) {
    ASSERT_GE(sd.dacl.size(), 2u);
    EXPECT_EQ(Text(sd.dacl[0].sid), Text(kSidSystem));
    EXPECT_EQ(Text(sd.dacl[1].sid), Text(kSidAdministrators));
    EXPECT_EQ(sd.dacl[0].mask, 0x1f01ffu);
    EXPECT_EQ(sd.dacl[0].flags, kAceObjectInherit | kAceContainerInherit);
  } else {
    std::printf("[ what Wine shows ] the descriptor given at creation was not kept\n");
  }
  RemoveDirectoryW(ToWide(folder).c_str());
}

TEST(ProtectedFolder, TellsAFileAndAMissingPathFromAFolder) {
  test::TempDir dir;
  Win32FileSystem files;
  files.WriteFile(dir / u"Fernlight", Bytes{'x'});
  EXPECT_EQ(files.ReadSecurity(dir / u"Fernlight").kind, PathSecurity::File);
  EXPECT_EQ(files.ReadSecurity(dir / u"missing").kind, PathSecurity::Missing);
  EXPECT_EQ(files.ReadSecurity(dir / u"missing\\below").kind, PathSecurity::Missing);
  EXPECT_EQ(files.ReadSecurity(dir.path()).kind, PathSecurity::Folder);
  // A file where the folder should be is refused, and stays.
  EXPECT_EQ(CheckFolderSecurity(files.ReadSecurity(dir / u"Fernlight"), u"").verdict,
            FolderVerdict::NotAFolder);
  EXPECT_TRUE(files.FileExists(dir / u"Fernlight"));
}

// Securing a folder and giving its descriptor back, as greening and ungreening do. Where
// Wine keeps no descriptor, the test prints what it reads back and checks that the calls
// go through; where it keeps them, it checks what it reads back.
TEST(FolderSecurity, IsSetOnAFolderAndAFileAndGivenBack) {
  test::TempDir dir;
  Win32FileSystem files;
  const Text folder = dir / u"RAD";
  ASSERT_TRUE(files.MakeDirectory(folder));
  const Text file = folder + u"\\ibguard.exe";
  files.WriteFile(file, Bytes{'M', 'Z'});
  const PathSecurity before = files.ReadSecurity(folder);
  Show("an unpacked folder", before);
  Show("a file in it", files.ReadSecurity(file));
  std::printf("[ what Wine shows ] the volume keeps access rights: %d\n",
              int(files.KeepsAccessRights(folder)));

  files.WriteSecurity(folder, SecuredFolderDescriptor());
  files.WriteSecurity(file, InheritingDescriptor());
  const PathSecurity secured = files.ReadSecurity(folder);
  Show("the folder secured", secured);
  Show("the file secured", files.ReadSecurity(file));
  SecurityDescriptor sd;
  ASSERT_TRUE(ParseSecurityDescriptor(secured.descriptor, sd)) << ToUtf8(secured.descriptor);
  if (sd.protected_) {
    EXPECT_EQ(CheckWriters(secured).verdict, FolderVerdict::Sound) << ToUtf8(secured.descriptor);
    EXPECT_EQ(CheckWriters(files.ReadSecurity(file)).verdict, FolderVerdict::Sound);
  } else {
    std::printf("[ what Wine shows ] the descriptor set was not kept\n");
  }
  // Given back as it was read; the file is still there and readable.
  Text restoring;
  ASSERT_TRUE(RestoringDescriptor(before.descriptor, restoring)) << ToUtf8(before.descriptor);
  files.WriteSecurity(folder, restoring);
  const PathSecurity after = files.ReadSecurity(folder);
  Show("the folder given back", after);
  SecurityDescriptor was, now;
  ASSERT_TRUE(ParseSecurityDescriptor(before.descriptor, was));
  ASSERT_TRUE(ParseSecurityDescriptor(after.descriptor, now));
  EXPECT_EQ(Text(now.owner), Text(was.owner));
  EXPECT_EQ(now.protected_, was.protected_);
  EXPECT_EQ(files.ReadFile(file), (Bytes{'M', 'Z'}));
  // A descriptor the system cannot read, and a path that is not there, are errors.
  EXPECT_THROW(files.WriteSecurity(folder, u"D:(nonsense"), SystemError);
  EXPECT_THROW(files.WriteSecurity(dir / u"missing", SecuredFolderDescriptor()), SystemError);
  files.RemoveFile(file);
  RemoveDirectoryW(ToWide(folder).c_str());
}

// A folder listing says which entries are links, so that the folder's tree can be refused
// with the link named. Wine makes no link that shows as one (the runner's Unix link is
// followed and listed as a plain file): the test says so and checks the listing's names.
TEST(FolderSecurity, AListingNamesTheLinksInIt) {
  test::TempDir dir;
  Win32FileSystem files;
  ASSERT_TRUE(files.MakeDirectory(dir / u"target"));
  files.WriteFile(dir / u"plain.txt", Bytes{'x'});
  const bool made =
      CreateSymbolicLinkW(ToWide(dir / u"link").c_str(), ToWide(dir / u"target").c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;
  const DWORD attributes = GetFileAttributesW(ToWide(dir / u"link").c_str());
  const bool shown = made && attributes != INVALID_FILE_ATTRIBUTES &&
                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  int links = 0;
  for (const DirEntry& e : files.ListDirectory(dir.path())) {
    if (e.name == u"plain.txt" || e.name == u"target") {
      EXPECT_FALSE(e.link) << ToUtf8(e.name);
    }
    if (e.name == u"link") {
      EXPECT_EQ(e.link, shown);
    }
    links += e.link;
  }
  EXPECT_EQ(links, shown ? 1 : 0);
  if (!shown) std::printf("[ what Wine shows ] no link made here shows as one (made: %d)\n", made);
  for (const DirEntry& e : files.ListDirectory(u"C:\\fl-links"))
    std::printf("[ what Wine shows ] C:\\fl-links\\%s: link %d\n", ToUtf8(e.name).c_str(),
                int(e.link));
  RemoveDirectoryW(ToWide(dir / u"link").c_str());
  files.RemoveFile(dir / u"plain.txt");
  RemoveDirectoryW(ToWide(dir / u"target").c_str());
}

TEST(RunLock, IsHeldUntilReleasedAndSaysWhoHoldsIt) {
  test::TempDir dir;
  Win32FileSystem files;
  const Text lock = dir / u"run.lock";
  const std::string first = "C:\\RAD\\Studio\r\n1234\r\n";
  Bytes holder;
  auto held =
      files.HoldFile(lock, AdminOnlyFileDescriptor(), Bytes(first.begin(), first.end()), holder);
  ASSERT_NE(held, nullptr);
  // A second open (as another run makes it) finds it held and reads who holds it.
  Bytes seen;
  EXPECT_EQ(files.HoldFile(lock, AdminOnlyFileDescriptor(), Bytes{'2'}, seen), nullptr);
  EXPECT_EQ(std::string(seen.begin(), seen.end()), first);
  // Nobody else can write, delete or rename it while it is held.
  EXPECT_FALSE(files.RemoveFile(lock));
  EXPECT_FALSE(files.RenameFile(lock, dir / u"moved.lock"));
  held.reset();
  const std::string second = "D:\\Other\r\n99\r\n";
  held =
      files.HoldFile(lock, AdminOnlyFileDescriptor(), Bytes(second.begin(), second.end()), holder);
  ASSERT_NE(held, nullptr);
  held.reset();
  // The content of the last run replaces the earlier, longer one whole.
  EXPECT_EQ(files.ReadFile(lock), Bytes(second.begin(), second.end()));
  files.RemoveFile(lock);
}

}  // namespace
}  // namespace fl
