// The capture of an installed IDE's registry image, and the check of an image before
// greening uses it.
#include <gtest/gtest.h>

#include "capture/capture.h"
#include "record/mark.h"
#include "system/reg_writer.h"
#include "system/utf16.h"
#include "templates/main_image.h"
#include "templates/prepare.h"
#include "templates/store.h"
#include "tests/host/fakes.h"
#include "tests/host/green_fixture.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;
using test::FakeRegistry;

// Converts to UTF-8 strings so that gtest compares the lists element by element and prints
// readable text when they differ; the order of the elements counts.
std::vector<std::string> Utf8All(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts)
    out.push_back(ToUtf8(t));
  return out;
}

// The installation folder lies outside the default C:\Program Files (x86) location on purpose. A
// folder the capture failed to rewrite would then still show as D:\Apps in the image.
constexpr char16_t kInstalled[] = u"D:\\Apps\\Embarcadero\\Studio\\22.0";
// The registry is addressed here without WOW6432Node, while the key lines of the image carry it.
// The capture therefore has to add that part when it writes a key.
constexpr char16_t kVersion[] = u"SOFTWARE\\Embarcadero\\BDS\\22.0";
const Text kCaptured = Text(kInstalled) + u"\\Extra\\ConfigOrg\\Captured BDS 22.0 registry.reg";

void MachineFolders(FakeMachine& m) {
  m.env.exe = Text(kInstalled) + u"\\fernlight.exe";
  m.env.public_documents = u"E:\\Shared\\Documents";
  // What the user may set says nothing.
  m.env.vars[u"PUBLIC"] = u"C:\\Users\\dev";
  m.env.vars[u"ALLUSERSPROFILE"] = u"C:\\Users\\dev";
  m.env.vars[u"ProgramData"] = u"E:\\Data";
  m.files.AddDirectory(u"E:\\Data");
  m.env.vars[u"CommonProgramFiles(x86)"] = u"D:\\PF86\\Common Files";
  m.env.vars[u"ProgramW6432"] = u"D:\\PF";
}

