// A version is one row: a made-up row, with templates written for it, greens a fake folder
// of that version, and everything greening writes (keys, files, commands, messages) names
// that row's branch and folders, never those of the version the program ships for.
#include <gtest/gtest.h>

#include "green/bds_version.h"
#include "green/procedures.h"
#include "system/reg_script.h"
#include "system/versions.h"
#include "tests/host/fakes.h"
#include "tests/host/green_fixture.h"
#include "tests/host/sample.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

constexpr VersionInfo kMadeUp = {u"CheckBoxBackup99",
                                 1599,
                                 u"99",
                                 u"Embarcadero\\BDS\\99.0",
                                 u"备份RAD Studio 99",
                                 u"-RAD Studio 99",
                                 true,
                                 u"RAD Studio 99",
                                 u"99.0.12345.678",
                                 u"50.0.100.7",
                                 u"RAD Studio 99.1"};

// The built-in templates written for the made-up version: its branch number, its
// launcher's number and its name where the shipped ones have theirs.
TemplateStore MadeUpTemplates() {
  const TemplateStore builtin;
  std::vector<std::pair<Text, std::string>> records;
  for (size_t i = 0; i < builtin.Count(); ++i) {
    std::string text(builtin.Bytes(i));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"22.0", "99.0"},
                                   {"28.0", "50.0"},
                                   {"RAD Studio 11", "RAD Studio 99"}})
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        text.replace(at, from.size(), to);
    records.emplace_back(builtin.Name(i), text);
  }
  return TemplateStore::FromTexts(records, kMadeUp);
}

// What the registry editor does with an import, as the 32-bit program then sees it: every
// key and value.
void Import(test::FakeRegistry& registry, TextView text) {
  for (const RegScriptEntry& e : ReadRegScript(text).entries) {
    if (!e.known_root) continue;
    const Text path = ReplaceAllNoCase(e.path, u"\\WOW6432Node", u"");
    if (e.kind == RegScriptEntry::Key) registry.Ensure(e.root, path);
    if (e.kind == RegScriptEntry::Value) registry.SetRaw(e.root, path, e.name, e.type, e.data);
  }
}

// The line of a text that names the shipped version, or the text's start.
std::string Shown(const Text& text) {
  for (const Text& line : SplitLines(text))
    if (ContainsNoCase(line, u"22.0") || ContainsNoCase(line, u"28.0") ||
        ContainsNoCase(line, u"RAD Studio 11"))
      return ToUtf8(line);
  return ToUtf8(text.substr(0, 200));
}

// Every key of the fake registry, as "ROOT\path".
void Keys(const test::FakeKey& key, const Text& path, std::vector<Text>& out) {
  out.push_back(path);
  for (const auto& sub : key.subkeys)
    Keys(*sub, path + u"\\" + sub->name, out);
}

bool NamesShippedVersion(TextView text) {
  return ContainsNoCase(text, u"22.0") || ContainsNoCase(text, u"28.0") ||
         ContainsNoCase(text, u"RAD Studio 11");
}

