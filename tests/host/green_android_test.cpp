// The Android tool test with its busy window, and the Android step of greening.
#include <gtest/gtest.h>

#include "green/procedures.h"
#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

// Passes everything to the fake; notes each listing of a watched folder in the timeline
// and fails the listing of one folder on request.
class WatchedFiles : public FileSystem {
 public:
  WatchedFiles(test::FakeFileSystem& inner, std::vector<Text>& timeline)
      : inner_(inner), timeline_(timeline) {}
  bool FileExists(TextView p) override { return inner_.FileExists(p); }
  bool DirectoryExists(TextView p) override { return inner_.DirectoryExists(p); }
  Bytes ReadFile(TextView p) override { return inner_.ReadFile(p); }
  void WriteFile(TextView p, const Bytes& d) override { inner_.WriteFile(p, d); }
  bool CopyFileTo(TextView f, TextView t, bool x) override { return inner_.CopyFileTo(f, t, x); }
  bool RemoveFile(TextView p) override { return inner_.RemoveFile(p); }
  bool MakeDirectory(TextView p) override { return inner_.MakeDirectory(p); }
  std::unique_ptr<HeldFolders> HoldFolders(TextView r, TextView f, bool c) override {
    return inner_.HoldFolders(r, f, c);
  }
  bool RemoveEmptyDirectory(TextView p) override { return inner_.RemoveEmptyDirectory(p); }
  bool RenameFile(TextView f, TextView t) override { return inner_.RenameFile(f, t); }
  PathSecurity ReadSecurity(TextView p) override { return inner_.ReadSecurity(p); }
  bool CreateFolderWithSecurity(TextView p, TextView d) override {
    return inner_.CreateFolderWithSecurity(p, d);
  }
  void WriteFileWithSecurity(TextView p, const Bytes& b, TextView d) override {
    inner_.WriteFileWithSecurity(p, b, d);
  }
  std::unique_ptr<HeldFile> HoldFile(TextView p, TextView d, const Bytes& c, Bytes& h) override {
    return inner_.HoldFile(p, d, c, h);
  }
  std::vector<DirEntry> ListDirectory(TextView dir) override {
    for (const auto& [root, name] : watched)
      if (EqualsNoCase(dir, root + u"\\")) timeline_.push_back(u"list " + name);
    if (EqualsNoCase(dir, failing)) throw SystemError(21, u"The device is not ready.");
    return inner_.ListDirectory(dir);
  }
  std::vector<std::pair<Text, Text>> watched;
  Text failing;

 private:
  test::FakeFileSystem& inner_;
  std::vector<Text>& timeline_;
};

// The order in these three tables matters: the tests below pick tools by index, and the expected
// listings follow from the position. A folder is searched once per tool up to the first one
// missing, so losing the tool at index n leaves n + 1 listings of that folder.
const char16_t* const kJdkTools[] = {u"\\bin\\keytool.exe", u"\\bin\\jarsigner.exe"};
const char16_t* const kSdkTools[] = {u"\\build-tools\\32.0.0\\zipalign.exe",
                                     u"\\tools\\android.bat", u"\\platform-tools\\adb.exe",
                                     u"\\build-tools\\32.0.0\\aapt.exe"};
const char16_t* const kNdkTools[] = {
    u"\\toolchains\\arm-linux-androideabi-4.9\\prebuilt\\windows-x86_64\\bin\\"
    u"arm-linux-androideabi-ld.exe",
    u"\\toolchains\\arm-linux-androideabi-4.9\\prebuilt\\windows-x86_64\\bin\\"
    u"arm-linux-androideabi-strip.exe"};

// A GreenBench whose default JDK, SDK and NDK folders hold every tool of the tables, with
// WatchedFiles placed between the form and the fake files. Set-up through b.m.files goes around
// the watcher and so leaves no listing in the timeline.
struct AndroidBench {
  // Must stay declared before files, whose initialiser binds to b.m.files and b.timeline; members
  // are constructed in declaration order.
  GreenBench b{false};
  WatchedFiles files{b.m.files, b.timeline};