TEST(Capture, MachineFoldersTakeTheirDefaultLocationForms) {
  FakeMachine m;
  MachineFolders(m);
  // The forms are built once from the environment and the installation folder and then applied to
  // each text below, so the table tests the rewriting with one fixed set of folders.
  const std::vector<FolderForm> folders = MachineFolderForms(m.env, kInstalled);
  // The installation folder's form has no trailing backslash, so what follows the folder is kept.
  // In the second case the lower-case "d:\apps\embarcadero\studio\22.0\" matches despite its case
  // and becomes this text plus the final backslash.
  const Text d = u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0";
  const struct {
    const char16_t* real;
    Text expected;
  } cases[] = {
      {u"D:\\Apps\\Embarcadero\\Studio\\22.0\\bin\\bds.exe", d + u"\\bin\\bds.exe"},
      {u"d:\\apps\\embarcadero\\studio\\22.0\\", d + u"\\"},
      {u"D:\\Apps\\Embarcadero\\Studio\\22.0", d},
      // Only whole folders.
      {u"D:\\Apps\\Embarcadero\\Studio\\22.0x\\lib", u"D:\\Apps\\Embarcadero\\Studio\\22.0x\\lib"},
      {u"XD:\\Apps\\Embarcadero\\Studio\\22.0", u"XD:\\Apps\\Embarcadero\\Studio\\22.0"},
      {u"$(BDS)\\lib;D:\\Apps\\Embarcadero\\Studio\\22.0\\lib;E:\\Shared\\Documents\\x",
       u"$(BDS)\\lib;" + d + u"\\lib;C:\\Users\\Public\\Documents\\x"},
      {u"E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\Styles",
       u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\Styles"},
      {u"E:\\Shared\\Desktop", u"E:\\Shared\\Desktop"},
      // The catalogue lies below the installation folder, Android packages named for the
      // build the program's defaults know.
      {u"E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\CatalogRepository\\"
       u"AndroidSDK-2525-22.0.46141.0937\\platform-tools\\adb.exe",
       d + u"\\CatalogRepository\\AndroidSDK-2525-22.0.47991.2819\\platform-tools\\adb.exe"},
      {u"E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\CatalogRepository\\"
       u"AndroidNDK-21-22.0.46141.0937\\android-ndk-r21",
       d + u"\\CatalogRepository\\AndroidNDK-21-22.0.47991.2819\\android-ndk-r21"},
      {u"E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\CatalogRepository\\Skia4Delphi-4.0",
       d + u"\\CatalogRepository\\Skia4Delphi-4.0"},
      {u"E:\\Data\\Embarcadero\\InterBase\\gds_db",
       u"C:\\ProgramData\\Embarcadero\\InterBase\\gds_db"},
      {u"D:\\PF86\\Common Files\\Borland Shared\\BDE",
       u"C:\\Program Files (x86)\\Common Files\\Borland Shared\\BDE"},
      {u"D:\\PF86\\Common Files\\Other", u"D:\\PF86\\Common Files\\Other"},
      {u"D:\\PF\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot",
       u"C:\\Program Files\\Eclipse Adoptium\\jdk-11.0.15.10-hotspot"},
      {u"D:\\PF\\Java\\jdk", u"D:\\PF\\Java\\jdk"},
      {u"", u""},
  };
  // A folder counts only between boundaries: "22.0x" goes on with a letter and "XD:" starts with
  // one, so both stay, while a path after ";" in a list is rewritten. The forms are also narrow.
  // Under PUBLIC it is Documents that moves and not Desktop, under Common Files it is Borland
  // Shared and not Other, and under Program Files it is Eclipse Adoptium and not Java.
  for (const auto& c : cases)
    EXPECT_TEXT(ToDefaultLocations(c.real, folders), c.expected) << ToUtf8(c.real);
}

TEST(Capture, InstallFolderInsideAnotherFolderIsTakenWhole) {
  FakeMachine m;
  const std::vector<FolderForm> folders =
      MachineFolderForms(m.env, u"C:\\Users\\Public\\Documents\\RAD");
  EXPECT_TEXT(ToDefaultLocations(u"C:\\Users\\Public\\Documents\\RAD\\bin;"
                                 u"C:\\Users\\Public\\Documents\\Embarcadero",
                                 folders),
              u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\bin;"
              u"C:\\Users\\Public\\Documents\\Embarcadero");
}

// An installed IDE as an installer leaves it, with every value type and a few oddities.
void InstallIde(FakeMachine& m) {
  MachineFolders(m);
  m.files.AddDirectory(kInstalled);  // where the program runs from
  FakeRegistry& r = m.registry;
  const auto lm = RegRoot::LocalMachine;
  const Text v = kVersion;
  const Text inst = kInstalled;
  r.SetString(lm, v, u"RootDir", inst + u"\\");
  r.SetString(lm, v, u"App", inst + u"\\bin\\bds.exe");
  r.SetString(lm, v, u"RegOwner", u"Jane Installer");
  r.SetString(lm, v, u"RegCompany", u"Installer Corp");
  r.SetDword(lm, v, u"UseSharedFiles", 1);
  r.SetString(lm, v + u"\\InstalledUpdates", u"Main Product Update",
              u"Delphi 11 and C++Builder 11 Update 2");
  r.SetString(lm, v + u"\\Environment Variables", u"Path",
              inst + u"\\bin;E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\Bpl", kRegExpandSz);
  r.SetRaw(lm, v + u"\\Library\\Win32", u"Dirs", kRegMultiSz,
           Utf16Bytes(inst + u"\\lib" + Text(1, u'\0') + u"D:\\PF\\Eclipse Adoptium\\jdk" +
                      Text(1, u'\0') + Text(1, u'\0')));
  r.SetRaw(lm, v + u"\\Library\\Win32", u"Blob", kRegBinary, Bytes{0, 1, 0xFE, 0xFF});
  r.SetRaw(lm, v + u"\\Library\\Win32", u"Big", kRegQword, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  r.SetRaw(lm, v + u"\\Library\\Win32", u"Nothing", kRegNone, Bytes{});
  r.SetRaw(lm, v + u"\\Library\\Win32", u"Short", kRegDword, Bytes{1, 2, 3});
  r.SetString(lm, v + u"\\Library\\Win32", u"Two lines", u"first\r\nsecond");
  r.SetString(lm, v + u"\\Library\\Win32", u"", u"the \"default\" \\ value");
  r.SetString(lm, v + u"\\CatalogRepository\\Elements\\AndroidSDK-2525-22.0.46141.0937",
              u"TargetPath",
              u"E:\\Shared\\Documents\\Embarcadero\\Studio\\22.0\\CatalogRepository\\"
              u"AndroidSDK-2525-22.0.46141.0937");
  r.Ensure(lm, v + u"\\Code Cache\\Inside");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\Borland Shared", u"SharedFilesDir",
              u"D:\\PF86\\Common Files\\Borland Shared\\");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\FireDAC", u"FDHOME",
              u"E:\\Shared\\Documents\\Embarcadero\\Studio\\FireDAC");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\InterBase", u"Owner", u"not part of the image");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\InterBase\\Servers", u"RootDirectory",
              inst + u"\\InterBase2020");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\InterBase\\Servers\\gds_db", u"RootDirectoryRW",
              u"E:\\Data\\Embarcadero\\InterBase\\gds_db");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\InterBase\\Servers\\other_db", u"RootDirectoryRW",
              u"E:\\Data\\other");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\Locales", inst + u"\\bin\\bds.exe", u"EN");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\Studio", u"Other product", u"not part of the image");
  r.SetString(lm, u"SOFTWARE\\Embarcadero\\BDS\\21.0", u"RootDir", u"D:\\Old\\");
}

