#include "system/protected_folder.h"

#include <gtest/gtest.h>

#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

constexpr TextView kUser = u"S-1-5-21-1004336348-1177238915-682003330-1001";
// Full access (FA) for SYSTEM (SY) and the Administrators (BA), passed on to files and subfolders
// (OICI). Most rows below append one more ACE to it, so that ACE alone decides the verdict.
constexpr TextView kAdmins = u"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

PathSecurity Folder(TextView descriptor, bool reparse = false) {
  return PathSecurity{PathSecurity::Folder, reparse, Text(descriptor)};
}

struct Case {
  const char* what;
  Text descriptor;
  FolderVerdict verdict;
  Text sid = {};  // the owner or account named, when not Sound
  // The whole mask of the ACE that allows writing, not just its write bits: FW is expected as
  // 0x120116, which includes read control (0x20000) and synchronize (0x100000).
  uint32_t mask = 0;
};

// The descriptors a folder under ProgramData can have: made by this program, by an earlier
// version (ProgramData's own rights), by another user, or edited since.
TEST(FolderSecurityTest, JudgesDescriptors) {
  const Text k(kAdmins);
  // The right letters are those of directory objects, but on a folder the bits mean file rights.
  // DCLCRPCR is 0x2 + 0x4 + 0x10 + 0x100 = 0x116: add files, add subfolders, write extended
  // attributes, write attributes. WD has two meanings by position, changing the DACL as a right
  // and Everyone as an account. A missing or NULL DACL grants everyone everything and is expected
  // as generic all for S-1-1-0, whereas an empty DACL grants nothing and is Sound.
  const Case cases[] = {
      {"as this program creates it", u"O:BA" + ProtectedFolderDescriptor(kUser),
       FolderVerdict::Sound},
      {"owned by the user the program runs as", u"O:" + Text(kUser) + u"D:P" + k,
       FolderVerdict::Sound},
      {"owned by SYSTEM, SIDs written out, with a group and a SACL",
       u"O:S-1-5-18G:SYD:P(A;OICI;0x1f01ff;;;S-1-5-18)(A;OICI;0x1f01ff;;;S-1-5-32-544)"
       u"S:(AU;SAFA;FA;;;WD)",
       FolderVerdict::Sound},
      {"another user's folder", u"O:S-1-5-21-1004336348-1177238915-682003330-1002D:P" + k,
       FolderVerdict::ForeignOwner, u"S-1-5-21-1004336348-1177238915-682003330-1002"},
      {"owned by the Users group", u"O:BUD:P" + k, FolderVerdict::ForeignOwner, u"S-1-5-32-545"},
      {"owned by an account named by a domain alias", u"O:LAD:P" + k, FolderVerdict::ForeignOwner,
       u"LA"},
      {"Everyone may write", u"O:BAD:P" + k + u"(A;OICI;FA;;;WD)", FolderVerdict::OthersMayWrite,
       u"S-1-1-0", 0x1f01ff},
      {"Everyone may read", u"O:BAD:P" + k + u"(A;OICI;FR;;;WD)", FolderVerdict::Sound},
      {"Users may read, list and traverse", u"O:BAD:P" + k + u"(A;OICI;0x1200a9;;;BU)(A;;FX;;;BU)",
       FolderVerdict::Sound},
      {"as an earlier version left it: ProgramData's rights inherited",
       u"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIIOID;GA;;;CO)"
       u"(A;OICIID;0x1200a9;;;BU)(A;CIID;DCLCRPCR;;;BU)",
       FolderVerdict::OthersMayWrite, u"S-1-5-32-545", 0x116},
      {"the same right given explicitly", u"O:BAD:P" + k + u"(A;CI;0x116;;;BU)",
       FolderVerdict::OthersMayWrite, u"S-1-5-32-545", 0x116},
      {"a write right for the files made inside only", u"O:BAD:P" + k + u"(A;OIIO;FW;;;AU)",
       FolderVerdict::OthersMayWrite, u"S-1-5-11", 0x120116},
      {"the creator owner's inherit-only right", u"O:BAD:P" + k + u"(A;OICIIO;GA;;;CO)",
       FolderVerdict::Sound},
      {"owner rights", u"O:BAD:P" + k + u"(A;;FA;;;OW)", FolderVerdict::Sound},
      {"a deny ACE alone", u"O:BAD:P(D;OICI;FW;;;WD)" + k, FolderVerdict::Sound},
      {"a deny ACE does not excuse an allowing one", u"O:BAD:P(D;;FW;;;BU)" + k + u"(A;;FW;;;BU)",
       FolderVerdict::OthersMayWrite, u"S-1-5-32-545", 0x120116},
      {"generic write", u"O:BAD:P" + k + u"(A;;GW;;;AU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-11", 0x40000000},
      {"generic all as a number", u"O:BAD:P" + k + u"(A;;0x10000000;;;IU)",
       FolderVerdict::OthersMayWrite, u"S-1-5-4", 0x10000000},
      {"maximum allowed", u"O:BAD:P" + k + u"(A;;0x2000000;;;BU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x2000000},
      {"change the DACL", u"O:BAD:P" + k + u"(A;;WD;;;WD)", FolderVerdict::OthersMayWrite,
       u"S-1-1-0", 0x40000},
      {"take ownership", u"O:BAD:P" + k + u"(A;;WO;;;BU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x80000},
      {"delete", u"O:BAD:P" + k + u"(A;;SD;;;BU)", FolderVerdict::OthersMayWrite, u"S-1-5-32-545",
       0x10000},
      {"delete what lies inside", u"O:BAD:P" + k + u"(A;;DT;;;BU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x40},
      {"add a subfolder", u"O:BAD:P" + k + u"(A;;LC;;;BU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x4},
      {"write attributes", u"O:BAD:P" + k + u"(A;;CR;;;BU)", FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x100},
      {"another user's write", u"O:BAD:P" + k + u"(A;;FA;;;S-1-5-21-1-2-3-1002)",
       FolderVerdict::OthersMayWrite, u"S-1-5-21-1-2-3-1002", 0x1f01ff},
      {"an object ACE", u"O:BAD:P" + k + u"(OA;;FW;bf967aba-0de6-11d0-a285-00aa003049e2;;WD)",
       FolderVerdict::OthersMayWrite, u"S-1-1-0", 0x120116},
      {"a conditional ACE", u"O:BAD:P" + k + u"(XA;;FA;;;WD;(Member_of {SID(BA)}))",
       FolderVerdict::OthersMayWrite, u"S-1-1-0", 0x1f01ff},
      {"a NULL DACL", u"O:BAD:NO_ACCESS_CONTROL", FolderVerdict::OthersMayWrite, u"S-1-1-0",
       0x10000000},
      {"no DACL at all", u"O:BA", FolderVerdict::OthersMayWrite, u"S-1-1-0", 0x10000000},
      {"an empty DACL", u"O:BAD:P", FolderVerdict::Sound},
      {"no owner", u"D:P" + k, FolderVerdict::Unreadable},
      {"cut short", u"O:BAD:P(A;OICI;FA;;;SY", FolderVerdict::Unreadable},
      {"an unknown right", u"O:BAD:P(A;;ZZ;;;WD)", FolderVerdict::Unreadable},
      {"an unknown flag", u"O:BAD:P(A;XX;FA;;;WD)", FolderVerdict::Unreadable},
      {"an audit ACE in the DACL", u"O:BAD:P(AU;SA;FA;;;WD)", FolderVerdict::Unreadable},
      {"a malformed SID", u"O:BAD:P(A;;FA;;;S-1-x)", FolderVerdict::Unreadable},
      {"two owners", u"O:BAO:SYD:P" + k, FolderVerdict::Unreadable},
  };
  for (const Case& c : cases) {
    const FolderCheck check = CheckFolderSecurity(Folder(c.descriptor), kUser);
    EXPECT_EQ(check.verdict, c.verdict) << c.what;
    // The SID is compared only for the two verdicts that name an account. An alias with a fixed
    // SID is expected written out, BU as S-1-5-32-545, while LA stays as it is because its SID
    // depends on the machine or domain.
    if (c.verdict == FolderVerdict::ForeignOwner || c.verdict == FolderVerdict::OthersMayWrite) {
      EXPECT_TEXT(check.sid, c.sid) << c.what;
    }
    if (c.verdict == FolderVerdict::OthersMayWrite) {
      EXPECT_EQ(check.mask, c.mask) << c.what;
    }
  }
}

TEST(FolderSecurityTest, WhatStandsThereComesFirst) {
  // This descriptor is Sound on a plain folder, so in the two checks that use it only the reparse
  // flag or the file kind can cause the refusal.
  const Text sound = u"O:BA" + ProtectedFolderDescriptor(kUser);
  EXPECT_EQ(CheckFolderSecurity(Folder(sound, true), kUser).verdict, FolderVerdict::ReparsePoint);
  EXPECT_EQ(CheckFolderSecurity(PathSecurity{PathSecurity::File, false, sound}, kUser).verdict,
            FolderVerdict::NotAFolder);
  // A default PathSecurity stands for a path where nothing exists, and that is reported as Missing
  // rather than as an unreadable descriptor.
  EXPECT_EQ(CheckFolderSecurity(PathSecurity{}, kUser).verdict, FolderVerdict::Missing);
  // Without the user's SID, only SYSTEM and the Administrators are trusted.
  EXPECT_EQ(CheckFolderSecurity(Folder(u"O:" + Text(kUser) + u"D:P"), u"").verdict,
            FolderVerdict::ForeignOwner);
}

TEST(FolderSecurityTest, TheCreatedDescriptorsGiveOthersNothing) {
  for (const Text& d : {ProtectedFileDescriptor(kUser), AdminOnlyFileDescriptor()}) {
    SecurityDescriptor sd;
    ASSERT_TRUE(ParseSecurityDescriptor(d, sd)) << ToUtf8(d);
    // The protected flag keeps ACEs of the parent folder from being inherited. Without it, rights
    // that ProgramData hands down would be added to the ones checked here.
    EXPECT_TRUE(sd.protected_);
    for (const AceEntry& ace : sd.dacl)
      if (ace.sid == kUser) {
        EXPECT_EQ(ace.mask & kWriteRights, 0u);
      }
  }
  SecurityDescriptor folder;
  ASSERT_TRUE(ParseSecurityDescriptor(ProtectedFolderDescriptor(kUser), folder));
  // Has to be an ASSERT, since the lines below index the list. The order is SYSTEM, the
  // Administrators, then the user.
  ASSERT_EQ(folder.dacl.size(), 3u);
  // SYSTEM and the Administrators pass their rights to everything inside; the user's
  // listing right stays on the folder.
  EXPECT_EQ(folder.dacl[0].flags, kAceObjectInherit | kAceContainerInherit);
  EXPECT_EQ(folder.dacl[2].flags, 0u);
  EXPECT_TEXT(folder.dacl[2].sid, kUser);
}

// Who may read and who may write a file with the descriptor: the SIDs of its allowing ACEs
// that apply to the object itself (inherit-only ones do not), in their order.
struct Access {
  std::vector<Text> readers, writers;
};
constexpr uint32_t kReadData = 0x1 | 0x80000000 | 0x10000000;  // read data, generic read or all

Access AccessOf(const SecurityDescriptor& sd) {
  Access a;
  for (const AceEntry& ace : sd.dacl) {
    // Deny ACEs are passed over, not subtracted, so the lists show what is granted. An ACE can
    // land in both lists: FA, 0x1f01ff, has the read data bit and write bits, while the user's
    // 0x120089 has the read bit only.
    if (ace.kind != AceEntry::Allow || (ace.flags & kAceInheritOnly) != 0) continue;
    if (ace.mask & kReadData) a.readers.push_back(ace.sid);
    if (ace.mask & kWriteRights) a.writers.push_back(ace.sid);
  }
  return a;
}

// What a file made inside the folder gets from it when made without a descriptor of its own.
SecurityDescriptor InheritedByAFile(const SecurityDescriptor& folder) {
  SecurityDescriptor file;
  file.has_dacl = true;
  // Each ACE is copied because its flags change. Only those marked for objects reach a file, and
  // they arrive as inherited without passing anything on. The user's ACE has no flags in the
  // folder, so it drops out and SYSTEM and the Administrators remain.
  for (AceEntry ace : folder.dacl)
    if (ace.flags & kAceObjectInherit) {
      ace.flags = kAceInherited;
      file.dacl.push_back(ace);
    }
  return file;
}

// The kept files (safety copies) are read by their user, written by SYSTEM and the
// Administrators alone; what the folder passes on would not let the user read them.
TEST(FolderSecurityTest, AKeptFileIsReadByItsUserAndWrittenByTheAdministratorsOnly) {
  // The lists are compared in order, so the expected ones below must follow the order of the ACEs:
  // SYSTEM, the Administrators, then the user if there is one.
  const Text sy(kSidSystem), ba(kSidAdministrators), user(kUser);
  SecurityDescriptor folder;
  ASSERT_TRUE(ParseSecurityDescriptor(ProtectedFolderDescriptor(kUser), folder));
  const struct {
    const char* what;
    SecurityDescriptor sd;
    std::vector<Text> readers, writers;
  } cases[] = {
      {"a file inside, from the folder alone", InheritedByAFile(folder), {sy, ba}, {sy, ba}},
      {"the folder itself: the user lists it", folder, {sy, ba, user}, {sy, ba}},
  };
  for (const auto& c : cases) {
    const Access a = AccessOf(c.sd);
    EXPECT_EQ(a.readers, c.readers) << c.what;
    EXPECT_EQ(a.writers, c.writers) << c.what;
  }
  const struct {
    const char* what;
    Text descriptor;
    std::vector<Text> readers, writers;
  } files[] = {
      {"a kept file", ProtectedFileDescriptor(kUser), {sy, ba, user}, {sy, ba}},
      {"a kept file, the user unknown", ProtectedFileDescriptor(u""), {sy, ba}, {sy, ba}},
      {"the run lock", AdminOnlyFileDescriptor(), {sy, ba}, {sy, ba}},
  };
  for (const auto& f : files) {
    SecurityDescriptor sd;
    ASSERT_TRUE(ParseSecurityDescriptor(f.descriptor, sd)) << f.what;
    // Its own ACEs only: nothing the folder above holds, now or later, is added.
    EXPECT_TRUE(sd.has_dacl) << f.what;
    EXPECT_TRUE(sd.protected_) << f.what;
    const Access a = AccessOf(sd);
    EXPECT_EQ(a.readers, f.readers) << f.what;
    EXPECT_EQ(a.writers, f.writers) << f.what;
    for (const AceEntry& ace : sd.dacl) {
      EXPECT_EQ(ace.flags, 0u) << f.what << ": a file passes nothing on";
      if (ace.sid == user) {
        // 0x120089 is read data 0x1, read extended attributes 0x8, read attributes 0x80, read
        // control 0x20000 and synchronize 0x100000. No bit for writing, deleting or changing the
        // DACL is among them.
        EXPECT_EQ(ace.mask, 0x120089u) << f.what << ": read, its attributes and its DACL";
      }
    }
    // Judged as the folder is judged: no one but the trusted accounts may write.
    EXPECT_EQ(CheckFolderSecurity(Folder(u"O:BA" + f.descriptor), kUser).verdict,
              FolderVerdict::Sound)
        << f.what;
  }
}

// ---------------------------------------------------------------- what the elevated program runs

PathSecurity File(TextView descriptor, bool reparse = false) {
  return PathSecurity{PathSecurity::File, reparse, Text(descriptor)};
}

// The descriptors a program folder and its files have where they were unpacked: on a data
// drive (the drive root's rights inherited), in the user's own folders, below Program Files,
// or secured by this program. Only SYSTEM, the Administrators and TrustedInstaller are
// trusted: the user who runs the program is not, his unelevated side could change them.
TEST(WritersTest, JudgesTheProgramFolderAndItsFiles) {
  const Text k(kAdmins);
  const Text user(kUser);
  const Text ti(kSidTrustedInstaller);
  const struct {
    const char* what;
    PathSecurity security;
    FolderVerdict verdict;
    Text sid = {};
    uint32_t mask = 0;
  } cases[] = {
      {"only admins: below Program Files",
       Folder(u"O:" + ti + u"D:PAI(A;OICI;FA;;;" + ti + u")" + k + u"(A;OICI;0x1200a9;;;BU)"),
       FolderVerdict::Sound},
      {"only admins: a file there", File(u"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FX;;;BU)"),
       FolderVerdict::Sound},
      {"as securing leaves it", Folder(SecuredFolderDescriptor()), FolderVerdict::Sound},
      {"inherited Modify from the drive root",
       Folder(u"O:BAD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIIOID;SDGXGWGR;;;AU)"
              u"(A;ID;0x1301bf;;;AU)(A;OICIID;0x1200a9;;;BU)"),
       FolderVerdict::OthersMayWrite, u"S-1-5-11", 0xe0010000},
      {"a file below it: Modify inherited",
       File(u"O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1301bf;;;AU)(A;ID;0x1200a9;;;BU)"),
       FolderVerdict::OthersMayWrite, u"S-1-5-11", 0x1301bf},
      {"owner a user: the one who unpacked it", File(u"O:" + user + u"D:AI" + k),
       FolderVerdict::ForeignOwner, user},
      {"owner a user, in his profile",
       Folder(u"O:" + user + u"D:PAI" + k + u"(A;OICI;FA;;;" + user + u")"),
       FolderVerdict::ForeignOwner, user},
      {"users may write", File(u"O:BAD:AI" + k + u"(A;;FW;;;BU)"), FolderVerdict::OthersMayWrite,
       u"S-1-5-32-545", 0x120116},
      {"the user who runs it may write", File(u"O:BAD:AI" + k + u"(A;;FA;;;" + user + u")"),
       FolderVerdict::OthersMayWrite, user, 0x1f01ff},
      {"Everyone may read and run", File(u"O:SYD:AI" + k + u"(A;;FX;;;WD)"), FolderVerdict::Sound},
      {"a link where the file should be", File(u"O:BAD:AI" + k, true), FolderVerdict::ReparsePoint},
      {"missing", PathSecurity{}, FolderVerdict::Missing},
      {"unreadable", File(u"?"), FolderVerdict::Unreadable},
      {"as Wine shows every file", File(u"O:" + user + u"D:(A;;FA;;;SY)(A;;FA;;;" + user + u")"),
       FolderVerdict::ForeignOwner, user},
  };
  for (const auto& c : cases) {
    const FolderCheck check = CheckWriters(c.security);
    EXPECT_EQ(check.verdict, c.verdict) << c.what;
    if (c.verdict == FolderVerdict::ForeignOwner || c.verdict == FolderVerdict::OthersMayWrite) {
      EXPECT_TEXT(check.sid, c.sid) << c.what;
    }
    if (c.verdict == FolderVerdict::OthersMayWrite) {
      EXPECT_EQ(check.mask, c.mask) << c.what;
    }
  }
}

// Securing keeps the rights of the folders the IDE writes as their own, and what is given
// back is what was read, the inherited part left to the folder above.
TEST(WritersTest, KeepsAndGivesBackDescriptors) {
  const Text user(kUser);
  const Text drive_root_inherited =
      u"O:" + user + u"D:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIIOID;SDGXGWGR;;;AU)" +
      u"(A;ID;0x1301bf;;;AU)";
  const struct {
    const char* what;
    Text current;
    Text keeping;
    Text restoring;
  } cases[] = {
      {"inherited from the drive root", drive_root_inherited,
       u"O:" + user +
           u"D:PAI(A;OICI;0x001f01ff;;;S-1-5-32-544)(A;OICI;0x001f01ff;;;S-1-5-18)"
           u"(A;OICIIO;0xe0010000;;;S-1-5-11)(A;;0x001301bf;;;S-1-5-11)",
       u"O:" + user + u"D:AI"},
      {"an ACE of its own beside the inherited ones", u"O:BAD:AI(A;OICI;FW;;;BU)(A;OICIID;FA;;;SY)",
       u"O:S-1-5-32-544D:PAI(A;OICI;0x00120116;;;S-1-5-32-545)(A;OICI;0x001f01ff;;;S-1-5-18)",
       u"O:S-1-5-32-544D:AI(A;OICI;0x00120116;;;S-1-5-32-545)"},
      {"protected already", u"O:SYD:P(A;;FA;;;SY)", u"O:S-1-5-18D:PAI(A;;0x001f01ff;;;S-1-5-18)",
       u"O:S-1-5-18D:PAI(A;;0x001f01ff;;;S-1-5-18)"},
  };
  for (const auto& c : cases) {
    Text keeping, restoring;
    ASSERT_TRUE(KeepingDescriptor(c.current, keeping)) << c.what;
    EXPECT_TEXT(keeping, c.keeping) << c.what;
    ASSERT_TRUE(RestoringDescriptor(c.current, restoring)) << c.what;
    EXPECT_TEXT(restoring, c.restoring) << c.what;
    // What is kept gives no one rights the folder did not give.
    SecurityDescriptor before, kept;
    ASSERT_TRUE(ParseSecurityDescriptor(c.current, before));
    ASSERT_TRUE(ParseSecurityDescriptor(keeping, kept));
    ASSERT_EQ(before.dacl.size(), kept.dacl.size()) << c.what;
    for (size_t i = 0; i < kept.dacl.size(); ++i) {
      EXPECT_TEXT(kept.dacl[i].sid, before.dacl[i].sid) << c.what;
      EXPECT_EQ(kept.dacl[i].mask, before.dacl[i].mask) << c.what;
    }
  }
  Text out;
  for (TextView unreadable : {u"?", u"D:P(A;;FA;;;SY)", u"O:BAD:NO_ACCESS_CONTROL"}) {
    EXPECT_FALSE(KeepingDescriptor(unreadable, out)) << ToUtf8(unreadable);
    EXPECT_FALSE(RestoringDescriptor(unreadable, out)) << ToUtf8(unreadable);
  }
  // What securing gives lets no one else write, and takes its rights from the folder above.
  EXPECT_EQ(CheckWriters(Folder(InheritingDescriptor())).verdict, FolderVerdict::Sound);
  SecurityDescriptor secured;
  ASSERT_TRUE(ParseSecurityDescriptor(SecuredFolderDescriptor(), secured));
  EXPECT_TRUE(secured.protected_);
  EXPECT_TEXT(secured.owner, kSidAdministrators);
  ASSERT_EQ(secured.dacl.size(), 3u);
  EXPECT_TEXT(secured.dacl[2].sid, u"S-1-5-32-545");
  EXPECT_EQ(secured.dacl[2].mask, 0x1200a9u);
}

// ---------------------------------------------------------------- the folder itself

struct FolderFixture : ::testing::Test {
  test::FakeMachine m;
  const Text path = u"C:\\ProgramData\\FernlightProtected";
  FolderFixture() { m.files.AddDirectory(u"C:\\ProgramData"); }

  // Returns the message of a refusal, or an empty text when the folder was accepted, which then
  // fails the searches in the caller. Another kind of exception is not caught and fails the test.
  Text Refusal() {
    try {
      ProtectedFolder(m.files, m.env);
    } catch (const ProtectedFolderError& e) {
      return e.Message();
    }
    return Text();
  }
};

TEST_F(FolderFixture, IsCreatedWithItsProtectedDescriptor) {
  EXPECT_TEXT(ProtectedFolder(m.files, m.env), path);
  EXPECT_TEXT(m.files.SecurityOf(path), u"O:BA" + ProtectedFolderDescriptor(m.env.user_sid));
  // Found sound again, it is used as it is.
  EXPECT_TEXT(ProtectedFolder(m.files, m.env), path);
}

TEST_F(FolderFixture, TakesProgramDataFromTheSystemNotFromTheVariable) {
  // The two sources disagree on purpose: the override answers D:\Shared while the variable names a
  // folder in a user's profile. The result shows which one was used.
  struct Moved : test::FakeEnvironment {
    Text ProgramDataFolder() override { return u"D:\\Shared"; }
  } env;
  m.files.AddDirectory(u"D:\\Shared");
  env.vars[u"ProgramData"] = u"C:\\Users\\dev\\Planted";
  EXPECT_TEXT(ProtectedFolder(m.files, env), u"D:\\Shared\\FernlightProtected");
}

TEST_F(FolderFixture, RefusesWhatItCannotTrustAndSaysWhat) {
  struct Planted {
    const char* what;
    bool file;
    Text descriptor;
    bool reparse;
    TextView says;
  };
  const Planted cases[] = {
      {"a file of that name", true, u"", false, u"是一个文件，不是文件夹"},
      {"a junction", false, u"", true, u"链接"},
      {"another user's folder", false, u"O:S-1-5-21-1-2-3-1002D:P(A;OICI;FA;;;SY)", false,
       u"所有者是S-1-5-21-1-2-3-1002"},
      {"a folder Users may write", false, u"O:BAD:(A;OICI;FA;;;BA)(A;CIID;DCLCRPCR;;;BU)", false,
       u"允许Users（S-1-5-32-545）写入（权限0x00000116）"},
  };
  for (const Planted& p : cases) {
    // Each row starts from an empty file system, so nothing placed by the row before remains. That
    // also drops the folder the fixture made, which is why ProgramData is added again.
    m.files = test::FakeFileSystem();
    m.files.AddDirectory(u"C:\\ProgramData");
    if (p.file)
      m.files.AddFile(path, "planted");
    else
      m.files.AddDirectory(path);
    // The file row keeps the fake's default security, as its kind alone must refuse it. The
    // junction row sets the reparse flag with an empty descriptor, so the link has to be noticed
    // before the descriptor is read.
    if (!p.descriptor.empty() || p.reparse) m.files.SetSecurity(path, p.descriptor, p.reparse);
    const Text message = Refusal();
    EXPECT_NE(message.find(u"“" + path + u"”"), Text::npos) << p.what;
    EXPECT_NE(message.find(p.says), Text::npos) << p.what << ": " << ToUtf8(message);
    // What stands there stays as it was.
    EXPECT_EQ(m.files.FileExists(path), p.file) << p.what;
    EXPECT_EQ(m.files.DirectoryExists(path), !p.file) << p.what;
  }
}

}  // namespace
}  // namespace fl
