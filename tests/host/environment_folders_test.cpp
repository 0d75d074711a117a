// The machine-wide data folder and the user's temporary folder: each from the first of two
// variables that is set, without the trailing backslashes that would double in joined paths.
#include <gtest/gtest.h>

#include "system/services.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

struct FolderCase {
  const char* what;
  TextView first;     // ProgramData or TEMP
  TextView fallback;  // ALLUSERSPROFILE or TMP
  TextView expected;
};

constexpr FolderCase kFolderCases[] = {
    {"first variable as it stands", u"C:\\Data", u"D:\\Other", u"C:\\Data"},
    {"trailing backslashes cut", u"C:\\Data\\\\", u"", u"C:\\Data"},
    {"fallback when the first is empty", u"", u"D:\\Other\\", u"D:\\Other"},
    {"neither set", u"", u"", u""},
    {"only backslashes", u"\\\\", u"D:\\Other", u""},
};

void Set(test::FakeEnvironment& env, TextView name, TextView value) {
  if (value.empty())
    env.vars.erase(Text(name));
  else
    env.vars[Text(name)] = Text(value);
}

TEST(EnvironmentFolders, ProgramDataAndTempFromTheFirstSetVariable) {
  for (const FolderCase& c : kFolderCases) {
    test::FakeEnvironment env;
    Set(env, u"ProgramData", c.first);
    Set(env, u"ALLUSERSPROFILE", c.fallback);
    Set(env, u"TEMP", c.first);
    Set(env, u"TMP", c.fallback);
    EXPECT_TEXT(env.ProgramDataFolder(), c.expected) << c.what;
    EXPECT_TEXT(env.TempFolder(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace fl