// This search is case-sensitive. The checks that nothing of the old folders is left use
// ContainsNoCase instead, so that another spelling cannot slip past them.
bool Has(TextView text, TextView part) { return text.find(part) != TextView::npos; }

// A capture as the command line runs it: the outcome's message is shown.
Outcome Capture(Services& sv, CaptureCounts* counts = nullptr) {
  Outcome outcome = CaptureInstalledImage(sv, counts);
  ShowOutcome(sv.ui, outcome);
  return outcome;
}

TEST(Capture, WritesTheImageAsTheMainTemplateIsWritten) {
  FakeMachine m;
  InstallIde(m);
  Services sv = m.services();
  CaptureCounts counts;
  const Outcome result = Capture(sv, &counts);
  ASSERT_TRUE(result.completed);
  EXPECT_EQ(EndingOf(result), Ending::Done);
  ASSERT_EQ(result.files_written.size(), 1u);
  EXPECT_TEXT(result.files_written[0], kCaptured);
  const Bytes bytes = m.files.ReadFile(kCaptured);
  EXPECT_TRUE(MainImageProblems(bytes).empty());
  const Text text = DecodeMainImage(bytes);
  const Text d = u"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0";
  const Text root = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero";
  // Keys in order, parents without values, nothing of other products or versions.
  std::vector<Text> keys;
  for (const Text& line : SplitLines(text))
    if (!line.empty() && line[0] == u'[') keys.push_back(line);
  const std::vector<Text> expected_keys = {
      root + u"]",
      root + u"\\BDS]",
      root + u"\\BDS\\22.0]",
      root + u"\\BDS\\22.0\\InstalledUpdates]",
      root + u"\\BDS\\22.0\\Environment Variables]",
      root + u"\\BDS\\22.0\\Library]",
      root + u"\\BDS\\22.0\\Library\\Win32]",
      root + u"\\BDS\\22.0\\CatalogRepository]",
      root + u"\\BDS\\22.0\\CatalogRepository\\Elements]",
      root + u"\\BDS\\22.0\\CatalogRepository\\Elements\\AndroidSDK-2525-22.0.46141.0937]",
      root + u"\\BDS\\22.0\\Code Cache]",
      root + u"\\BDS\\22.0\\Code Cache\\Inside]",
      root + u"\\Borland Shared]",
      root + u"\\FireDAC]",
      root + u"\\InterBase]",
      root + u"\\InterBase\\Servers]",
      root + u"\\InterBase\\Servers\\gds_db]",
      root + u"\\Locales]",
  };
  ASSERT_EQ(Utf8All(keys), Utf8All(expected_keys));
  EXPECT_EQ(counts.keys, expected_keys.size());
  EXPECT_EQ(counts.values, 20u);
  for (const Text& line :
       {u"\"RootDir\"=\"" + d + u"\\\\\"", u"\"App\"=\"" + d + u"\\\\bin\\\\bds.exe\"",
        Text(u"\"RegOwner\"=\"\""), Text(u"\"RegCompany\"=\"\""),
        Text(u"\"Main Product Update\"=\"\""), Text(u"\"UseSharedFiles\"=dword:00000001"),
        Text(u"\"Blob\"=hex:00,01,FE,FF"), Text(u"\"Big\"=hex(b):01,02,03,04,05,06,07,08"),
        Text(u"\"Nothing\"=hex(0):"), Text(u"\"Short\"=hex(4):01,02,03"),
        Text(u"@=\"the \\\"default\\\" \\\\ value\""),
        u"\"TargetPath\"=\"" + d + u"\\\\CatalogRepository\\\\AndroidSDK-2525-22.0.47991.2819\"",
        Text(u"\"SharedFilesDir\"=\"C:\\\\Program Files (x86)\\\\Common Files\\\\Borland "
             u"Shared\\\\\""),
        Text(u"\"FDHOME\"=\"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\"
             u"FireDAC\""),
        u"\"RootDirectory\"=\"" + d + u"\\\\InterBase2020\"",
        Text(u"\"RootDirectoryRW\"=\"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db\""),
        u"\"" + d + u"\\\\bin\\\\bds.exe\"=\"EN\""})
    EXPECT_TRUE(Has(text, u"\r\n" + line + u"\r\n")) << ToUtf8(line);
  EXPECT_FALSE(ContainsNoCase(text, u"Installer"));
  EXPECT_FALSE(Has(text, u"not part of the image"));
  EXPECT_FALSE(ContainsNoCase(text, u"D:\\\\Apps"));
  EXPECT_FALSE(ContainsNoCase(text, u"E:\\\\"));
  // Strings the format carries as hex, in default-location form too; CR LF continuations.
  EXPECT_TRUE(Has(text, u"\r\n\"Path\"=hex(2):"));
  EXPECT_TRUE(Has(text, u",\\\r\n"));
  EXPECT_EQ(text.find(u"\\\n"), Text::npos);

  // Prepared for another folder, nothing of either folder's default form is left, and the
  // hex strings name the new folder.
  const Text prepared = PrepareMainImage(text, u"F:\\\\New", false);
  EXPECT_FALSE(ContainsNoCase(prepared, u"Program Files (x86)\\\\Embarcadero"));
  EXPECT_TRUE(Has(prepared, u"\r\n\"RootDir\"=\"F:\\\\New\\\\\"\r\n"));
  EXPECT_TRUE(Has(prepared,
                  u"\"TargetPath\"=\"F:\\\\New\\\\Extra\\\\CatalogRepository\\\\"
                  u"AndroidSDK-2525-22.0.47991.2819\"\r\n"));
  Text hex;
  for (const Text& line : SplitLines(prepared))
    hex += line;
  const Bytes expand = Utf16Bytes(
      u"F:\\New\\bin;C:\\Users\\Public\\Documents\\Embarcadero\\"
      u"Studio\\22.0\\Bpl" +
      Text(1, u'\0'));
  Text expand_hex;
  for (size_t i = 0; i < expand.size(); ++i) {
    constexpr char16_t digits[] = u"0123456789abcdef";
    if (i > 0) expand_hex += i % 25 == 0 ? u",\\  " : u",";
    expand_hex.push_back(digits[expand[i] >> 4]);
    expand_hex.push_back(digits[expand[i] & 15]);
  }
  EXPECT_TRUE(Has(hex, u"\"Path\"=hex(2):" + expand_hex)) << ToUtf8(hex);
}