  AndroidBench() {
    for (const char16_t* t : kJdkTools)
      b.m.files.AddFile(Text(test::kJdk) + t);
    for (const char16_t* t : kSdkTools)
      b.m.files.AddFile(Text(test::kSdk) + t);
    for (const char16_t* t : kNdkTools)
      b.m.files.AddFile(Text(test::kNdk) + t);
    files.watched = {{test::kJdk, u"jdk"}, {test::kSdk, u"sdk"}, {test::kNdk, u"ndk"}};
    // Points into this object, so a copied or moved bench would still refer to the watcher of the
    // old one. Each test builds its own bench in place.
    b.files_seen = &files;
  }
  // Hands back the form before anything has run, so that a test can change paths and options
  // between Start and the click.
  TMainForm& Start(bool check) {
    TMainForm& f = b.Start();
    f.CheckBoxCheckAndroid.SetChecked(check);
    return f;
  }
  // Doubles as a sign that the Android step took effect: the tests where the step is skipped find
  // this value empty although the main import has run.
  Text AndroidPath() {
    return b.m.registry.GetString(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0",
                                  u"AndroidPath");
  }
  // The Android step's own import comes right before the shortcut step.
  bool AndroidStepRan() const {
    // Two entries follow the step's import, which puts it third from the end: with 12 entries,
    // index 9. The size test also keeps the unsigned subtraction from wrapping on a short
    // timeline.
    const auto& t = b.timeline;
    return t.size() > 3 && t[t.size() - 3] == u"reg";
  }
};

// Cuts to the shorter of n and the list's size, so a timeline that is too short gives a readable
// mismatch instead of reading past its end.
std::vector<std::string> Prefix(const std::vector<Text>& t, size_t n) {
  return test::Utf8All(std::vector<Text>(t.begin(), t.begin() + std::min(n, t.size())));
}

TEST(GreenAndroid, CheckSearchesJdkSdkNdkBehindTheBusyWindow) {
  AndroidBench a;
  TMainForm& f = a.Start(true);
  f.ButtonGreen.Click();
  // Two JDK tools, four SDK tools and two NDK tools, with a "+" between the folders, make ten
  // entries. The eleventh is "reg", which shows that the search is finished before the first
  // import.
  EXPECT_EQ(Prefix(a.b.timeline, 11),
            (std::vector<std::string>{"list jdk", "list jdk", "+", "list sdk", "list sdk",
                                      "list sdk", "list sdk", "+", "list ndk", "list ndk", "reg"}));
  // The busy window's six entries form a closed group: the form is enabled again and the hourglass
  // is off before greening itself turns both round once more.
  EXPECT_EQ(Prefix(a.b.m.ui.trace, 8),
            (std::vector<std::string>{"disable", "hourglass on", "busy 正在检测Android环境......",
                                      "busy hidden", "hourglass off", "enable", "hourglass on",
                                      "disable"}));
  EXPECT_TEXT(f.LabelAndroidInfo.Caption(), u"");
  EXPECT_TRUE(a.AndroidStepRan());
  EXPECT_TEXT(a.AndroidPath(), test::kSdk);
  EXPECT_EQ(test::Utf8All(a.b.Messages()),
            test::Utf8All({a.b.Done(u"绿化成功：）", test::kGreenLog)}));
}

