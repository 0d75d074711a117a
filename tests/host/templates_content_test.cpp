// What the stored templates hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "system/text.h"
#include "templates/prepare.h"
#include "templates/store.h"

namespace fl {
namespace {

std::string Template(const char16_t* name) {
  static const TemplateStore store;
  Text value;
  EXPECT_TRUE(store.FindTemplate(name, value)) << ToUtf8(name);
  return ToUtf8(value);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

struct Block {
  std::string key;
  std::vector<std::string> values;  // continuation lines joined (without "\" and indent)
};

// Key blocks of a registry text; checks the layout: header, empty line, blocks separated
// by exactly one empty line.
std::vector<Block> Blocks(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<Block> blocks;
  EXPECT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Windows Registry Editor Version 5.00");
  EXPECT_EQ(lines[1], "");
  bool continued = false;
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (continued) {
      EXPECT_EQ(line.substr(0, 2), "  ");
      blocks.back().values.back() += line.substr(2);
    } else if (line.empty()) {
      EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].size() > 1 && lines[i + 1][0] == '[')
          << "an empty line only stands before a key line: line " << i;
      continue;
    } else if (line[0] == '[') {
      EXPECT_EQ(line.back(), ']');
      EXPECT_TRUE(i == 2 || lines[i - 1].empty()) << line;
      blocks.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    } else {
      EXPECT_FALSE(blocks.empty());
      blocks.back().values.push_back(line);
    }
    continued = !blocks.back().values.back().empty() &&
                blocks.back().values.back().back() == '\\' &&
                blocks.back().values.back().find("=hex") != std::string::npos;
    if (continued) blocks.back().values.back().pop_back();
  }
  return blocks;
}

std::string ToLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

const Block* FindBlock(const std::vector<Block>& blocks, const std::string& key) {
  for (const Block& b : blocks)
    if (b.key == key) return &b;
  return nullptr;
}

// Decodes "hex(2):40,00,..." (continuations already joined) to the text before the NUL.
std::string DecodeHex2(const std::string& data) {
  std::string bytes;
  for (size_t i = 0; i + 1 < data.size(); i += 3)
    bytes += char(std::stoi(data.substr(i, 2), nullptr, 16));
  std::string text;
  EXPECT_EQ(bytes.size() % 2, 0u);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == 0 && bytes[i + 1] == 0) {
      EXPECT_EQ(i + 2, bytes.size()) << "one terminator, at the end";
      return text;
    }
    EXPECT_EQ(bytes[i + 1], 0);
    text += bytes[i];
  }
  ADD_FAILURE() << "no terminator";
  return text;
}

const std::string kInstall = "C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0";
const std::string kLaunch = "@=\"\\\"" + kInstall + "\\\\Bin\\\\bdsLauncher.exe\\\" \\\"" +
                            kInstall + "\\\\Bin\\\\bds.exe\\\" /np\"";

// ------------------------------------------------------------------ BDS+