TEST(Capture, RefusesWithoutAnInstalledIdeHere) {
  const struct {
    const char16_t* root_dir;  // nullptr: no version key
    const char16_t* says;
  } cases[] = {
      {nullptr, u"没有找到已安装的 RAD Studio 11"},
      {u"", u"没有找到已安装的 RAD Studio 11"},
      {u"C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\", u"C:\\Program Files (x86)"},
  };
  for (const auto& c : cases) {
    FakeMachine m;
    MachineFolders(m);
    if (c.root_dir) m.registry.SetString(RegRoot::LocalMachine, kVersion, u"RootDir", c.root_dir);
    Services sv = m.services();
    EXPECT_FALSE(Capture(sv).completed);
    ASSERT_EQ(m.ui.messages.size(), 1u);
    EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(Has(m.ui.messages[0].text, c.says)) << ToUtf8(m.ui.messages[0].text);
    EXPECT_TRUE(Has(m.ui.messages[0].text, u"没有写入任何文件"));
    EXPECT_FALSE(m.files.DirectoryExists(Text(kInstalled) + u"\\Extra"));
  }
}

TEST(Capture, EndsWithTheCountsAndAWriteFailureIsNoSuccess) {
  FakeMachine m;
  InstallIde(m);
  Services sv = m.services();
  Capture(sv);
  ASSERT_EQ(m.ui.messages.size(), 1u);
  EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Information);
  EXPECT_TRUE(Has(m.ui.messages[0].text, u"共 18 个键、20 个值")) << ToUtf8(m.ui.messages[0].text);

  FakeMachine ro;
  InstallIde(ro);
  ro.files.AddDirectory(Text(kInstalled) + u"\\Extra\\ConfigOrg");
  ro.files.read_only_prefixes.push_back(Text(kInstalled) + u"\\Extra");
  Services rsv = ro.services();
  EXPECT_THROW(Capture(rsv), SystemError);
  EXPECT_TRUE(ro.ui.messages.empty());
}