TEST(GreenAndroid, AMissingToolOnlySetsTheHiddenLabelAndSkipsTheStep) {
  struct Case {
    const char* name;
    std::vector<Text> missing;
    const char16_t* label;
    std::vector<std::string> lists;
  };
  const Text jdk = test::kJdk, sdk = test::kSdk, ndk = test::kNdk;
  // A missing tool ends the search of its own folder only; the next folder is still searched. The
  // label holds a single message, and the last case shows that a later failure replaces an earlier
  // one: with both the JDK and the NDK incomplete, the NDK text remains.
  const Case cases[] = {
      {"no keytool",
       {jdk + kJdkTools[0]},
       u"JDK路径无效！",
       {"list jdk", "+", "list sdk", "list sdk", "list sdk", "list sdk", "+", "list ndk",
        "list ndk"}},
      {"no zipalign",
       {sdk + kSdkTools[0]},
       u"SDK路径无效！",
       {"list jdk", "list jdk", "+", "list sdk", "+", "list ndk", "list ndk"}},
      {"no adb",
       {sdk + kSdkTools[2]},
       u"SDK路径无效！",
       {"list jdk", "list jdk", "+", "list sdk", "list sdk", "list sdk", "+", "list ndk",
        "list ndk"}},
      {"no strip",
       {ndk + kNdkTools[1]},
       u"NDK路径无效！",
       {"list jdk", "list jdk", "+", "list sdk", "list sdk", "list sdk", "list sdk", "+",
        "list ndk", "list ndk"}},
      {"no jarsigner, no ld",
       {jdk + kJdkTools[1], ndk + kNdkTools[0]},
       u"NDK路径无效！",
       {"list jdk", "list jdk", "+", "list sdk", "list sdk", "list sdk", "list sdk", "+",
        "list ndk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidBench a;
    // Asserted so that a mistyped path stops the case here, rather than leaving all tools in place
    // and failing further down for an unclear reason.
    for (const Text& m : c.missing)
      ASSERT_TRUE(a.b.m.files.RemoveFile(m));
    TMainForm& f = a.Start(true);
    f.ButtonGreen.Click();
    // Compares one entry more than the listings and expects "reg" there, so an extra search after
    // the listed ones would be noticed.
    EXPECT_EQ(Prefix(a.b.timeline, c.lists.size() + 1), [&] {
      auto l = c.lists;
      l.push_back("reg");
      return l;
    }());
    EXPECT_TEXT(f.LabelAndroidInfo.Caption(), c.label);
    EXPECT_FALSE(f.LabelAndroidInfo.Visible());
    EXPECT_FALSE(a.AndroidStepRan());
    EXPECT_TEXT(a.AndroidPath(), u"");
    // The failed check is not reported to the user: the closing message is the same success text
    // as in a run with all tools present.
    EXPECT_EQ(test::Utf8All(a.b.Messages()),
              test::Utf8All({a.b.Done(u"绿化成功：）", test::kGreenLog)}));
    EXPECT_EQ(f.ProgressBar.Position(), f.ProgressBar.Max());
  }
}

TEST(GreenAndroid, WithoutTheCheckTheStepRunsWheneverTheFoldersExist) {
  AndroidBench a;
  // Takes away every SDK tool but leaves the folder, since the fake adds parent folders as entries
  // of their own. With the check off, the folder is all the step asks for.
  for (const char16_t* t : kSdkTools)
    a.b.m.files.RemoveFile(Text(test::kSdk) + t);
  TMainForm& f = a.Start(false);
  f.ButtonGreen.Click();
  EXPECT_EQ(a.b.timeline.front(), u"reg");  // nothing searched
  EXPECT_TRUE(a.AndroidStepRan());
  EXPECT_TEXT(a.AndroidPath(), test::kSdk);
  for (const Text& t : a.b.m.ui.trace)
    EXPECT_FALSE(StartsWith(t, u"busy"));
}

TEST(GreenAndroid, MissingFolderOrOptionClearedSkipsTestAndStep) {
  // Each change is enough by itself to skip both parts, even though the check box for the search
  // is set in all three runs.
  const std::function<void(TMainForm&)> changes[] = {
      [](TMainForm& f) { f.EditNDKPath.SetText(u"C:\\nowhere\\"); },
      [](TMainForm& f) { f.EditJDKPath.SetText(u""); },
      [](TMainForm& f) { f.CheckBoxGreenAndroid.SetChecked(false); },
  };
  for (const auto& change : changes) {
    AndroidBench a;
    TMainForm& f = a.Start(true);
    change(f);
    f.ButtonGreen.Click();
    EXPECT_EQ(a.b.timeline.front(), u"reg");
    for (const Text& t : a.b.m.ui.trace)
      EXPECT_FALSE(StartsWith(t, u"busy"));
    EXPECT_FALSE(a.AndroidStepRan());
    EXPECT_TEXT(a.AndroidPath(), u"");
    // The same number for all three ways of skipping, so progress does not depend on the reason.
    EXPECT_EQ(a.b.Advances(), 51);
  }
}

// A file where the folder should be skips the step like a missing folder, but is named
// as a part that did not succeed, so the final message leads to it.
TEST(GreenAndroid, AFileWhereTheFolderShouldBeIsNamed) {
  AndroidBench a;
  TMainForm& f = a.Start(false);
  // The file is added without a trailing backslash and entered with one. The expected failure text
  // names it without, so the entered path is trimmed before it is looked up.
  a.b.m.files.AddFile(u"C:\\tools\\ndk");
  f.EditNDKPath.SetText(u"C:\\tools\\ndk\\");
  f.ButtonGreen.Click();
  EXPECT_FALSE(a.AndroidStepRan());
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures),
            test::Utf8All({u"Android：“C:\\tools\\ndk”是文件，不是文件夹"}));
}

