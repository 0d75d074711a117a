// The main image fitted to the folder: the resource walker of the PE reader, the packages'
// own descriptions (hostile input: one line, bounded, escaped), and the entries left out
// whose file the folder lacks.
#include <gtest/gtest.h>

#include "system/pe_image.h"
#include "system/reg_script.h"
#include "templates/package_fit.h"
#include "templates/prepare.h"
#include "templates/store.h"
#include "tests/host/fakes.h"
#include "tests/host/pe_builder.h"

namespace fl {
namespace {

using test::BuildPe;
using test::Description;
using test::PeResource;
using test::PeShape;

Bytes WithDescription(std::u16string_view text) {
  return BuildPe(PeShape().Resource(Description(text)));
}

std::optional<Text> DescriptionOf(const Bytes& file) {
  return PackageDescription(ReadFromBytes(file));
}

TEST(PackageDescription, ReadFromTheResourceBounded) {
  std::u16string long_text(100000, u'x');
  std::u16string hostile =
      u"A \"quoted\" C:\\path\\\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"v\"=\"1\"";
  std::u16string with_nul = std::u16string(u"Before") + u'\0' + u"[After]";
  PeResource other_type = Description(u"Not RCDATA");
  other_type.type = 6;  // a string table
  PeResource other_name = Description(u"Not the description");
  other_name.name = u"PACKAGEINFO";
  PeResource lower = Description(u"Named in lower case");
  lower.name = u"description";
  struct Case {
    const char* name;
    Bytes file;
    std::optional<Text> want;
  };
  const Case cases[] = {
      {"differs from the file name", WithDescription(u"Embarcadero Standard Components"),
       Text(u"Embarcadero Standard Components")},
      {"beside other resources",
       BuildPe(PeShape().Resource(other_name).Resource(Description(u"Mine")).Resource(other_type)),
       Text(u"Mine")},
      {"name compared without case", BuildPe(PeShape().Resource(lower)),
       Text(u"Named in lower case")},
      {"no resources at all", BuildPe(PeShape()), std::nullopt},
      {"only other names and types", BuildPe(PeShape().Resource(other_name).Resource(other_type)),
       std::nullopt},
      {"empty description", WithDescription(u""), std::nullopt},
      {"blanks and line breaks only", WithDescription(u" \r\n\t "), std::nullopt},
      {"line breaks become blanks", WithDescription(hostile),
       Text(u"A \"quoted\" C:\\path\\ [HKEY_LOCAL_MACHINE\\SOFTWARE\\X] \"v\"=\"1\"")},
      {"up to the first NUL", WithDescription(with_nul), Text(u"Before")},
      {"100,000 characters are cut", WithDescription(long_text),
       Text(kMaxPackageDescription, u'x')},
      {"no image", Bytes{'n', 'o', 't', ' ', 'P', 'E'}, std::nullopt},
      {"empty file", Bytes(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescriptionOf(c.file), c.want);
  }
}

TEST(PackageDescription, DamagedTreesAreNoDescriptionAndReadLittle) {
  const Bytes good = WithDescription(u"Intact");
  // The resource directory entry of the data directory table, and the tree at +0x1000.
  const size_t dir = 0x40 + 24 + 96 + 2 * 8;
  const size_t tree = 0x200 + 0x1000;
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"directory beyond the file", [&](Bytes& b) { put32(b, dir, 0x7FFF0000); }},
      {"a million entries", [&](Bytes& b) { put32(b, tree + 12, 0xFFFFFFFF); }},
      {"subdirectory outside the tree",
       [&](Bytes& b) { put32(b, tree + 16 + 4, 0x80000000u | 0x7FFFFF00u); }},
      {"data outside the file",
       [&](Bytes& b) {
         // The data entry follows the three levels: 16+8, 16+8, 24.
         put32(b, tree + 16 + 8 + 16 + 8 + 24, 0x7FFF0000);
       }},
      {"cut short in the tree", [&](Bytes& b) { b.resize(tree + 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    c.damage(file);
    size_t asked = 0;
    const ReadAt read = [&](uint64_t offset, size_t size) {
      asked += size;
      return ReadFromBytes(file)(offset, size);
    };
    EXPECT_EQ(PackageDescription(read), std::nullopt);
    EXPECT_LT(asked, 64u * 1024u);
  }
  EXPECT_EQ(DescriptionOf(good), Text(u"Intact"));
}

constexpr TextView kFolder = u"D:\\RAD\\11.3";

// A small prepared image: each group with a file the folder holds and one it lacks, a file
// outside the folder, and keys the fitting leaves alone.
const Text kImage =
    u"Windows Registry Editor Version 5.00\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Known IDE Packages]\r\n"
    u"\"$(BDS)\\\\Bin\\\\here280.bpl\"=\"here280.bpl\"\r\n"
    u"\"$(BDS)\\\\Bin\\\\gone280.bpl\"=\"gone280.bpl\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Known IDE "
    u"Packages\\Delphi]\r\n"
    u"\"$(BDS)\\\\bin\\\\plain280.bpl\"=\"plain280.bpl\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Known Packages]\r\n"
    u"\"D:\\\\RAD\\\\11.3\\\\bin\\\\hostile280.bpl\"=\"hostile280.bpl\"\r\n"
    u"\"$(BDSCOMMONDIR)\\\\Bpl\\\\mine.bpl\"=\"Mine\"\r\n"
    u"\"D:\\\\RAD\\\\11.3\\\\bin\\\\gone2.bpl\"=\"gone2\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Experts]\r\n"
    u"\"Here\"=\"$(BDS)\\\\Bin\\\\here.dll\"\r\n"
    u"\"Gone\"=\"$(BDS)\\\\Bin\\\\gone.dll\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Library\\Win32]\r\n"
    u"\"Search Path\"=\"$(BDS)\\\\gone\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Transfer]\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Transfer\\0]\r\n"
    u"\"Path\"=\"$(BDS)\\\\bin\\\\tool.exe\"\r\n"
    u"\"Title\"=\"Tool\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Transfer\\1]\r\n"
    u"\"Path\"=\"$(BDS)\\\\bin\\\\gonetool.exe\"\r\n"
    u"\"Title\"=\"Gone tool\"\r\n\r\n"
    u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\WelcomePage]\r\n"
    u"\"Background\"=\"x\"\r\n";

struct Folder {
  test::FakeMachine m;
  Folder() {
    const Bytes here = WithDescription(u"Core \"IDE\" Package");
    const Bytes hostile = WithDescription(
        std::u16string(u"Evil\\\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"x\"=\"y") + u'\0' +
        u"\r\n[HKEY_CURRENT_USER\\After]");
    m.files.AddFile(Text(kFolder) + u"\\bin\\here280.bpl", test::AsContent(here));
    m.files.AddFile(Text(kFolder) + u"\\bin\\plain280.bpl", "no image");
    m.files.AddFile(Text(kFolder) + u"\\bin\\hostile280.bpl", test::AsContent(hostile));
    m.files.AddFile(Text(kFolder) + u"\\bin\\here.dll", test::AsContent(here));
    m.files.AddFile(Text(kFolder) + u"\\bin\\tool.exe", "MZ");
  }
};

std::vector<RegScriptEntry> Values(const Text& text) {
  const RegScript script = ReadRegScript(text);
  EXPECT_FALSE(script.Refused()) << ToUtf8(RefusalText(script.refusal));
  std::vector<RegScriptEntry> out;
  for (const RegScriptEntry& e : script.entries)
    if (e.kind == RegScriptEntry::Value) out.push_back(e);
  return out;
}

const RegScriptEntry* Find(const std::vector<RegScriptEntry>& values, TextView key_end,
                           TextView name) {
  for (const RegScriptEntry& e : values)
    if (e.key.size() >= key_end.size() &&
        EqualsNoCase(TextView(e.key).substr(e.key.size() - key_end.size()), key_end) &&
        EqualsNoCase(e.name, name))
      return &e;
  return nullptr;
}

TEST(FitPackagesToFolder, LeavesOutWhatTheFolderLacksAndDescribesTheRest) {
  Folder f;
  const PackageFit fit = FitPackagesToFolder(kImage, kFolder, f.m.files);
  const std::vector<RegScriptEntry> values = Values(fit.text);
  struct Kept {
    TextView key_end, name, data;
  };
  const Kept kept[] = {
      {u"\\Known IDE Packages", u"$(BDS)\\Bin\\here280.bpl", u"Core \"IDE\" Package"},
      // Not an image: the list's text stays.
      {u"\\Delphi", u"$(BDS)\\bin\\plain280.bpl", u"plain280.bpl"},
      // Up to its NUL, on one line: nothing after it, no line of it a key or value line.
      {u"\\Known Packages", u"D:\\RAD\\11.3\\bin\\hostile280.bpl",
       u"Evil\\\" [HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil] \"x\"=\"y"},
      // Outside the folder: not judged.
      {u"\\Known Packages", u"$(BDSCOMMONDIR)\\Bpl\\mine.bpl", u"Mine"},
      {u"\\Experts", u"Here", u"$(BDS)\\Bin\\here.dll"},
      {u"\\Library\\Win32", u"Search Path", u"$(BDS)\\gone"},
      {u"\\Transfer\\0", u"Path", u"$(BDS)\\bin\\tool.exe"},
      {u"\\Transfer\\0", u"Title", u"Tool"},
      {u"\\WelcomePage", u"Background", u"x"},
  };
  for (const Kept& k : kept) {
    const RegScriptEntry* e = Find(values, k.key_end, k.name);
    ASSERT_NE(e, nullptr) << ToUtf8(k.name);
    EXPECT_EQ(e->string, k.data) << ToUtf8(k.name);
  }
  EXPECT_EQ(values.size(), std::size(kept)) << ToUtf8(fit.text);
  for (TextView gone :
       {u"gone280.bpl", u"gone2.bpl", u"gone.dll", u"Transfer\\1", u"Gone tool", u"After"})
    EXPECT_EQ(fit.text.find(gone), Text::npos) << ToUtf8(gone);
  for (const RegScriptEntry& e : ReadRegScript(fit.text).entries)
    EXPECT_EQ(e.key.find(u"Evil"), Text::npos) << "no line of a description is a key line";
  // Every key stays but the tool entry's, and the blocks keep their one blank line.
  EXPECT_EQ(fit.text.find(u"\r\n\r\n\r\n"), Text::npos);
  const std::vector<Text> want = {
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Known IDE "
      u"Packages：D:\\RAD\\11.3\\Bin\\gone280.bpl",
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Known "
      u"Packages：D:\\RAD\\11.3\\bin\\gone2.bpl",
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Experts：D:\\RAD\\11."
      u"3\\Bin\\gone.dll",
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\Transfer\\1：D:"
      u"\\RAD\\11."
      u"3\\bin\\gonetool.exe",
  };
  EXPECT_EQ(fit.left_out, want);
  EXPECT_EQ(LeftOutSummary(fit),
            u"4个IDE包、专家或工具的文件不在程序目录中，没有写入注册表（见运行记录）");
}

TEST(FitPackagesToFolder, AFolderWithEveryFileKeepsTheImageAndAnUnreadableFileItsText) {
  Folder f;
  for (TextView file : {u"gone280.bpl", u"gone2.bpl", u"gone.dll", u"gonetool.exe"})
    f.m.files.AddFile(Text(kFolder) + u"\\bin\\" + Text(file), "");
  const PackageFit fit = FitPackagesToFolder(kImage, kFolder, f.m.files);
  EXPECT_TRUE(fit.left_out.empty());
  EXPECT_EQ(LeftOutSummary(fit), u"");
  EXPECT_EQ(Values(fit.text).size(), Values(kImage).size());
}

// The built-in image on a folder whose bin holds every listed file but one.
TEST(FitPackagesToFolder, TheBuiltInImageOnAFolderLackingOnePackage) {
  const TemplateStore store;
  PreparedRegTexts texts;
  InitReg(store, u"D:\\\\RAD\\\\11.3", true, texts);
  test::FakeMachine m;
  size_t listed = 0;
  const Text removed = u"D:\\RAD\\11.3\\bin\\dclsmp280.bpl";
  for (const RegScriptEntry& e : Values(texts.bds_add)) {
    const bool package = e.key.find(u"Known") != Text::npos;
    const bool expert = e.key.ends_with(u"\\Experts");
    const bool tool = e.key.find(u"\\Transfer\\") != Text::npos && EqualsNoCase(e.name, u"Path");
    if (!package && !expert && !tool) continue;
    const Text named = package ? e.name : e.string;
    ASSERT_TRUE(named.starts_with(u"$(BDS)\\")) << ToUtf8(named);
    const Text file = u"D:\\RAD\\11.3\\" + named.substr(7);
    if (EqualsNoCase(file, removed)) continue;
    m.files.AddFile(file, test::AsContent(WithDescription(u"Own: " + named.substr(7))));
    ++listed;
  }
  ASSERT_GT(listed, 100u);
  const PackageFit fit = FitPackagesToFolder(texts.bds_add, u"D:\\RAD\\11.3", m.files);
  ASSERT_EQ(fit.left_out.size(), 1u);
  EXPECT_NE(fit.left_out[0].find(removed), Text::npos);
  size_t described = 0;
  for (const RegScriptEntry& e : Values(fit.text))
    if (e.key.find(u"Known") != Text::npos) {
      EXPECT_EQ(e.string, u"Own: " + e.name.substr(7));
      ++described;
    }
  EXPECT_EQ(described + 1, listed - 2);  // less the expert and the two tools
}

}  // namespace
}  // namespace fl
