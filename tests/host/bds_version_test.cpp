#include <gtest/gtest.h>

#include "green/bds_version.h"

namespace fl {
namespace {

// The versions are four numbers: a later 11.x build is accepted whatever its digits, and
// RAD Studio 12 (29.x) and newer are refused even though they sort after 11.2 as text.
TEST(BdsVersion, ComparedAsFourNumbers) {
  struct Case {
    const char16_t* version;
    BdsVersionFit fit;
  };
  const Case cases[] = {
      {u"28.0.46141.937", BdsVersionFit::Supported},   // 11.2
      {u"28.0.46141.1000", BdsVersionFit::Supported},  // "1000" sorts before "937" as text
      {u"28.0.47991.2819", BdsVersionFit::Supported},  // 11.3
      {u"28.0.5.0", BdsVersionFit::TooOld},            // "5" sorts after "46141" as text
      {u"28.0.48361.3236", BdsVersionFit::Supported},
      {u"28.9.0.0", BdsVersionFit::Supported},  // any later 28.x
      {u"28.65535.65535.65535", BdsVersionFit::Supported},
      {u"28.0.46141.936", BdsVersionFit::TooOld},
      {u"28.0.44500.8973", BdsVersionFit::TooOld},  // 11.1
      {u"28.0.3999.1", BdsVersionFit::TooOld},      // "3999" sorts before "46141" anyway
      {u"27.0.40680.4203", BdsVersionFit::TooOld},  // 10.4
      {u"3.0.0.0", BdsVersionFit::TooOld},          // "3" sorts after "28" as text
      {u"29.0.50491.5718", BdsVersionFit::TooNew},  // RAD Studio 12
      {u"29.0.0.0", BdsVersionFit::TooNew},
      {u"37.0.0.0", BdsVersionFit::TooNew},
      {u"", BdsVersionFit::Unreadable},    // no version information
      {u"-1", BdsVersionFit::Unreadable},  // reading it failed
      {u"29.0", BdsVersionFit::Unreadable},
      {u"28.0.46141", BdsVersionFit::Unreadable},
      {u"28.0.46141.937.1", BdsVersionFit::Unreadable},
      {u"28.0.46141.937 ", BdsVersionFit::Unreadable},
      {u"28.0..937", BdsVersionFit::Unreadable},
      {u"28.0.65536.0", BdsVersionFit::Unreadable},     // no part of a file version is so big
      {u"28.0.046141.937", BdsVersionFit::Unreadable},  // six digits
      {u"28.0.4614a.937", BdsVersionFit::Unreadable},
      {u"+28.0.46141.937", BdsVersionFit::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.version));
    EXPECT_EQ(CheckBdsVersion(c.version), c.fit);
  }
}

TEST(BdsVersion, UpdateLevelOfEachVersion) {
  struct Case {
    const char16_t* version;
    const char16_t* update;
  };
  const Case cases[] = {
      {u"28.0.46141.937", u"Delphi 11 and C++Builder 11 Update 2"},
      {u"28.0.47991.2819", u"Delphi 11 and C++Builder 11 Update 3"},
      {u"28.0.47991.10000", u"Delphi 11 and C++Builder 11 Update 4"},  // before 2819 as text
      {u"28.0.48361.3236", u"Delphi 11 and C++Builder 11 Update 4"},
      {u"28.1.0.0", u"Delphi 11 and C++Builder 11 Update 4"},
      {u"28.0.47000.1", u""},  // between the two named builds
      {u"28.0.46141.9999", u""},
      {u"28.0.5.0", u""},  // after 47991 as text, but refused
      {u"29.0.50491.5718", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.version));
    EXPECT_EQ(ToUtf8(UpdateLevelText(c.version)), ToUtf8(c.update));
  }
}

// The refusal keeps its first line and says what was found and what is supported.
TEST(BdsVersion, RefusalNamesTheVersionFoundAndTheOneSupported) {
  const Text supported = u"；支持的版本是28.0.46141.937（RAD Studio 11.2）及以后的28.x版本。";
  struct Case {
    const char16_t* version;
    const char16_t* found;
  };
  const Case cases[] = {
      {u"29.0.50491.5718", u"bin\\bds.exe的版本是29.0.50491.5718，比RAD Studio 11新"},
      {u"28.0.3999.1", u"bin\\bds.exe的版本是28.0.3999.1，比RAD Studio 11.2旧"},
      {u"", u"bin\\bds.exe没有版本信息"},
      {u"-1", u"bin\\bds.exe的版本信息无法读取"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.version));
    EXPECT_EQ(ToUtf8(UnsupportedVersionMessage(c.version)),
              ToUtf8(u"绿化程序只适合RAD Studio 11.2！\n" + Text(c.found) + supported));
  }
}

}  // namespace
}  // namespace fl