TEST(GreenAndroid, AnErrorInTheSearchStillClosesTheBusyWindow) {
  AndroidBench a;
  // The JDK passes first, so the error strikes in the middle of the search, with the busy window
  // already open.
  a.files.failing = Text(test::kSdk) + u"\\";
  TMainForm& f = a.Start(true);
  EXPECT_THROW(f.ButtonGreen.Click(), SystemError);
  // The whole trace is compared, not a prefix: the window, hourglass and form are restored while
  // the exception passes through, and nothing follows.
  EXPECT_EQ(test::Utf8All(a.b.m.ui.trace),
            (std::vector<std::string>{"disable", "hourglass on", "busy 正在检测Android环境......",
                                      "busy hidden", "hourglass off", "enable"}));
  EXPECT_TRUE(f.FRegTexts.bds_add.empty());  // stopped before InitReg
}

TEST(GreenAndroid, ChosenFoldersReplaceTheDefaultsInThePlatformEntries) {
  AndroidBench a;
  const Text jdk = u"D:\\Java\\jdk-17", sdk = u"D:\\Android\\Sdk";
  for (const char16_t* t : kJdkTools)
    a.b.m.files.AddFile(jdk + t);
  for (const char16_t* t : kSdkTools)
    a.b.m.files.AddFile(sdk + t);
  TMainForm& f = a.Start(true);
  // One path is entered without a trailing backslash and the other with one; the expected values
  // end without it in both cases.
  f.EditJDKPath.SetText(jdk);
  f.EditSDKPath.SetText(sdk + u"\\");
  f.ButtonGreen.Click();
  ASSERT_TRUE(a.AndroidStepRan());
  // The step's import is the last one, which holds only if the step ran; hence the assertion
  // before it.
  const Text& step = a.b.imports.back();
  for (const char16_t* line :
       {u"\"JDKPath\"=\"D:\\\\Java\\\\jdk-17\"",
        u"\"JDKKeyToolPath\"=\"D:\\\\Java\\\\jdk-17\\\\bin\\\\keytool.exe\"",
        u"\"AndroidPath\"=\"D:\\\\Android\\\\Sdk\"",
        u"\"SDKAdbPath\"=\"D:\\\\Android\\\\Sdk\\\\platform-tools\\\\adb.exe\"",
        u"\"NDKBasePath\"=\"C:\\\\RAD\\\\Studio\\\\Extra\\\\CatalogRepository\\\\"
        u"AndroidNDK-21-22.0.47991.2819\\\\android-ndk-r21\""}) {
    const std::vector<Text> lines = SplitLines(step);
    // Whole lines are counted, and two are expected because the step writes a 32-bit and a 64-bit
    // entry.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Text(line)), 2) << ToUtf8(line);
  }
  EXPECT_FALSE(ContainsNoCase(step, u"jdk-11.0.15.10"));
  EXPECT_FALSE(ContainsNoCase(step, u"AndroidSDK-2525"));
  // The main import keeps the defaults; the Android step applies the chosen ones over them.
  EXPECT_TRUE(ContainsNoCase(a.b.imports[0], u"jdk-11.0.15.10-hotspot\\\\bin\\\\keytool.exe"));
  EXPECT_TEXT(a.AndroidPath(), sdk);
}