// The program folder may be one that other users can write: a link at a folder on the way to
// the image is refused by name, and nothing is written past it.
TEST(Capture, WritesTheImageThroughNoLink) {
  for (const Text& link :
       {Text(kInstalled) + u"\\Extra", Text(kInstalled) + u"\\Extra\\ConfigOrg"}) {
    SCOPED_TRACE(ToUtf8(link));
    FakeMachine m;
    InstallIde(m);
    m.files.AddDirectory(Text(kInstalled) + u"\\Extra\\ConfigOrg");
    m.files.MakeLink(link);
    m.files.breaches.clear();
    Services sv = m.services();
    try {
      Capture(sv);
      ADD_FAILURE() << "written through the link";
    } catch (const SystemError& e) {
      EXPECT_TRUE(Has(e.Message(), u"经由“" + link + u"”")) << ToUtf8(e.Message());
    }
    EXPECT_TRUE(m.files.breaches.empty()) << ToUtf8(m.files.breaches.front());
  }
}

// Every key below the version key that the built-in templates write, read from their key
// lines, as greening by an earlier version left them in the registry.
void LayBuiltInVersionKeys(FakeMachine& m) {
  const TemplateStore store;
  // A key line is turned into a registry path by cutting this prefix and the closing bracket and
  // putting the rest behind kVersion. "[...\BDS\22.0\Library]" leaves "\Library", and the line of
  // the version key itself leaves nothing. Lines that delete a key start with "[-" and do not
  // match.
  const Text prefix = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0";
  for (const char16_t* name : {u"BDS+", u"PlatformSDKs+"})
    for (const Text& line : SplitLines(store.Get(name)))
      if (StartsWith(line, prefix) && line.back() == u']')
        m.registry.Ensure(
            RegRoot::LocalMachine,
            Text(kVersion) + line.substr(prefix.size(), line.size() - prefix.size() - 1));
}

struct CaptureRun {
  Outcome result;
  std::vector<Text> writes;  // every file written and folder made, the run lock aside
};

CaptureRun RunCapture(FakeMachine& m) {
  CaptureRun run;
  m.ui.messages.clear();
  m.files.on_write = [&run](TextView path) {
    if (!EndsWith(path, u"\\run.lock") && !EndsWith(path, u"FernlightProtected"))
      run.writes.emplace_back(path);
  };
  m.files.on_delete = m.files.on_write;
  m.files.on_folder_made = m.files.on_write;
  Services sv = m.services();
  run.result = Capture(sv);
  m.files.on_write = nullptr;
  m.files.on_delete = nullptr;
  m.files.on_folder_made = nullptr;
  return run;
}

// A folder this program greened holds what greening wrote, not an installation's image:
// its capture would carry the built-in sketch back as if an installer had written it.
TEST(Capture, RefusesAFolderThisProgramGreenedBeforeWritingAnything) {
  const Text marked =
      u"这个文件夹是本程序绿化的（注册表中有它的绿化标记），不是安装程序安装的 RAD Studio 11：\n";
  const Text earlier = u"这个文件夹是本程序的早期版本绿化的（版本键 ";
  const Text reason =
      u"\n它的注册表是绿化时写入的，捕获只会把本程序内置的草图当作安装的映像复制回来。\n"
      u"请在用安装程序安装的 RAD Studio 11 的根目录中运行 fernlight.exe "
      u"/capture。没有写入任何文件。";
  enum Past {
    GreenedHere,
    GreenedEarlierHere,
    MarkedInstallation,
    MarkNoMark,
    EarlierKeys,
    Installed,
    InstalledWithTheBuiltInKeys
  };
  const struct {
    const char* what;
    Past past;
    const Text* refused;  // nullptr: captured
  } cases[] = {
      {"greened through the window", GreenedHere, &marked},
      {"greened, its mark gone (as an earlier version left it)", GreenedEarlierHere, &earlier},
      {"an installation's registry under a mark", MarkedInstallation, &marked},
      {"a value there that is no mark", MarkNoMark, &marked},
      {"the built-in image's keys and nothing beyond", EarlierKeys, &earlier},
      {"never greened", Installed, nullptr},
      {"an installation holding every built-in key and its own", InstalledWithTheBuiltInKeys,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::GreenBench b(false);
    FakeMachine& m = b.m;
    Text folder = kInstalled;
    switch (c.past) {
      case GreenedHere:
      case GreenedEarlierHere:
        folder = test::kRoot;
        b.Start().ButtonGreen.Click();
        ASSERT_TRUE(m.registry.Exists(RegRoot::LocalMachine, kMarkKey));
        if (c.past == GreenedEarlierHere) {
          ASSERT_TRUE(RemoveMark(m.registry, folder));
        }
        break;
      case MarkedInstallation:
        InstallIde(m);
        WriteMark(m.registry, folder, GreenMark{u"x.state", Text(64, u'0'), u"1.1", u"t"});
        break;
      case MarkNoMark:
        InstallIde(m);
        m.registry.SetString(RegRoot::LocalMachine, kMarkKey, folder, u"garbage");
        break;
      case EarlierKeys:
        MachineFolders(m);
        m.registry.SetString(RegRoot::LocalMachine, kVersion, u"RootDir", folder + u"\\");
        LayBuiltInVersionKeys(m);
        break;
      case Installed:
        InstallIde(m);
        break;
      case InstalledWithTheBuiltInKeys:
        InstallIde(m);
        LayBuiltInVersionKeys(m);
        break;
    }
    const CaptureRun run = RunCapture(m);
    const Text image = folder + u"\\" + CapturedImageFile();
    ASSERT_EQ(m.ui.messages.size(), 1u);
    const Text& text = m.ui.messages[0].text;
    if (c.refused == nullptr) {
      EXPECT_TRUE(run.result.completed);
      EXPECT_EQ(run.result.refusal, RunRefusal::None);
      EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Information);
      EXPECT_EQ(Utf8All(run.writes),
                Utf8All({folder + u"\\Extra", folder + u"\\Extra\\ConfigOrg", image}));
      continue;
    }
    EXPECT_FALSE(run.result.completed);
    EXPECT_EQ(run.result.refusal, RunRefusal::Precondition);
    EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(StartsWith(text, *c.refused)) << ToUtf8(text);
    EXPECT_TRUE(EndsWith(text, u"\n" + folder + reason)) << ToUtf8(text);
    EXPECT_TRUE(run.writes.empty()) << ToUtf8(run.writes[0]);
    EXPECT_FALSE(m.files.FileExists(image));
  }
}

