// Writes that do not follow links: a new file moved over the name, a second hard link or a
// reparse point at the name refused, deletions that remove the name only.
#include <algorithm>
#include <cstdio>

#include "system/protected_folder.h"
#include "tests/win/win_support.h"

namespace fl {
namespace {

class LinkSafeWrite : public testing::Test {
 protected:
  std::string Content(const Text& path) {
    const Bytes b = files_.ReadFile(path);
    return std::string(b.begin(), b.end());
  }
  void Put(const Text& path, std::string_view text) {
    files_.WriteFile(path, Bytes(text.begin(), text.end()));
  }
  // A file made the plain way, as another program would.
  static bool WriteFileDirect(const Text& path, std::string_view text) {
    HANDLE h = CreateFileW(ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const BOOL ok = ::WriteFile(h, text.data(), DWORD(text.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == text.size();
  }
  // The names in the folder, so that no half-written file stays behind.
  std::vector<Text> Names(const Text& dir) {
    std::vector<Text> names;
    for (const DirEntry& e : files_.ListDirectory(dir))
      names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  Win32FileSystem files_;
  test::TempDir program_;  // the folder an ordinary user can write
  test::TempDir outside_;  // what a link there points to
};

TEST_F(LinkSafeWrite, ASecondHardLinkIsRefusedNamingTheFile) {
  const Text victim = outside_ / u"system.cfg";
  const Text name = program_ / u"dcc32.cfg";
  Put(victim, "the system's own");
  ASSERT_TRUE(CreateHardLinkW(ToWide(name).c_str(), ToWide(victim).c_str(), nullptr));
  try {
    Put(name, "rewritten");
    ADD_FAILURE() << "a file with two names was written";
  } catch (const SystemError& e) {
    EXPECT_TRUE(ContainsNoCase(e.Message(), name)) << ToUtf8(e.Message());
    EXPECT_TRUE(ContainsNoCase(e.Message(), u"硬链接")) << ToUtf8(e.Message());
  }
  EXPECT_FALSE(files_.CopyFileTo(victim, name, false));
  EXPECT_EQ(Content(victim), "the system's own");
  EXPECT_EQ(Names(program_.path()), (std::vector<Text>{u"dcc32.cfg"}));

  // Deleting the name leaves the other name's file as it was; then the name is free.
  EXPECT_TRUE(files_.RemoveFile(name));
  EXPECT_EQ(Content(victim), "the system's own");
  Put(name, "ours");
  EXPECT_EQ(Content(name), "ours");
}

TEST_F(LinkSafeWrite, TheMoveReplacesASymbolicLinkNotItsTarget) {
  Text victim = outside_ / u"system.cfg";
  Text name = program_ / u"fernlight-green.log";
  Put(victim, "the target");
  const bool made = CreateSymbolicLinkW(ToWide(name).c_str(), ToWide(victim).c_str(), 0) &&
                    files_.FileExists(name);
  if (!made) {
    // Wine makes none that leads anywhere; the runner made a Unix one.
    files_.RemoveFile(name);
    victim = u"C:\\fl-links\\target.txt";
    name = u"C:\\fl-links\\link.txt";
  }
  ASSERT_EQ(Content(name), "the target") << "premise: the link leads to the target";
  const DWORD attributes = GetFileAttributesW(ToWide(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // Windows shows the link: it is refused, naming it, and nothing changes.
    try {
      Put(name, "log");
      ADD_FAILURE() << "written at a reparse point";
    } catch (const SystemError& e) {
      EXPECT_TRUE(ContainsNoCase(e.Message(), name)) << ToUtf8(e.Message());
    }
    EXPECT_EQ(Content(victim), "the target");
    EXPECT_TRUE(files_.RemoveFile(name));
    EXPECT_EQ(Content(victim), "the target") << "the delete took the link only";
    return;
  }
  // Wine does not show it: the move puts a file of its own in the link's place.
  Put(name, "log");
  EXPECT_EQ(Content(victim), "the target");
  EXPECT_EQ(Content(name), "log");
}

TEST_F(LinkSafeWrite, ANameAlreadyTakenForTheNewFileIsPassedOver) {
  const Text name = program_ / u"bcc32.cfg";
  Put(name, "old");
  // Whatever stands at the first new name (another user's file) stays as it was.
  const Text planted = name + u"." + ToText(uint32_t(GetCurrentProcessId())) + u"-1.new";
  ASSERT_TRUE(WriteFileDirect(planted, "planted"));
  Put(name, "new");
  EXPECT_EQ(Content(name), "new");
  EXPECT_EQ(Content(planted), "planted");
  EXPECT_EQ(Names(program_.path()).size(), 2u) << "no file of the write left behind";
}

// A kept file (a safety copy in the protected folder) is written the same way, made with the
// descriptor that lets its user read it; Wine may not keep that descriptor, so what it shows
// is printed and checked where it kept it.
TEST_F(LinkSafeWrite, AFileWithItsOwnDescriptorIsWrittenTheSameWay) {
  Win32Environment env;
  const Text descriptor = ProtectedFileDescriptor(env.UserSid());
  const Text name = program_ / u"恢复前备份-20261222090507-RAD Studio 11.reg";
  const auto put = [&](std::string_view text) {
    files_.WriteFileWithSecurity(name, Bytes(text.begin(), text.end()), descriptor);
  };
  put("first");
  EXPECT_EQ(Content(name), "first");
  put("second");  // over a file there: replaced whole
  EXPECT_EQ(Content(name), "second");
  EXPECT_EQ(Names(program_.path()).size(), 1u) << "no file of the write left behind";

  const PathSecurity s = files_.ReadSecurity(name);
  std::printf("[ what Wine shows ] a file written with its own descriptor: %s\n",
              ToUtf8(s.descriptor).c_str());
  EXPECT_EQ(s.kind, PathSecurity::File);
  SecurityDescriptor sd;
  ASSERT_TRUE(ParseSecurityDescriptor(s.descriptor, sd)) << ToUtf8(s.descriptor);
  if (sd.protected_) {
    for (const AceEntry& ace : sd.dacl) {
      const bool trusted = ace.sid == kSidSystem || ace.sid == kSidAdministrators;
      EXPECT_TRUE(trusted || EqualsNoCase(ace.sid, env.UserSid())) << ToUtf8(ace.sid);
      if (!trusted) {
        EXPECT_EQ(ace.mask & kWriteRights, 0u) << ToUtf8(s.descriptor);
      }
    }
  } else {
    std::printf("[ what Wine shows ] the descriptor given at creation was not kept\n");
  }

  // A second hard link at the name is refused, naming the file, as WriteFile refuses it.
  const Text victim = outside_ / u"shared.reg";
  Put(victim, "the other name's");
  ASSERT_TRUE(files_.RemoveFile(name));
  ASSERT_TRUE(CreateHardLinkW(ToWide(name).c_str(), ToWide(victim).c_str(), nullptr));
  try {
    put("kept");
    ADD_FAILURE() << "a file with two names was written";
  } catch (const SystemError& e) {
    EXPECT_TRUE(ContainsNoCase(e.Message(), name)) << ToUtf8(e.Message());
  }
  EXPECT_EQ(Content(victim), "the other name's");
  // A descriptor the system cannot read writes nothing.
  EXPECT_THROW(files_.WriteFileWithSecurity(program_ / u"bad.reg", Bytes{'x'}, u"D:(nonsense"),
               SystemError);
  EXPECT_FALSE(files_.FileExists(program_ / u"bad.reg"));
}

// A walk down from a root holds every folder on the way: none can be renamed or removed
// (so none swapped for a link) until the hold is let go; writes below go on meanwhile.
TEST_F(LinkSafeWrite, HeldFoldersCannotBeRenamedOrRemovedUntilLetGo) {
  const Text a = program_ / u"a", b = a + u"\\b", away = program_ / u"away";
  {
    std::unique_ptr<HeldFolders> held = files_.HoldFolders(program_.path(), b, true);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(files_.DirectoryExists(b));
    for (const Text& folder : {a, b})
      EXPECT_FALSE(MoveFileExW(ToWide(folder).c_str(), ToWide(away).c_str(), 0))
          << ToUtf8(folder) << " renamed while held";
    EXPECT_FALSE(RemoveDirectoryW(ToWide(b).c_str()));
    Put(b + u"\\x.vsf", "style");
    EXPECT_EQ(Content(b + u"\\x.vsf"), "style");
    EXPECT_TRUE(files_.RemoveFile(b + u"\\x.vsf"));
  }
  EXPECT_TRUE(MoveFileExW(ToWide(a).c_str(), ToWide(away).c_str(), 0));
  // Without making them, a missing folder on the way is nothing to hold; a file is refused.
  EXPECT_EQ(files_.HoldFolders(program_.path(), a + u"\\b", false), nullptr);
  Put(program_ / u"f", "a file");
  try {
    files_.HoldFolders(program_.path(), program_ / u"f\\g", true);
    ADD_FAILURE() << "a file held as a folder";
  } catch (const SystemError& e) {
    EXPECT_TRUE(ContainsNoCase(e.Message(), program_ / u"f")) << ToUtf8(e.Message());
  }
}

}  // namespace
}  // namespace fl