TEST(TemplatesBDS, EveryKeyLiesBelowTheWow6432NodeEmbarcaderoKey) {
  const std::vector<Block> blocks = Blocks(Template(u"BDS+"));
  ASSERT_GT(blocks.size(), 50u);
  for (const Block& b : blocks)
    EXPECT_EQ(b.key.rfind("HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero", 0), 0u)
        << b.key;
  EXPECT_EQ(blocks[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero");
  EXPECT_TRUE(blocks[0].values.empty());
  EXPECT_EQ(blocks[1].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS");
  EXPECT_TRUE(blocks[1].values.empty());
}

TEST(TemplatesBDS, VersionKeyHoldsOwnerCompanyAndPaths) {
  const std::vector<Block> blocks = Blocks(Template(u"BDS+"));
  const Block* version =
      FindBlock(blocks, "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0");
  ASSERT_NE(version, nullptr);
  std::map<std::string, std::string> values;
  for (const std::string& v : version->values)
    values[v.substr(0, v.find('='))] = v.substr(v.find('=') + 1);
  EXPECT_EQ(values["\"App\""],
            "\"c:\\\\program files (x86)\\\\embarcadero\\\\studio\\\\22.0\\\\bin\\\\bds.exe\"");
  EXPECT_EQ(values["\"InstallLanguage\""], "\"EN\"");
  EXPECT_EQ(values["\"ProductVersion\""], "\"28\"");
  EXPECT_EQ(values["\"RegCompany\""], "\"\"");
  EXPECT_EQ(values["\"RootDir\""], "\"" + kInstall + "\\\\\"");
  ASSERT_TRUE(values.count("\"RegOwner\""));
  for (const char* name : {"\"Compatible\"", "\"RegMergeTimeStamp\"", "\"UseSharedFiles\""})
    EXPECT_TRUE(values.count(name)) << name;
  // The lines the green procedure edits stand exactly once in the text.
  const std::string text = Template(u"BDS+");
  EXPECT_EQ(text.find("\r\n\"RegCompany\"=\"\"\r\n"), text.rfind("\r\n\"RegCompany\"=\"\"\r\n"));
  EXPECT_EQ(text.find("\"RegOwner\"="), text.rfind("\"RegOwner\"="));
}

TEST(TemplatesBDS, InstalledUpdatesHoldsTheEmptyMainProductUpdate) {
  const std::string text = Template(u"BDS+");
  const std::vector<Block> blocks = Blocks(text);
  const Block* updates = FindBlock(
      blocks,
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\InstalledUpdates");
  ASSERT_NE(updates, nullptr);
  ASSERT_EQ(updates->values.size(), 1u);
  EXPECT_EQ(updates->values[0], "\"Main Product Update\"=\"\"");
  EXPECT_EQ(text.find("\"Main Product Update\""), text.rfind("\"Main Product Update\""));
}

TEST(TemplatesBDS, SetsNoEnvironmentVariableThatOverridesTheUsersJdk) {
  // The IDE puts these into every build's environment; the JDK choice does not rewrite
  // them, so a JAVA_HOME here would win over the JDK the user picked.
  const std::vector<Block> blocks = Blocks(Template(u"BDS+"));
  const Block* env = FindBlock(
      blocks,
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Environment Variables");
  ASSERT_NE(env, nullptr);
  for (const std::string& v : env->values) {
    EXPECT_NE(v.rfind("\"JAVA_HOME\"", 0), 0u) << v;
    EXPECT_EQ(v.find("Eclipse Adoptium"), std::string::npos) << v;
  }
}

TEST(TemplatesBDS, HoldsEveryKeyGroupOfPart21) {
  const std::vector<Block> blocks = Blocks(Template(u"BDS+"));
  const std::string v = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\";
  for (const char* group : {"CatalogRepository",
                            "CatalogRepository\\Additional",
                            "CatalogRepository\\InstallVars",
                            "Known IDE Packages",
                            "Known IDE Packages\\CBuilder",
                            "Known IDE Packages\\Delphi",
                            "Known Packages",
                            "Disabled Packages",
                            "Experts",
                            "Library\\Win32",
                            "Library\\Win64",
                            "Library\\Android",
                            "Library\\Android64",
                            "C++\\Paths\\Win32",
                            "C++\\Paths\\Win64",
                            "PlatformSDKs\\AndroidSDK25.2.5_32bit.sdk",
                            "PlatformSDKs\\AndroidSDK25.2.5_64bit.sdk",
                            "Environment Variables",
                            "Globals",
                            "Help\\HtmlHelp1Files",
                            "InstalledUpdates",
                            "Maintenance",
                            "Personalities",
                            "Transfer",
                            "WelcomePage",
                            "ActiveX Controls",
                            "DBExpress",
                            "Debugging",
                            "DotNetFramework",
                            "MUI",
                            "New Component",
                            "Provision",
                            "ToolForm",
                            "Tools"})
    EXPECT_NE(FindBlock(blocks, v + group), nullptr) << group;
  const std::string e = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\";
  for (const char* beside : {"Borland Shared", "FireDAC", "InterBase\\Servers\\gds_db", "Locales"})
    EXPECT_NE(FindBlock(blocks, e + beside), nullptr) << beside;
  // Catalogue elements: attributes and numbered install actions with a Params key.
  bool element_with_params = false;
  for (const Block& b : blocks)
    if (b.key.find("\\CatalogRepository\\Elements\\") != std::string::npos && b.key.size() > 14 &&
        b.key.substr(b.key.size() - 7) == "\\Params")
      element_with_params = true;
  EXPECT_TRUE(element_with_params);
}

// The rules every package and path list of the image keeps, whatever its source.
TEST(TemplatesBDS, PackageAndPathListsKeepTheImagesRules) {
  const std::vector<Block> blocks = Blocks(Template(u"BDS+"));
  const std::string v = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\";
  struct Rule {
    const char* key;
    const char* ext;     // what each value's file is
    bool named_by_file;  // the value name is the file (packages); else the data (experts)
    bool may_be_empty;
  };
  const Rule rules[] = {
      {"Known IDE Packages", ".bpl", true, false},
      {"Known IDE Packages\\Delphi", ".bpl", true, false},
      {"Known IDE Packages\\CBuilder", ".bpl", true, true},
      {"Known Packages", ".bpl", true, false},
      {"Experts", ".dll", false, false},
  };
  std::set<std::string> files;
  for (const Rule& rule : rules) {
    const Block* block = FindBlock(blocks, v + rule.key);
    ASSERT_NE(block, nullptr) << rule.key;
    EXPECT_TRUE(rule.may_be_empty || !block->values.empty()) << rule.key;
    for (const std::string& line : block->values) {
      const size_t eq = line.find("\"=\"");
      ASSERT_NE(eq, std::string::npos) << line;
      const std::string name = line.substr(1, eq - 1);
      const std::string data = line.substr(eq + 3, line.size() - eq - 4);
      const std::string file = ToLowerAscii(rule.named_by_file ? name : data);
      EXPECT_EQ(file.rfind("$(bds)\\\\bin\\\\", 0), 0u) << rule.key << ": " << line;
      EXPECT_EQ(file.find("\\\\", 12), std::string::npos) << "directly in bin: " << line;
      EXPECT_EQ(file.substr(file.size() - 4), rule.ext) << line;
      EXPECT_FALSE((rule.named_by_file ? data : name).empty()) << "a description: " << line;
      EXPECT_TRUE(files.insert(file).second) << "listed once, in one key: " << line;
    }
  }
  // Each compiler's key has its system include path, with the C runtime and SDK headers,
  // and its library path.
  for (const char* platform : {"Win32", "Win32\\Classic", "Win64"}) {
    const Block* block = FindBlock(blocks, v + "C++\\Paths\\" + platform);
    ASSERT_NE(block, nullptr) << platform;
    std::string include, library;
    for (const std::string& line : block->values) {
      if (line.rfind("\"IncludePath\"=", 0) == 0) include = line;
      if (line.rfind("\"LibraryPath\"=", 0) == 0) library = line;
    }
    EXPECT_NE(include.find("$(BDSINCLUDE)\\\\windows\\\\crtl"), std::string::npos) << platform;
    EXPECT_NE(include.find("$(BDSINCLUDE)\\\\windows\\\\sdk"), std::string::npos) << platform;
    EXPECT_NE(library.find("$(BDS)\\\\lib\\\\"), std::string::npos) << platform;
  }
}

TEST(TemplatesBDS, KeysBesideTheVersionKeyMatchTheirGroupTemplates) {
  const std::vector<Block> bds = Blocks(Template(u"BDS+"));
  const std::string e = "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\";
  const Block* locales = FindBlock(bds, e + "Locales");
  ASSERT_NE(locales, nullptr);
  EXPECT_EQ(locales->values, Blocks(Template(u"Locales+"))[0].values);
  const Block* shared = FindBlock(bds, e + "Borland Shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->values, Blocks(Template(u"Borland+"))[0].values);
  const Block* gds = FindBlock(bds, e + "InterBase\\Servers\\gds_db");
  const std::vector<Block> interbase = Blocks(Template(u"InterBase+"));
  const Block* ib_gds = FindBlock(interbase, e + "InterBase\\Servers\\gds_db");
  ASSERT_NE(gds, nullptr);
  ASSERT_NE(ib_gds, nullptr);
  EXPECT_EQ(gds->values, ib_gds->values);
  // FireDAC: the same values except FDHOME, which names the public documents folder.
  const Block* firedac = FindBlock(bds, e + "FireDAC");
  ASSERT_NE(firedac, nullptr);
  std::vector<std::string> expected = Blocks(Template(u"FireDAC+"))[0].values;
  for (std::string& v : expected)
    if (v.rfind("\"FDHOME\"=", 0) == 0)
      v = "\"FDHOME\"=\"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\FireDAC\"";
  EXPECT_EQ(firedac->values, expected);
  // PlatformSDKs: the two entries of PlatformSDKs+.
  const std::vector<Block> sdks = Blocks(Template(u"PlatformSDKs+"));
  for (const Block& sdk : sdks) {
    const Block* in_bds = FindBlock(bds, sdk.key);
    ASSERT_NE(in_bds, nullptr) << sdk.key;
    EXPECT_EQ(in_bds->values, sdk.values);
  }
}

TEST(TemplatesBDS, AndroidPackageFoldersCarryTheBuild) {
  const std::string text = Template(u"BDS+");
  EXPECT_NE(text.find(kInstall + "\\\\CatalogRepository\\\\AndroidSDK-2525-22.0.47991.2819"),
            std::string::npos);
  EXPECT_NE(text.find(kInstall + "\\\\CatalogRepository\\\\AndroidNDK-21-22.0.47991.2819"),
            std::string::npos);
}

TEST(TemplatesBDS, EveryRuleWithCountedHitsFindsItsForm) {
  const Text reg_path_text = u"D:\\\\RAD\\\\11.3";
  TemplateStore store;
  Text text = store.Get(u"BDS+");
  size_t hits = 0;
  // The install-path rule hits both letter cases.
  EXPECT_TRUE(ContainsNoCase(text, u"c:\\\\program files (x86)\\\\embarcadero\\\\studio\\\\22.0"));
  EXPECT_NE(ToUtf8(text).find("c:\\\\program files (x86)\\\\embarcadero\\\\studio\\\\22.0"),
            std::string::npos);
  EXPECT_NE(ToUtf8(text).find(kInstall), std::string::npos);
  text = ReplaceAllNoCase(text, DefaultInstallRegPath(), reg_path_text, hits);
  EXPECT_GT(hits, 0u);
  // The 32-bit rule hits once per key line: every key has the segment.
  size_t key_lines = 0;
  for (const std::string& line : Lines(ToUtf8(text)))
    if (!line.empty() && line[0] == '[') ++key_lines;
  text = ReplaceAllNoCase(text, u"Wow6432Node\\", u"", hits);
  EXPECT_EQ(hits, key_lines);
  const size_t counted[18] = {3, 14, 0, 8, 0, 1, 3, 9, 6, 0, 0, 3, 0, 0, 6, 0, 0, 33};
  const std::vector<RegRule> rules = BDSRules();
  ASSERT_EQ(rules.size(), 18u);
  for (size_t i = 0; i < 18; ++i) {
    const RegRule& rule = rules[i];
    Text pattern =
        rule.pattern_after_reg_path ? reg_path_text + Text(rule.pattern) : Text(rule.pattern);
    Text replacement = rule.replacement_after_reg_path ? reg_path_text + Text(rule.replacement)
                                                       : Text(rule.replacement);
    text = ReplaceAllNoCase(text, pattern, replacement, hits);
    if (counted[i] > 0) {
      EXPECT_GT(hits, 0u) << "rule " << i + 1;
    } else {
      EXPECT_EQ(hits, 0u) << "rule " << i + 1 << " has no hits in the shipped BDS+ either";
    }
  }
}

// ------------------------------------------------------------------ grouped pairs

TEST(TemplatesGroups, DeleteTextsNameTheirKeys) {
  auto keys = [](const char16_t* name) {
    std::vector<std::string> out;
    for (const Block& b : Blocks(Template(name)))
      out.push_back(b.key);
    return out;
  };
  EXPECT_EQ(keys(u"BDS-"), (std::vector<std::string>{
                               "-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\BDS\\22.0",
                               "-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\BDS\\22.0",
                               "-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\elaunch\\22.0",
                               "-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\ETM\\28.0"}));
  EXPECT_EQ(keys(u"bdsLauncher-"),
            (std::vector<std::string>{
                "-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\Borland Shared",
                "-HKEY_CURRENT_USER\\Software\\Borland"}));
  EXPECT_EQ(
      keys(u"FireDAC-"),
      (std::vector<std::string>{"-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\FireDAC",
                                "-HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\FireDAC"}));
  EXPECT_EQ(keys(u"InterBase-"),
            (std::vector<std::string>{
                "-HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\InterBase",
                "-HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\InterBase",
                "-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\IBG_gds_db",
                "-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\IBS_gds_db"}));
  EXPECT_EQ(keys(u"PlatformSDKs-"),
            (std::vector<std::string>{
                "-HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\PlatformSDKs",
                "-HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\PlatformSDKs"}));
  EXPECT_EQ(keys(u"OpenJDK-"),
            (std::vector<std::string>{"-HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium"}));
  EXPECT_EQ(keys(u"Raize-"),
            (std::vector<std::string>{"-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Raize"}));
  EXPECT_EQ(keys(u"Borland-"),
            (std::vector<std::string>{
                "-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\Borland Shared"}));
  EXPECT_EQ(Template(u"Java+"), Template(u"OpenJDK+"));
  EXPECT_EQ(Template(u"Java-"), Template(u"OpenJDK-"));
}

TEST(TemplatesGroups, LauncherRegistersTheApplicationEntry) {
  const std::vector<Block> blocks = Blocks(Template(u"bdsLauncher+"));
  const std::string a = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Applications\\bdsLauncher.exe";
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(blocks[0].key, a);
  const Block* open = FindBlock(blocks, a + "\\shell\\open");
  ASSERT_NE(open, nullptr);
  ASSERT_EQ(open->values.size(), 1u);
  EXPECT_EQ(open->values[0].rfind("\"FriendlyName\"=\"", 0), 0u);
  const Block* command = FindBlock(blocks, a + "\\shell\\open\\command");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->values, std::vector<std::string>{kLaunch});
  EXPECT_EQ(FindBlock(blocks, a + "\\shell\\open\\command\\ddeexec")->values,
            std::vector<std::string>{"@=\"[open(\\\"%1\\\")]\""});
  EXPECT_EQ(FindBlock(blocks, a + "\\shell\\open\\command\\ddeexec\\application")->values,
            std::vector<std::string>{"@=\"bdslauncher\""});
  EXPECT_EQ(FindBlock(blocks, a + "\\shell\\open\\command\\ddeexec\\topic")->values,
            std::vector<std::string>{"@=\"system\""});
  EXPECT_EQ(Template(u"bdsLauncher+").find("Wow6432Node"), std::string::npos);
}

TEST(TemplatesGroups, FireDACValues) {
  const std::vector<Block> blocks = Blocks(Template(u"FireDAC+"));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\FireDAC");
  EXPECT_EQ(blocks[0].values,
            (std::vector<std::string>{"\"ConnectionDefFile\"=\"$(FDHOME)\\\\FDConnectionDefs.ini\"",
                                      "\"DriverFile\"=\"$(FDHOME)\\\\FDDrivers.ini\"",
                                      "\"ExplorerPath\"=\"$(BDS)\\\\bin\\\\FDExplorer.exe\"",
                                      "\"FDHOME\"=\"" + kInstall + "\\\\Extra\\\\FireDAC\"",
                                      "\"MonitorPath\"=\"$(BDS)\\\\bin\\\\FDMonitor.exe\""}));
}

TEST(TemplatesGroups, FontsAddAndRemoveTheSame81Values) {
  const std::vector<Block> add = Blocks(Template(u"Fonts+"));
  const std::vector<Block> del = Blocks(Template(u"Fonts-"));
  ASSERT_EQ(add.size(), 1u);
  ASSERT_EQ(del.size(), 1u);
  EXPECT_EQ(add[0].key,
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
  EXPECT_EQ(del[0].key, add[0].key);
  ASSERT_EQ(add[0].values.size(), 81u);
  ASSERT_EQ(del[0].values.size(), 81u);
  std::set<std::string> files;
  for (size_t i = 0; i < 81; ++i) {
    const std::string& v = add[0].values[i];
    const std::string name = v.substr(0, v.find('='));
    EXPECT_EQ(del[0].values[i], name + "=-");
    const std::string file = v.substr(v.find('=') + 2, v.size() - v.find('=') - 3);
    files.insert(file);
    ASSERT_EQ(file.substr(file.size() - 4), ".ttf") << v;
    std::string stem = file.substr(0, file.size() - 4);
    if (stem.rfind("Roboto-", 0) == 0) stem = "Roboto " + stem.substr(7);
    EXPECT_EQ(name, "\"" + stem + " (TrueType)\"");
  }
  EXPECT_EQ(files.size(), 81u);
  EXPECT_TRUE(files.count("Roboto-Bold.ttf"));
  EXPECT_TRUE(files.count("CascadiaCode.ttf"));
  EXPECT_TRUE(files.count("SourceCodePro-SemiboldIt.ttf"));
  EXPECT_TRUE(files.count("JetBrainsMonoNL-ThinItalic.ttf"));
  EXPECT_NE(Template(u"Fonts+").find("\"Roboto Bold (TrueType)\"=\"Roboto-Bold.ttf\""),
            std::string::npos);
}

TEST(TemplatesGroups, LocalesAddAndRemove63Executables) {
  const std::vector<Block> add = Blocks(Template(u"Locales+"));
  const std::vector<Block> del = Blocks(Template(u"Locales-"));
  ASSERT_EQ(add.size(), 1u);
  ASSERT_EQ(del.size(), 2u);
  EXPECT_EQ(add[0].key, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Embarcadero\\Locales");
  EXPECT_EQ(del[0].key, add[0].key);
  EXPECT_EQ(del[1].key, "HKEY_CURRENT_USER\\SOFTWARE\\Embarcadero\\Locales");
  ASSERT_EQ(add[0].values.size(), 63u);
  size_t bin = 0, bin64 = 0;
  for (size_t i = 0; i < 63; ++i) {
    const std::string& v = add[0].values[i];
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v.substr(v.size() - 5), "=\"EN\"");
    const std::string name = v.substr(0, v.size() - 5);
    EXPECT_EQ(del[0].values[i], name + "=-");
    EXPECT_EQ(del[1].values[i], name + "=-");
    EXPECT_TRUE(ContainsNoCase(FromUtf8(name), FromUtf8(kInstall))) << v;
    if (ContainsNoCase(FromUtf8(name), u"\\\\Bin64\\\\"))
      ++bin64;
    else if (ContainsNoCase(FromUtf8(name), u"\\\\Bin\\\\"))
      ++bin;
  }
  EXPECT_EQ(bin, 59u);
  EXPECT_EQ(bin64, 4u);
}

TEST(TemplatesGroups, PlatformSDKsWriteTwoKeysOf22Values) {
  const std::vector<Block> blocks = Blocks(Template(u"PlatformSDKs+"));
  ASSERT_EQ(blocks.size(), 2u);
  const std::string base =
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\PlatformSDKs\\";
  EXPECT_EQ(blocks[0].key, base + "AndroidSDK25.2.5_32bit.sdk");
  EXPECT_EQ(blocks[1].key, base + "AndroidSDK25.2.5_64bit.sdk");
  const std::vector<std::string> names = {"AndroidPath",
                                          "CBuilderNDKLibraryPath",
                                          "DelphiNDKLibraryPath",
                                          "JDKJarsignerPath",
                                          "JDKKeyToolPath",
                                          "JDKPath",
                                          "NDKApiPath",
                                          "NDKArmLinuxAndroidFile",
                                          "NDKArmLinuxAndroidStripFile",
                                          "NDKBasePath",
                                          "NDKGdbServerPath",
                                          "PlatformName",
                                          "SDKAaptPath",
                                          "SDKAdbPath",
                                          "SDKAndroidPath",
                                          "SDKApiLevelPath",
                                          "SDKApkSignerPath",
                                          "SDKDisplayName",
                                          "SDKName",
                                          "SDKZipAlignPath",
                                          "SystemRoot",
                                          "Version"};
  for (int k = 0; k < 2; ++k) {
    std::map<std::string, std::string> values;
    std::vector<std::string> order;
    for (const std::string& v : blocks[k].values) {
      const std::string name = v.substr(1, v.find("\"=") - 1);
      order.push_back(name);
      values[name] = v.substr(v.find("\"=") + 2);
    }
    EXPECT_EQ(order, names);
    EXPECT_EQ(values["AndroidPath"],
              "\"" + kInstall + "\\\\CatalogRepository\\\\AndroidSDK-2525-22.0.47991.2819\"");
    EXPECT_EQ(values["NDKBasePath"],
              "\"" + kInstall +
                  "\\\\CatalogRepository\\\\AndroidNDK-21-22.0.47991.2819\\\\android-ndk-r21\"");
    EXPECT_EQ(values["JDKPath"],
              "\"C:\\\\Program Files\\\\Eclipse Adoptium\\\\jdk-11.0.15.10-hotspot\"");
    EXPECT_EQ(values["PlatformName"], k == 0 ? "\"Android\"" : "\"Android64\"");
    EXPECT_EQ(values["SDKDisplayName"],
              k == 0 ? "\"Android SDK 25.2.5 32-bit\"" : "\"Android SDK 25.2.5 64-bit\"");
    EXPECT_EQ(values["Version"], "\"25.2.5\"");
  }
}

TEST(TemplatesGroups, InterBaseServerAndServices) {
  const std::vector<Block> blocks = Blocks(Template(u"InterBase+"));
  for (const char* base : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\InterBase",
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\InterBase"}) {
    EXPECT_NE(FindBlock(blocks, base), nullptr);
    const Block* servers = FindBlock(blocks, std::string(base) + "\\Servers");
    ASSERT_NE(servers, nullptr);
    EXPECT_EQ(servers->values,
              std::vector<std::string>{"\"RootDirectory\"=\"" + kInstall + "\\\\InterBase2020\""});
    const Block* gds = FindBlock(blocks, std::string(base) + "\\Servers\\gds_db");
    ASSERT_NE(gds, nullptr);
    ASSERT_EQ(gds->values.size(), 9u);
    EXPECT_EQ(gds->values[4],
              "\"RootDirectoryRW\"=\"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db\"");
    EXPECT_EQ(gds->values[8], "\"Version\"=\"WI-V14.4.0.804\"");
  }
  const std::string s = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\";
  const Block* guardian = FindBlock(blocks, s + "IBG_gds_db");
  const Block* server = FindBlock(blocks, s + "IBS_gds_db");
  ASSERT_NE(guardian, nullptr);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(guardian->values[3], "\"ImagePath\"=\"\\\"" + kInstall +
                                     "\\\\InterBase2020\\\\bin\\\\ibguard.exe\\\" -i \\\"" +
                                     kInstall + "\\\\InterBase2020\\\" -p gds_db\"");
  EXPECT_EQ(server->values[5], "\"Start\"=dword:00000003");
  EXPECT_EQ(guardian->values[5], "\"Start\"=dword:00000002");
}

TEST(TemplatesGroups, OpenJDKRegistersTheJdk) {
  const std::vector<Block> blocks = Blocks(Template(u"OpenJDK+"));
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[4].key,
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Eclipse Adoptium\\JDK\\11.0.15.10\\hotspot\\MSI");
  EXPECT_EQ(
      blocks[4].values,
      (std::vector<std::string>{
          "\"EnvironmentPath\"=dword:00000001", "\"EnvironmentPathSetForSystem\"=dword:00000001",
          "\"Main\"=dword:00000001",
          "\"Path\"=\"C:\\\\Program Files\\\\Eclipse Adoptium\\\\jdk-11.0.15.10-hotspot\\\\\""}));
}

// ------------------------------------------------------------------ associations

struct Association {
  const char16_t* name;
  const char* progid;
  const char* description;
  const char* friendly;
  const char* module;
  int icon;
};

const std::string kBDSSR = "@%CommonProgramFiles%\\Embarcadero\\Shell\\BDSSR.dll,";

const Association kAssociations[19] = {
    {u".BDSDEPLOY", "BDS.BDSDEPLOYFile", "BDS Deploy File  ", "-1700", "deployide270.bpl", 0},
    {u".BDSGROUP", "BDS.ProjectGroup", "Embarcadero RAD Studio Project Group", "-1713", "bds.exe",
     2},
    {u".BDSPROJ", "BDS.ProjectFile", "Embarcadero RAD Studio Project File", "-1711", "bds.exe", 1},
    {u".CONFIG", "BDS.ConfigFile", "Embarcadero RAD Studio Config File", "-1702",
     "dotnetaspide270.bpl", 6},
    {u".DFM", "BDS.DfmFile", "Delphi Form", "-1706", "delphicoreide270.bpl", 1},
    {u".DPK", "BDS.DpkFile", "Delphi Package", "-1707", "delphicoreide270.bpl", 2},
    {u".DPKW", "BDS.DpkwFile", "Delphi Package", "-1707", "delphicoreide270.bpl", 2},
    {u".DPR", "BDS.DprFile", "Delphi Project File", "-1709", "delphicoreide270.bpl", 3},
    {u".DPROJ", "BDS.DProjFile", "Delphi Project File", "-1709", "delphide270.bpl", 0},
    {u".FMX", "BDS.FmxFile", "FireMonkey Form", "-1717", "delphicoreide270.bpl", 4},
    {u".GROUPPROJ", "BDS.GroupProjFile", "Embarcadero RAD Studio Project Group", "-1713", "bds.exe",
     2},
    {u".LFM", "BDS.LfmFile", "FireMonkey for iOS Form", nullptr, "delphicoreide270.bpl", 5},
    {u".PAS", "BDS.PasFile", "Delphi Source File", "-1710", "delphicoreide270.bpl", 6},
    {u".c", "BDS.CFile", "C Source File", "-1701", "bcbide270.bpl", 2},
    {u".CBPROJ", "BDS.CBProjFile", "BCB Project File", "-1699", "bcbide270.bpl", 0},
    {u".cpp", "BDS.CPPFile", "C++ Source File ", "-1703", "bcbide270.bpl", 5},
    {u".h", "BDS.HFile", "C++ Header File", "-1708", "bcbide270.bpl", 8},
    {u".hpp", "BDS.HPPFile", "C++ Header File", "-1708", "bcbide270.bpl", 8},
    {u".rc", "BDS.RCFile", "Resource File", "-1712", "delphicoreide270.bpl", 1},
};

TEST(TemplatesAssociations, EachHasTheSharedShape) {
  const std::string c = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\";
  for (const Association& a : kAssociations) {
    const std::string ext = ToUtf8(a.name);
    SCOPED_TRACE(ext);
    const std::vector<Block> blocks = Blocks(Template(a.name));
    const bool deploy = ext == ".BDSDEPLOY";
    ASSERT_EQ(blocks.size(), deploy ? 10u : 9u);
    const std::string p = c + a.progid;
    EXPECT_EQ(blocks[0].key, c + ext);
    EXPECT_EQ(blocks[0].values, std::vector<std::string>{std::string("@=\"") + a.progid + "\""});
    const Block* prog = FindBlock(blocks, p);
    ASSERT_NE(prog, nullptr);
    ASSERT_GE(prog->values.size(), 1u);
    EXPECT_EQ(prog->values[0], std::string("@=\"") + a.description + "\"");
    const Block* friendly_key = deploy ? FindBlock(blocks, c + "BDS.DEPLOYFile") : prog;
    ASSERT_NE(friendly_key, nullptr);
    EXPECT_EQ(prog->values.size(), deploy ? 1u : 2u);
    const std::string& friendly = friendly_key->values.back();
    const std::string prefix = "\"FriendlyTypeName\"=hex(2):";
    ASSERT_EQ(friendly.rfind(prefix, 0), 0u) << friendly;
    EXPECT_EQ(DecodeHex2(friendly.substr(prefix.size())),
              a.friendly ? kBDSSR + a.friendly : std::string("@BDSSR.dll,-1718"));
    EXPECT_EQ(FindBlock(blocks, p + "\\DefaultIcon")->values,
              std::vector<std::string>{"@=\"\\\"" + kInstall + "\\\\Bin\\\\" + a.module + "\\\"," +
                                       std::to_string(a.icon) + "\""});
    ASSERT_NE(FindBlock(blocks, p + "\\Shell"), nullptr);
    EXPECT_TRUE(FindBlock(blocks, p + "\\Shell")->values.empty());
    ASSERT_NE(FindBlock(blocks, p + "\\Shell\\Open"), nullptr);
    EXPECT_TRUE(FindBlock(blocks, p + "\\Shell\\Open")->values.empty());
    EXPECT_EQ(FindBlock(blocks, p + "\\Shell\\Open\\Command")->values,
              std::vector<std::string>{kLaunch});
    EXPECT_EQ(FindBlock(blocks, p + "\\Shell\\Open\\ddeexec")->values,
              std::vector<std::string>{"@=\"[open(\\\"%1\\\")]\""});
    EXPECT_EQ(FindBlock(blocks, p + "\\Shell\\Open\\ddeexec\\application")->values,
              std::vector<std::string>{"@=\"bdslauncher\""});
    EXPECT_EQ(FindBlock(blocks, p + "\\Shell\\Open\\ddeexec\\topic")->values,
              std::vector<std::string>{"@=\"system\""});
    for (const Block& b : blocks)
      EXPECT_EQ(b.key.rfind(c, 0), 0u) << b.key;
  }
}

TEST(TemplatesAssociations, HexLinesAreWrappedAsRegeditWrapsThem) {
  for (const Association& a : kAssociations) {
    for (const std::string& line : Lines(Template(a.name))) {
      if (line.find("hex(2):") == std::string::npos && line.rfind("  ", 0) != 0) continue;
      EXPECT_LE(line.size(), 80u) << line;
    }
  }
}

TEST(TemplatesAssociations, FileMinusRemoves96KeysInGroups) {
  const std::vector<std::string> lines = Lines(Template(u"File-"));
  std::vector<std::string> expected;
  auto group = [&](const std::string& root, bool progid, size_t from, size_t to) {
    if (!expected.empty()) expected.push_back("");
    for (size_t i = from; i < to; ++i) {
      std::string ext = ToUtf8(kAssociations[i].name);
      for (char& ch : ext)
        ch = static_cast<char>(AsciiLower(static_cast<unsigned char>(ch)));
      expected.push_back("[-" + root + (progid ? std::string(kAssociations[i].progid) : ext) + "]");
    }
  };
  for (const char* root :
       {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\", "HKEY_CURRENT_USER\\SOFTWARE\\Classes\\"}) {
    group(root, false, 0, 13);
    group(root, false, 13, 19);
    group(root, true, 0, 13);
    group(root, true, 13, 19);
  }
  expected.push_back("");
  for (const char* k : {"BDS.bdsdeploy", "BDS.bdsgroup", "BDS.bdsproj", "BDS.config",
                        "BDS.DEPLOYFile", "BDS.deployproj", "BDS.dfm", "BDS.dpk", "BDS.dpkw",
                        "BDS.dpr", "BDS.dproj", "BDS.fmx", "BDS.groupproj", "BDS.pas", "BDS.rc"})
    expected.push_back(std::string("[-HKEY_CLASSES_ROOT\\") + k + "]");
  expected.push_back("");
  for (const char* k : {"BDS.c", "BDS.cbproj", "BDS.cpp", "BDS.h", "BDS.hpp"})
    expected.push_back(std::string("[-HKEY_CLASSES_ROOT\\") + k + "]");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Windows Registry Editor Version 5.00");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
  size_t removals = 0;
  for (const std::string& l : expected)
    removals += !l.empty();
  EXPECT_EQ(removals, 96u);
}

// ------------------------------------------------------------------ scripts

std::vector<std::string> ScriptFiles(const char16_t* name, const std::string& before,
                                     const std::string& after) {
  const std::string text = Template(name);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(lines.size(), 178u);
  EXPECT_EQ(lines[0], "@echo OFF");
  EXPECT_EQ(lines[144], "");
  EXPECT_EQ(lines[169], "");
  std::vector<std::string> files;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (i == 144 || i == 169) continue;
    const std::string& l = lines[i];
    EXPECT_EQ(l.rfind(before, 0), 0u) << l;
    EXPECT_EQ(l.substr(l.size() - after.size()), after) << l;
    files.push_back(l.substr(before.size(), l.size() - before.size() - after.size()));
  }
  return files;
}

TEST(TemplatesScripts, ThreeScriptsOf178LinesListTheSame175Files) {
  const std::vector<std::string> gac = ScriptFiles(u"Gacutil", "gacutil.exe /if \"", "\"");
  const std::vector<std::string> asmb = ScriptFiles(
      u"RegAsm", "\"%WINDIR%\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" \"", "\"");
  const std::vector<std::string> svr = ScriptFiles(u"RegSvr", "\"bin\\tregsvr.exe\" -q \"", "\"");
  ASSERT_EQ(gac.size(), 175u);
  EXPECT_EQ(asmb, gac);
  EXPECT_EQ(svr, gac);
  EXPECT_EQ(Lines(Template(u"Gacutil"))[1], "gacutil.exe /if \"bin\\bccbrow.dll\"");
  EXPECT_EQ(Lines(Template(u"RegAsm"))[1],
            "\"%WINDIR%\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe\" \"bin\\bccbrow.dll\"");
  EXPECT_EQ(Lines(Template(u"RegSvr"))[1], "\"bin\\tregsvr.exe\" -q \"bin\\bccbrow.dll\"");

  std::vector<std::string> bin, bin64, tlb;
  for (size_t i = 0; i < 175; ++i) {
    const std::string& f = gac[i];
    if (i < 143) {
      ASSERT_EQ(f.rfind("bin\\", 0), 0u) << f;
      bin.push_back(f.substr(4));
    } else if (i < 167) {
      ASSERT_EQ(f.rfind("bin64\\", 0), 0u) << f;
      bin64.push_back(f.substr(6));
    } else {
      ASSERT_EQ(f.rfind("bin\\", 0), 0u) << f;
      tlb.push_back(f.substr(4));
    }
  }
  EXPECT_EQ(std::vector<std::string>(bin.begin(), bin.begin() + 5),
            (std::vector<std::string>{"bccbrow.dll", "bccide.dll", "bordbk280.dll",
                                      "bordbk280N.dll", "boreditu.dll"}));
  EXPECT_EQ(std::vector<std::string>(bin.end() - 5, bin.end()),
            (std::vector<std::string>{"sqlite3.dll", "stdvcl40.dll", "typelibimport.dll",
                                      "UnitTest.Engine.dll", "vcltest.dll"}));
  size_t lower = 0, upper = 0, borland = 0, embarcadero = 0;
  for (const std::string& f : bin) {
    lower += f.size() > 4 && f.substr(f.size() - 4) == ".dll";
    upper += f.size() > 4 && f.substr(f.size() - 4) == ".DLL";
    borland += f.rfind("Borland.", 0) == 0;
    embarcadero += f.rfind("Embarcadero.", 0) == 0;
  }
  EXPECT_EQ(lower, 98u);
  EXPECT_EQ(upper, 45u);
  EXPECT_EQ(borland, 16u);
  EXPECT_EQ(embarcadero, 50u);
  for (const char* named : {"Borland.Build.Tasks.Common.dll", "Borland.Studio.ToolsAPI.dll",
                            "Embarcadero.Modeling.CORE.DLL", "Embarcadero.Studio.Modeling.dll"})
    EXPECT_NE(std::find(bin.begin(), bin.end(), named), bin.end()) << named;
  EXPECT_EQ(bin64,
            (std::vector<std::string>{
                "borlndmm.dll",     "cc64280.dll",        "cc64280mt.dll",     "Dbxadapter.dll",
                "Dbxasa.dll",       "Dbxase.dll",         "DbxDb2.dll",        "Dbxfb.dll",
                "Dbxinf.dll",       "Dbxint.dll",         "Dbxmss.dll",        "Dbxmss9.dll",
                "Dbxmys.dll",       "Dbxora.dll",         "EMSConsole.dll",    "EMSServer.dll",
                "FlatBox2DDyn.dll", "ideclang50.dll",     "libbson-1.0.dll",   "libmongoc-1.0.dll",
                "midas.dll",        "mod_emsconsole.dll", "mod_emsserver.dll", "vcltest.dll"}));
  EXPECT_EQ(tlb, (std::vector<std::string>{
                     "Borland.Build.Tasks.Common.tlb", "Borland.Build.Tasks.Cpp.tlb",
                     "Borland.Build.Tasks.Delphi.tlb", "Borland.Build.Tasks.Idl.tlb",
                     "Borland.Studio.Interop.tlb", "Borland.Studio.ToolsAPI.tlb",
                     "Embarcadero.Studio.Modeling.tlb", "stdvcl40.tlb"}));
}

}  // namespace
}  // namespace fl