// ------------------------------------------------------------------ the check

Bytes Utf16File(TextView text) {
  // FF FE is the byte order mark of little-endian UTF-16. The check asks for it, so the same text
  // without these two bytes is refused.
  Bytes bytes{0xFF, 0xFE};
  AppendUtf16(bytes, text);
  return bytes;
}

const Text kGoodImage =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero]\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0]\r\n"
    u"\"RootDir\"=\"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0\\\\\"\r\n"
    u"\"RegOwner\"=\"\"\r\n"
    u"\"RegCompany\"=\"\"\r\n"
    u"\"Big\"=hex(b):01,02,03,04,\\\r\n  05,06,07,08\r\n"
    u"@=dword:0000000a\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\InstalledUpdates]\r\n"
    u"\"Main Product Update\"=\"\"\r\n";

// A key name a script line cannot carry whole: the image would say something else than the
// registry, so nothing is written.
TEST(Capture, RefusesAKeyNameALineCannotCarry) {
  for (const Text& name : {Text(u"a\0b", 3), Text(u"a\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]")}) {
    SCOPED_TRACE(ToUtf8(ShownName(name)));
    FakeMachine m;
    InstallIde(m);
    m.registry.SetString(RegRoot::LocalMachine, Text(kVersion) + u"\\Globals\\" + name, u"v", u"1");
    Services sv = m.services();
    EXPECT_FALSE(Capture(sv).completed);
    EXPECT_FALSE(m.files.FileExists(Text(kInstalled) + u"\\" + CapturedImageFile()));
    ASSERT_EQ(m.ui.messages.size(), 1u);
    EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(Has(m.ui.messages[0].text, u"完整的键和值（第 ")) << ToUtf8(m.ui.messages[0].text);
  }
}