TEST(VersionRow, AMadeUpVersionIsGreenedUnderItsOwnBranchOnly) {
  for (bool is64 : {false, true}) {
    SCOPED_TRACE(is64 ? "64-bit Windows" : "32-bit Windows");
    test::FakeMachine m;
    const Text root = test::kRoot;
    test::LayOutInstallation(m, root, is64);
    m.files.AddFile(root + u"\\Extra\\Fonts\\Hack-Bold.ttf", "hack");
    m.files.AddFile(root + u"\\Extra\\Styles\\Win10IDE_Dark.vsf", "dark");
    // The configuration files as the made-up version's installer leaves them.
    const Text org = root + u"\\Extra\\ConfigOrg\\";
    for (const char16_t* n : test::kDelphiCfg)
      m.files.AddFile(org + n + u".cfg",
                      "-u\"C:\\Program Files (x86)\\Embarcadero\\Studio\\99.0\\lib\"\n");
    for (const char16_t* n : test::kCBuilderCfg)
      m.files.AddFile(org + n + u".cfg",
                      "-I\"c:\\program files (x86)\\embarcadero\\studio\\99.0\\include\"\r\n");
    m.files.AddFile(org + u"FDConnectionDefs.ini",
                    "Database=C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\99.0\\Samples"
                    "\\Data\\FDDEMO.SDB\r\n");
    m.files.AddFile(org + u"dbxconnections.ini", "[IBConnection]\r\n");
    m.files.AddDirectory(root + u"\\Extra\\FireDAC");
    m.files.AddFile(
        root + u"\\Extra\\ConfigOrg\\rsvars.bat",
        "@SET BDS=C:\\Program Files (x86)\\Embarcadero\\Studio\\99.0\r\n"
        "@SET BDSCOMMONDIR=C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\99.0\r\n");
    m.files.AddFile(test::kRegAsmPath);
    m.files.AddDirectory(m.shell.desktop);
    Services sv = m.services();
    std::vector<Text> imports, commands, written;
    m.processes.on_run = [&](TextView cmd) -> int32_t {
      commands.emplace_back(cmd);
      if (cmd == test::RegImportLine(test::FakeTempFile(u"temp.reg"))) {
        imports.push_back(test::Utf16FileText(m.files.ReadFile(test::FakeTempFile(u"temp.reg"))));
        Import(m.registry, imports.back());
      }
      return 0;
    };
    m.files.on_write = [&](TextView path) { written.emplace_back(path); };

    const TemplateStore store = MadeUpTemplates();
    PreparedRegTexts texts;
    test::Progress bar;
    const ProcedureContext ctx{sv,
                               bar,
                               store,
                               texts,
                               root,
                               ReplaceAllNoCase(root, u"\\", u"\\\\"),
                               u"C:\\Windows",
                               Text(kBatHeader),
                               kMadeUp.lowest,
                               is64};
    GreenOptions options;
    options.reg_owner = u"Ada";
    const Outcome outcome = Green(ctx, options);
    ASSERT_FALSE(outcome.Fatal()) << ToUtf8(outcome.fatal_step + u": " + outcome.fatal_detail);
    EXPECT_TRUE(outcome.failures.empty()) << ToUtf8(outcome.failures.front());

    // The version key leads to the folder, under the made-up branch.
    EXPECT_TEXT(m.registry.GetString(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\99.0",
                                     u"RootDir"),
                root + u"\\");
    EXPECT_FALSE(m.registry.Exists(RegRoot::LocalMachine, u"SOFTWARE\\Embarcadero\\BDS\\22.0"));
    for (RegRoot r : {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot}) {
      std::vector<Text> keys;
      Keys(*m.registry.Find(r, u""), Text(), keys);
      for (const Text& key : keys)
        EXPECT_FALSE(NamesShippedVersion(key)) << ToUtf8(key);
    }
    // The styles land in the made-up version's public folder; no file, import, command or
    // message names the shipped version.
    EXPECT_TRUE(m.files.FileExists(
        u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\99.0\\Styles\\Win10IDE_Dark.vsf"));
    EXPECT_TRUE(ContainsNoCase(FromUtf8(m.files.Content(root + u"\\bin\\rsvars.bat")),
                               u"@SET BDS=" + root));
    EXPECT_TRUE(
        ContainsNoCase(FromUtf8(m.files.Content(root + u"\\Extra\\FireDAC\\FDConnectionDefs.ini")),
                       u"Database=" + root + u"\\Extra\\Samples\\Data"));
    ASSERT_FALSE(imports.empty());
    EXPECT_TRUE(
        ContainsNoCase(imports.front(),
                       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\99.0]") ||
        ContainsNoCase(imports.front(),
                       u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\99.0]"));
    for (const std::vector<Text>* list : {&imports, &commands, &written})
      for (const Text& t : *list)
        EXPECT_FALSE(NamesShippedVersion(t)) << Shown(t);
    for (const auto& message : m.ui.messages)
      EXPECT_FALSE(NamesShippedVersion(message.text)) << ToUtf8(message.text);
    EXPECT_FALSE(NamesShippedVersion(outcome.message)) << ToUtf8(outcome.message);
  }
}

// The made-up row's bds.exe versions: from its lowest on, within its first part.
TEST(VersionRow, TheVersionCheckAndItsMessageComeFromTheRow) {
  EXPECT_EQ(CheckBdsVersion(u"50.0.100.7", kMadeUp), BdsVersionFit::Supported);
  EXPECT_EQ(CheckBdsVersion(u"50.0.100.6", kMadeUp), BdsVersionFit::TooOld);
  EXPECT_EQ(CheckBdsVersion(u"51.0.0.0", kMadeUp), BdsVersionFit::TooNew);
  EXPECT_EQ(CheckBdsVersion(u"28.0.46141.937", kMadeUp), BdsVersionFit::TooOld);
  EXPECT_TEXT(UnsupportedVersionMessage(u"51.0.0.0", kMadeUp),
              u"绿化程序只适合RAD Studio 99.1！\nbin\\bds.exe的版本是51.0.0.0，比RAD Studio 99新；"
              u"支持的版本是50.0.100.7（RAD Studio 99.1）及以后的50.x版本。");
}

}  // namespace
}  // namespace fl
