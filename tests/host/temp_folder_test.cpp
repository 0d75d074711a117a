// The run's temporary folder: new, uniquely named, protected, never one found in place, and
// gone with what it holds at the end.
#include "system/temp_folder.h"

#include <gtest/gtest.h>

#include "system/protected_folder.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::kFakeTemp;

// The tests count on numbering that starts at 1 and moves up by one at each taken name, so Name(3)
// is the fake temporary folder plus "\Fernlight-4242-3".
Text Name(int n) { return Text(kFakeTemp) + u"\\Fernlight-4242-" + ToText(uint32_t(n)); }

TEST(TempFolder, NewProtectedFolderBelowTheUsersTemporaryFolder) {
  test::FakeMachine m;
  {
    // The inner scope ends the object's life before the last check, which looks for the folder
    // after the destructor has run.
    TempFolder temp(m.files, m.env);
    EXPECT_TEXT(temp.Path(), Name(1));
    EXPECT_TEXT(temp.Path(), Name(1)) << "made once";
    const FolderCheck check = CheckFolderSecurity(m.files.ReadSecurity(Name(1)), m.env.user_sid);
    EXPECT_EQ(check.verdict, FolderVerdict::Sound);
    // The stored descriptor is compared as whole text: the owner, O:BA for the Administrators
    // group, comes first and the protected access list follows.
    EXPECT_TEXT(m.files.SecurityOf(Name(1)), u"O:BA" + ProtectedFolderDescriptor(m.env.user_sid));
  }
  EXPECT_FALSE(m.files.DirectoryExists(Name(1)));
}

TEST(TempFolder, WhatStandsAtANameIsPassedOverAndLeftAlone) {
  struct Case {
    const char* label;
    std::function<void(test::FakeMachine&)> plant;
  };
  const Case cases[] = {{"a folder another user made, open to everyone",
                         [](test::FakeMachine& m) {
                           m.files.AddFile(Name(1) + u"\\planted.bat", "evil");
                           m.files.SetSecurity(Name(1), u"O:S-1-5-21-9-9-9-1002D:(A;OICI;FA;;;WD)");
                         }},
                        {"a file", [](test::FakeMachine& m) { m.files.AddFile(Name(1), "x"); }},
                        {"a link", [](test::FakeMachine& m) {
                           m.files.AddDirectory(Name(1));
                           m.files.SetSecurity(Name(1), u"O:S-1-5-21-9-9-9-1002D:(A;;FA;;;WD)",
                                               true);
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::FakeMachine m;
    c.plant(m);
    m.files.AddDirectory(Name(2));  // the next name is taken as well
    {
      TempFolder temp(m.files, m.env);
      EXPECT_TEXT(temp.Path(), Name(3));
      // A file inside makes the destructor remove a folder that is not empty.
      m.files.WriteFile(Name(3) + u"\\temp.reg", Bytes{'x'});
    }
    EXPECT_FALSE(m.files.DirectoryExists(Name(3)));
    // The planted thing is a folder in two cases and a file in one, so either kind counts as still
    // standing.
    EXPECT_TRUE(m.files.DirectoryExists(Name(1)) || m.files.FileExists(Name(1)));
    EXPECT_TRUE(m.files.DirectoryExists(Name(2)));
  }
  test::FakeMachine m;
  // The loop proves only that the planted things still exist; this pass also checks that the bytes
  // of a planted file are unchanged. The unnamed TempFolder is destroyed at the end of its
  // statement.
  m.files.AddFile(Name(1) + u"\\planted.bat", "evil");
  { TempFolder(m.files, m.env).Path(); }
  EXPECT_EQ(m.files.Content(Name(1) + u"\\planted.bat"), "evil");
}

TEST(TempFolder, TwoAtOnceDifferAndEachTakesAllItHoldsAlong) {
  test::FakeMachine m;
  // Held by pointer so that it can be destroyed while the second is still alive; two plain locals
  // would go in reverse order at the end of the test.
  auto first = std::make_unique<TempFolder>(m.files, m.env);
  TempFolder second(m.files, m.env);
  EXPECT_TEXT(first->Path(), Name(1));
  EXPECT_TEXT(second.Path(), Name(2));
  m.files.WriteFile(Name(1) + u"\\temp.bat", Bytes{'a'});
  m.files.CreateFolder(Name(1) + u"\\sub\\deeper");
  m.files.WriteFile(Name(1) + u"\\sub\\deeper\\out.txt", Bytes{'b'});
  first.reset();
  EXPECT_FALSE(m.files.DirectoryExists(Name(1)));
  EXPECT_TRUE(m.files.DirectoryExists(Name(2)));
}

TEST(TempFolder, MakesNothingUntilAskedAndFailsWithoutATemporaryFolder) {
  test::FakeMachine m;
  { TempFolder unused(m.files, m.env); }
  EXPECT_TRUE(m.files.ListDirectory(kFakeTemp).empty());

  m.env.vars.erase(u"TEMP");
  // Each object here is built after the environment was changed, so the test holds whether TEMP is
  // read in the constructor or in Path().
  TempFolder none(m.files, m.env);
  EXPECT_THROW(none.Path(), SystemError);
  m.env.vars[u"TEMP"] = u"C:\\NoSuchFolder\\Temp";
  TempFolder missing(m.files, m.env);
  EXPECT_THROW(missing.Path(), SystemError);
  for (int n = 1; n <= int(kTempFolderTries); ++n)
    m.files.AddDirectory(Name(n));
  // TEMP must name the existing folder again, or Path() would throw for the missing folder and the
  // taken names would go untested.
  m.env.vars[u"TEMP"] = kFakeTemp;
  TempFolder full(m.files, m.env);
  EXPECT_THROW(full.Path(), SystemError) << "every name taken";
}

}  // namespace
}  // namespace fl