TEST(MainImage, TheCheckNamesWhatIsMissing) {
  // Makes one change to the good image, so a message can be traced to that change. The closing
  // bracket in the searched text matters: "BDS\22.0]" hits the version key's line and not that of
  // InstalledUpdates, which goes on with a backslash. The image then has a child of the version
  // key but not the key itself.
  auto replaced = [](TextView from, TextView to) { return ReplaceAllNoCase(kGoodImage, from, to); };
  const struct {
    Bytes file;
    const char16_t* says;  // nullptr: usable
  } cases[] = {
      {Utf16File(kGoodImage), nullptr},
      {Utf16File(kGoodImage.substr(0, kGoodImage.size() - 2)), nullptr},
      {Utf16Bytes(kGoodImage), u"FF FE"},
      {Bytes{0xFF, 0xFE, 0x41}, u"FF FE"},
      {Utf16File(replaced(u"\r\n", u"\n")), u"CR LF"},
      {Utf16File(replaced(u"Version 5.00", u"Version 4.00")), u"第一行"},
      {Utf16File(replaced(u"\"RegOwner\"=\"\"", u"RegOwner is here")), u"第 7 行不是键、值"},
      {Utf16File(replaced(u"\"RegOwner\"=\"\"", u"\"RegOwner\"=\"unclosed")), u"第 7 行"},
      {Utf16File(replaced(u"@=dword:0000000a", u"@=dword:0x0a")), u"第 11 行"},
      {Utf16File(replaced(u"@=dword:0000000a", u"@ = dword: 0a ; as regedit reads it")), nullptr},
      {Utf16File(replaced(u"05,06,07,08", u"05,06,0")), u"第 10 行"},
      {Utf16File(kGoodImage.substr(0, kGoodImage.find(u"05,06"))), u"不是键、值或其续行"},
      {Utf16File(replaced(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero]",
                          u"[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet]")),
       u"第 3 行不是"},
      {Utf16File(replaced(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero]",
                          u"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero]")),
       u"第 3 行不是"},
      {Utf16File(replaced(u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero]",
                          u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\EmbarcaderoX]")),
       u"第 3 行不是"},
      {Utf16File(replaced(u"BDS\\22.0]", u"BDS\\21.0]")), u"版本键 ["},
      {Utf16File(replaced(u"Studio\\\\22.0\\\\\"", u"Studio\\\\21.0\\\\\"")), u"\"RootDir\"="},
      {Utf16File(replaced(u"\"RegOwner\"=\"\"", u"\"RegOwnerX\"=\"\"")), u"\"RegOwner\" 一行"},
      {Utf16File(replaced(u"\"RegCompany\"=\"\"", u"\"RegCompany\"=\"ACME\"")),
       u"\"RegCompany\"=\"\""},
      {Utf16File(replaced(u"\"Main Product Update\"=\"\"", u"\"Main Product Update\"=\"3\"")),
       u"\"Main Product Update\"=\"\""},
  };
  for (const auto& c : cases) {
    const std::vector<Text> problems = MainImageProblems(c.file);
    if (c.says == nullptr) {
      EXPECT_TRUE(problems.empty()) << ToUtf8(problems.empty() ? Text() : problems[0]);
      continue;
    }
    // One change can cause several problems. A file cut off inside Big also lacks what came after
    // it, so the expected text may stand in any of them.
    Text all;
    for (const Text& p : problems)
      all += p + u"\n";
    EXPECT_TRUE(Has(all, c.says)) << "want " << ToUtf8(c.says) << ", got " << ToUtf8(all);
  }
}

TEST(MainImage, TheBuiltInImagePassesTheCheck) {
  const TemplateStore store;
  // The template is text without a byte order mark, so it is given the form of a file first. It
  // has to meet the same rules as a captured image.
  EXPECT_TRUE(MainImageProblems(Utf16File(store.Get(u"BDS+"))).empty());
}

TEST(MainImage, ChoosingRefusesADamagedFileAndTakesAGoodOne) {
  FakeMachine m;
  const Text path = u"C:\\RAD\\Studio\\Extra\\ConfigOrg\\Captured BDS 22.0 registry.reg";
  MainImage image;
  // No captured file is an ordinary state and no error: the choice succeeds and the built-in image
  // is used.
  EXPECT_TRUE(ChooseMainImage(m.files, m.ui, u"C:\\RAD\\Studio", image));
  EXPECT_FALSE(image.Captured());
  EXPECT_TEXT(image.Describe(), u"内置的映像（模板BDS+）");

  // The first 200 characters end inside the string of RootDir, so the lines for owner, company and
  // update level are missing. A damaged file is refused with a message; the built-in image does
  // not quietly take its place.
  const Bytes damaged = Utf16File(kGoodImage.substr(0, 200));
  m.files.AddFile(path, std::string(damaged.begin(), damaged.end()));
  EXPECT_FALSE(ChooseMainImage(m.files, m.ui, u"C:\\RAD\\Studio", image));
  ASSERT_EQ(m.ui.messages.size(), 1u);
  EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(Has(m.ui.messages[0].text, path));
  EXPECT_TRUE(Has(m.ui.messages[0].text, u"\"RegCompany\"=\"\""));
  EXPECT_TRUE(Has(m.ui.messages[0].text, u"没有做任何更改"));

  const Bytes good = Utf16File(kGoodImage);
  m.files.AddFile(path, std::string(good.begin(), good.end()));
  EXPECT_TRUE(ChooseMainImage(m.files, m.ui, u"C:\\RAD\\Studio", image));
  EXPECT_TRUE(image.Captured());
  // The text is kept without the byte order mark and otherwise exactly as in the file. The folders
  // are put in later, by UseMainImage.
  EXPECT_TEXT(image.text, kGoodImage);
  EXPECT_TEXT(image.Describe(), u"捕获的映像 " + path);
  PreparedRegTexts texts;
  // A recognisable text to start from: it has to be replaced by the prepared image.
  texts.bds_add = u"built-in";
  UseMainImage(image, u"D:\\\\RAD", false, texts);
  EXPECT_TEXT(texts.main_image, image.Describe());
  // Two changes are visible in one place: WOW6432Node is gone from the key line, and the default
  // folder has become D:\\RAD in the doubled form in which it was passed.
  EXPECT_TRUE(Has(texts.bds_add,
                  u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0]\r\n"
                  u"\"RootDir\"=\"D:\\\\RAD\\\\\"\r\n"));
}