TEST(GreenAndroid, DefaultFoldersInAnotherFormLeaveTheEntriesAlone) {
  AndroidBench a;
  TMainForm& f = a.Start(false);
  // Differs from the default in case, and the NDK path below by a trailing backslash. Neither
  // counts as a chosen folder.
  f.EditJDKPath.SetText(u"c:\\rad\\studio\\extra\\eclipse adoptium\\jdk-11.0.15.10-hotspot");
  f.EditNDKPath.SetText(Text(test::kNdk) + u"\\");
  f.ButtonGreen.Click();
  PreparedRegTexts p;
  // Builds the template text separately for the same root path, so the comparison below shows that
  // the step imported it unchanged, followed by one line break.
  InitReg(TemplateStore(), f.FRegPath, false, p);
  ASSERT_TRUE(a.AndroidStepRan());
  EXPECT_TEXT(a.b.imports.back(), p.platform_sdks_add + u"\r\n");
}

// Chosen folders laid out otherwise than the bundled ones: every entry names what exists
// there (the highest build-tools and platform that hold the tool, the NDK's own platform
// level), and what does not exist is left out of the entry and counted.
TEST(GreenAndroid, ChosenFoldersOfAnotherLayoutNameWhatExists) {
  AndroidBench a;
  const Text sdk = u"D:\\Sdk", ndk = u"D:\\Ndk\\android-ndk-r23";
  for (const char16_t* f :
       {u"\\build-tools\\30.0.3\\aapt.exe", u"\\build-tools\\30.0.3\\zipalign.exe",
        u"\\build-tools\\30.0.3\\apksigner.bat", u"\\build-tools\\33.0.1\\aapt.exe",
        u"\\build-tools\\33.0.1\\zipalign.exe", u"\\build-tools\\33.0.1\\apksigner.bat",
        // The highest version lacks the tools: the next one that has them is taken.
        u"\\build-tools\\34.0.0\\source.properties", u"\\platform-tools\\adb.exe"})
    a.b.m.files.AddFile(sdk + f);
  for (const char16_t* d : {u"\\platforms\\android-31", u"\\platforms\\android-33"})
    a.b.m.files.AddDirectory(sdk + d);
  const Text arm = u"\\toolchains\\arm-linux-androideabi-4.9\\prebuilt\\windows-x86_64";
  const Text arm64 = u"\\toolchains\\aarch64-linux-android-4.9\\prebuilt\\windows-x86_64";
  for (const Text& f : {arm + u"\\bin\\arm-linux-androideabi-ld.exe",
                        arm + u"\\bin\\arm-linux-androideabi-strip.exe",
                        arm64 + u"\\bin\\aarch64-linux-android-ld.exe",
                        arm64 + u"\\bin\\aarch64-linux-android-strip.exe"})
    a.b.m.files.AddFile(ndk + f);
  for (const Text& d : {arm + u"\\lib\\gcc\\arm-linux-androideabi\\4.9.x",
                        arm64 + u"\\lib\\gcc\\aarch64-linux-android\\4.9.x",
                        Text(u"\\platforms\\android-24\\arch-arm\\usr\\lib"),
                        Text(u"\\platforms\\android-24\\arch-arm64\\usr\\lib")})
    a.b.m.files.AddDirectory(ndk + d);
  // With the search off, an SDK without tools\android.bat still reaches the step, which then
  // reports the gap itself.
  TMainForm& f = a.Start(false);
  f.EditSDKPath.SetText(sdk + u"\\");
  f.EditNDKPath.SetText(ndk);
  f.ButtonGreen.Click();
  ASSERT_TRUE(a.AndroidStepRan());
  const std::vector<Text> lines = SplitLines(a.b.imports.back());
  // Backslashes are doubled inside the strings of a .reg file: D:\Sdk is written as D:\\Sdk.
  auto e = [](const Text& path) { return ReplaceAllNoCase(path, u"\\", u"\\\\"); };
  struct Row {
    Text line;
    int times;  // in the 32- and the 64-bit entry
  };
  // Paths that depend on the processor type appear once, in their own entry; shared ones appear
  // twice. A tool that was not found keeps its name with an empty value, so the line is still
  // present in both entries.
  const Row rows[] = {
      {u"\"SDKAaptPath\"=\"" + e(sdk + u"\\build-tools\\33.0.1\\aapt.exe") + u"\"", 2},
      {u"\"SDKZipAlignPath\"=\"" + e(sdk + u"\\build-tools\\33.0.1\\zipalign.exe") + u"\"", 2},
      {u"\"SDKApkSignerPath\"=\"" + e(sdk + u"\\build-tools\\33.0.1\\apksigner.bat") + u"\"", 2},
      {u"\"SDKApiLevelPath\"=\"" + e(sdk + u"\\platforms\\android-33") + u"\"", 2},
      {u"\"SDKAdbPath\"=\"" + e(sdk + u"\\platform-tools\\adb.exe") + u"\"", 2},
      {u"\"SDKAndroidPath\"=\"\"", 2},
      {u"\"AndroidPath\"=\"" + e(sdk) + u"\"", 2},
      {u"\"NDKBasePath\"=\"" + e(ndk) + u"\"", 2},
      {u"\"NDKApiPath\"=\"" + e(ndk + u"\\platforms\\android-24\\arch-arm") + u"\"", 1},
      {u"\"NDKApiPath\"=\"" + e(ndk + u"\\platforms\\android-24\\arch-arm64") + u"\"", 1},
      {u"\"NDKArmLinuxAndroidFile\"=\"" + e(ndk + arm + u"\\bin\\arm-linux-androideabi-ld.exe") +
           u"\"",
       1},
      {u"\"NDKArmLinuxAndroidStripFile\"=\"" +
           e(ndk + arm64 + u"\\bin\\aarch64-linux-android-strip.exe") + u"\"",
       1},
      {u"\"DelphiNDKLibraryPath\"=\"" + e(ndk + arm + u"\\lib\\gcc\\arm-linux-androideabi\\4.9.x") +
           u";" + e(ndk + u"\\platforms\\android-24\\arch-arm\\usr\\lib") + u"\"",
       1},
      {u"\"CBuilderNDKLibraryPath\"=\"" +
           e(ndk + u"\\platforms\\android-24\\arch-arm64\\usr\\lib") + u"\"",
       1},
      {u"\"NDKGdbServerPath\"=\"\"", 2},
  };
  for (const Row& row : rows)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), row.times) << ToUtf8(row.line);
  // The JDK stayed the bundled one and is written as it was.
  EXPECT_TRUE(ContainsNoCase(a.b.imports.back(), u"jdk-11.0.15.10-hotspot\\\\bin\\\\keytool.exe"));
  // Two missing items in each of two entries give four failures, the 32-bit entry first. The
  // android.bat text is identical in both and is not merged, which is why the final message speaks
  // of 4.
  const std::vector<Text> missing = {
      u"Android：所选文件夹中找不到 NDKGdbServerPath：" + ndk +
          u"\\prebuilt\\android-arm\\gdbserver\\gdbserver",
      u"Android：所选文件夹中找不到 SDKAndroidPath：" + sdk + u"\\tools\\android.bat",
      u"Android：所选文件夹中找不到 NDKGdbServerPath：" + ndk +
          u"\\prebuilt\\android-arm64\\gdbserver\\gdbserver",
      u"Android：所选文件夹中找不到 SDKAndroidPath：" + sdk + u"\\tools\\android.bat",
  };
  EXPECT_EQ(test::Utf8All(f.LastOutcome.failures), test::Utf8All(missing));
  EXPECT_TRUE(EndsWith(a.b.Messages().back(),
                       u"其中有4项操作没有成功，详情见运行记录：" + Text(test::kRunLog)));
}

}  // namespace
}  // namespace fl
