// The environment seam.
#include "tests/win/win_support.h"

namespace fl {
namespace {

class EnvironmentTest : public testing::Test {
 protected:
  void SetUp() override { name_ = ToWide(test::UniqueName(u"FL_TEST_VAR")); }
  void TearDown() override { SetEnvironmentVariableW(name_.c_str(), nullptr); }
  Text Name() const { return FromWide(name_); }

  Win32Environment env_;
  std::wstring name_;
};

TEST_F(EnvironmentTest, VariableReadsSetValuesWhateverTheirLength) {
  EXPECT_EQ(env_.Variable(Name()), u"");
  for (const std::wstring& value : {std::wstring(L"C:\\RAD"), std::wstring(63, L'a'),
                                    std::wstring(64, L'b'), std::wstring(5000, L'c')}) {
    SCOPED_TRACE(value.size());
    ASSERT_TRUE(SetEnvironmentVariableW(name_.c_str(), value.c_str()));
    EXPECT_EQ(env_.Variable(Name()), FromWide(value));
  }
  EXPECT_FALSE(env_.Variable(u"WINDIR").empty());
}

TEST_F(EnvironmentTest, ExpandReplacesKnownVariablesOnly) {
  ASSERT_TRUE(SetEnvironmentVariableW(name_.c_str(), L"C:\\RAD Studio"));
  Text ref(1, u'%');
  ref += Name();
  ref += u'%';
  EXPECT_EQ(env_.Expand(ref + u"\\bin"), u"C:\\RAD Studio\\bin");
  EXPECT_EQ(env_.Expand(u"%FL_SURELY_UNSET_VARIABLE%\\x"), u"%FL_SURELY_UNSET_VARIABLE%\\x");
  EXPECT_EQ(env_.Expand(u"no variables"), u"no variables");
  EXPECT_EQ(env_.Expand(u""), u"");
  Text many;
  for (int i = 0; i < 200; ++i)
    many += ref;
  Text expected;
  for (int i = 0; i < 200; ++i)
    expected += u"C:\\RAD Studio";
  EXPECT_EQ(env_.Expand(many), expected);
  EXPECT_EQ(env_.Expand(u"%WINDIR%"), env_.Variable(u"WINDIR"));
}

std::wstring FromWideVariable(const wchar_t* name) {
  wchar_t value[4096] = {};
  return GetEnvironmentVariableW(name, value, 4096) > 0 ? std::wstring(value) : std::wstring();
}

// The folders come from the system, whatever the variables the user sets say.
TEST_F(EnvironmentTest, SystemFoldersDoNotFollowTheVariables) {
  const Text windows = env_.WindowsFolder(), documents = env_.PublicDocumentsFolder();
  const Text data = env_.ProgramDataFolder();
  Win32FileSystem files;
  for (const Text& folder : {windows, documents, data}) {
    EXPECT_TRUE(files.DirectoryExists(folder)) << ToUtf8(folder);
    EXPECT_FALSE(EndsWith(folder, u"\\")) << ToUtf8(folder);
  }
  const wchar_t* const names[] = {L"WINDIR", L"SystemRoot", L"PUBLIC", L"ALLUSERSPROFILE",
                                  L"ProgramData"};
  std::vector<std::wstring> old;
  for (const wchar_t* name : names) {
    old.push_back(FromWideVariable(name));
    ASSERT_TRUE(SetEnvironmentVariableW(name, L"C:\\evil"));
  }
  const Text moved[] = {env_.WindowsFolder(), env_.PublicDocumentsFolder(),
                        env_.ProgramDataFolder(), env_.Variable(u"WINDIR")};
  for (size_t i = 0; i < std::size(names); ++i)
    SetEnvironmentVariableW(names[i], old[i].empty() ? nullptr : old[i].c_str());
  EXPECT_EQ(moved[0], windows);
  EXPECT_EQ(moved[1], documents);
  EXPECT_EQ(moved[2], data);
  EXPECT_EQ(moved[3], u"C:\\evil");  // the premise: the variable did change
}

TEST_F(EnvironmentTest, AnsiRoundTripOfAscii) {
  const std::string ascii = "@echo off\r\nset dotNetPath=%windir%\\x ~!\x7f";
  EXPECT_EQ(env_.ToAnsi(FromUtf8(ascii)), ascii);
  EXPECT_EQ(env_.FromAnsi(ascii), FromUtf8(ascii));
  EXPECT_EQ(env_.ToAnsi(u""), "");
  EXPECT_EQ(env_.FromAnsi(""), u"");
  // Embedded NULs are text like any other.
  EXPECT_EQ(env_.ToAnsi(Text(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(EnvironmentTest, ExecutablePathNamesThisProgram) {
  const Text path = env_.ExecutablePath();
  EXPECT_TRUE(EndsWith(path, u"\\win_tests.exe")) << ToUtf8(path);
  EXPECT_TRUE(Win32FileSystem().FileExists(path));
}

TEST_F(EnvironmentTest, NowIsTheLocalTime) {
  SYSTEMTIME before{};
  GetLocalTime(&before);
  const LocalTime now = env_.Now();
  SYSTEMTIME after{};
  GetLocalTime(&after);
  // Only a change of day between the two reads could make them differ here.
  if (before.wDay != after.wDay) GTEST_SKIP() << "midnight";
  EXPECT_EQ(now.year, before.wYear);
  EXPECT_EQ(now.month, before.wMonth);
  EXPECT_EQ(now.day, before.wDay);
  const int minutes = now.hour * 60 + now.minute;
  EXPECT_GE(minutes, before.wHour * 60 + before.wMinute);
  EXPECT_LE(minutes, after.wHour * 60 + after.wMinute);
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

Text Upper(Text text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return text;
}

// The folders greening copies into, as the system names them, whatever the variables say:
// a WINDIR, ALLUSERSPROFILE or PUBLIC the process was given moves none of them.
TEST(CopyFolders, FromTheSystemNotFromVariables) {
  if (test::g_prefix_bits == 0) GTEST_SKIP() << "no --prefix-bits given";
  Win32Environment env;
  Win32FileSystem files;
  const Text windows = env.WindowsFolder();
  std::vector<std::pair<const wchar_t*, Text>> saved;
  for (const wchar_t* name : {L"WINDIR", L"ALLUSERSPROFILE", L"PUBLIC"}) {
    saved.emplace_back(name, env.Variable(FromWide(name)));
    SetEnvironmentVariableW(name, L"C:\\evil");
  }
  EXPECT_EQ(Upper(env.FontsFolder()), Upper(windows + u"\\Fonts"));
  EXPECT_TRUE(EndsWith(Upper(env.PublicDocumentsFolder()), u"\\PUBLIC\\DOCUMENTS"))
      << ToUtf8(env.PublicDocumentsFolder());
  EXPECT_TRUE(files.DirectoryExists(env.PublicDocumentsFolder()));
  if (test::g_prefix_bits == 64) {
    EXPECT_EQ(Upper(env.Wow64SystemFolder()), Upper(windows + u"\\SysWOW64"));
    EXPECT_EQ(env.NativeSystemFolder(), windows + u"\\Sysnative");
    EXPECT_TRUE(files.DirectoryExists(env.NativeSystemFolder()));
  } else {
    EXPECT_EQ(env.Wow64SystemFolder(), u"");
    EXPECT_EQ(env.NativeSystemFolder(), u"");
  }
  for (const Text& folder : {env.FontsFolder(), env.PublicDocumentsFolder()})
    EXPECT_FALSE(ContainsNoCase(folder, u"evil")) << ToUtf8(folder);
  for (const auto& [name, value] : saved)
    SetEnvironmentVariableW(name, value.empty() ? nullptr : ToWide(value).c_str());
}

}  // namespace
}  // namespace fl