// ------------------------------------------------------------------ greening with it

void PutImage(test::GreenBench& b, const Bytes& file) {
  // The same relative path to which the capture writes, here below the bench's root. The file has
  // to be there before the button is clicked, since greening chooses its image then.
  b.m.files.AddFile(Text(test::kRoot) + u"\\Extra\\ConfigOrg\\Captured BDS 22.0 registry.reg",
                    std::string(file.begin(), file.end()));
}

TEST(MainImage, GreeningImportsTheCapturedImageInPlaceOfTheBuiltInOne) {
  test::GreenBench b(false);
  // The added key occurs nowhere else, so finding it proves that this image was imported. Its path
  // is in lower case, because folders have to be replaced whatever their case.
  PutImage(b, Utf16File(kGoodImage + u"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero"
                                     u"\\BDS\\22.0\\Captured]\r\n\"Lib\"=\"c:\\\\program files "
                                     u"(x86)\\\\embarcadero\\\\studio\\\\22.0\\\\lib\"\r\n"));
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  // The same messages as for a greening with the built-in image: a good captured image asks
  // nothing and reports nothing extra.
  EXPECT_EQ(Utf8All(b.Messages()), Utf8All({b.Done(u"绿化成功：）", test::kGreenLog)}));
  ASSERT_FALSE(b.imports.empty());
  // The main image is the first script imported, so the later ones build on its keys.
  const Text& main = b.imports[0];
  EXPECT_TRUE(Has(main,
                  u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22.0\\Captured]\r\n"
                  u"\"Lib\"=\"C:\\\\RAD\\\\Studio\\\\lib\"\r\n"));
  // The image has empty strings for these two values; greening fills in the owner and company of
  // this machine before the import.
  EXPECT_TRUE(Has(main,
                  u"\"RootDir\"=\"C:\\\\RAD\\\\Studio\\\\\"\r\n\"RegOwner\"=\"Ada\"\r\n"
                  u"\"RegCompany\"=\"Analytical Engines\"\r\n"));
  EXPECT_TRUE(Has(main, u"\"Main Product Update\"=\"Delphi 11 and C++Builder 11 Update 3\""));
  // This name occurs in the built-in image. Finding it would mean that the two images were mixed
  // and not exchanged.
  EXPECT_FALSE(Has(main, u"Known IDE Packages")) << "nothing of the built-in image";
  EXPECT_TEXT(f.FRegTexts.main_image,
              u"捕获的映像 C:\\RAD\\Studio\\Extra\\ConfigOrg\\Captured BDS 22.0 "
              u"registry.reg");
  // The run log says which image the machine got.
  EXPECT_NE(b.Log(test::kGreenLog)
                .find(ToUtf8(u"注册表映像：捕获的映像 C:\\RAD\\Studio\\Extra\\ConfigOrg\\"
                             u"Captured BDS 22.0 registry.reg\r\n")),
            std::string::npos);
}

TEST(MainImage, GreeningRefusesADamagedImageBeforeAnythingChanges) {
  test::GreenBench b(false);
  // The file ends after the backslash that continues Big, so that value is incomplete and the
  // InstalledUpdates key is missing, which the message has to mention.
  PutImage(b, Utf16File(kGoodImage.substr(0, kGoodImage.find(u"05,06"))));
  TMainForm& f = b.Start();
  f.ButtonGreen.Click();
  // Empty traces show that the image is checked before the first step of greening: nothing was
  // recorded on the timeline and no process was started. The checks at the end add that neither
  // the registry key nor temp.reg was created.
  EXPECT_TRUE(b.timeline.empty()) << ToUtf8(b.timeline.empty() ? Text() : b.timeline[0]);
  EXPECT_TRUE(b.m.processes.trace.empty());
  ASSERT_EQ(b.m.ui.messages.size(), 1u);
  EXPECT_EQ(b.m.ui.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(Has(b.m.ui.messages[0].text, u"InstalledUpdates"));
  EXPECT_FALSE(b.m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero"));
  EXPECT_FALSE(b.m.files.FileExists(Text(test::kRoot) + u"\\temp.reg"));
}

}  // namespace
}  // namespace fl
