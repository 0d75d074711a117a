// The template store, its embedded data and FindTemplate.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "green/associations.h"
#include "system/text.h"
#include "templates/embedded.h"
#include "templates/store.h"
#include "test_util.h"

namespace fl {
namespace {

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(FL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in.good()) << relative;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Text Find(const TemplateStore& store, TextView name) {
  Text value;
  EXPECT_TRUE(store.FindTemplate(name, value)) << ToUtf8(name);
  return value;
}

const char16_t* const kOrder[47] = {
    u"BDS+",          u"BDS-",          u"bdsLauncher+", u"bdsLauncher-",
    u"Borland+",      u"Borland-",      u"FireDAC+",     u"FireDAC-",
    u"Fonts+",        u"Fonts-",        u"InterBase+",   u"InterBase-",
    u"Java+",         u"Java-",         u"Locales+",     u"Locales-",
    u"PlatformSDKs+", u"PlatformSDKs-", u"Raize+",       u"Raize-",
    u"SharedDlls+",   u"SharedDlls-",   u"Gacutil",      u"RegAsm",
    u"RegSvr",        u".BDSDEPLOY",    u".BDSGROUP",    u".BDSPROJ",
    u".CONFIG",       u".DFM",          u".DPK",         u".DPKW",
    u".DPR",          u".DPROJ",        u".FMX",         u".GROUPPROJ",
    u".LFM",          u".PAS",          u"File-",        u".c",
    u".CBPROJ",       u".cpp",          u".h",           u".hpp",
    u".rc",           u"OpenJDK+",      u"OpenJDK-"};

TEST(TemplatesStore, HoldsTheFortySevenTemplatesInStoredOrder) {
  TemplateStore store;
  ASSERT_EQ(store.Count(), 47u);
  std::set<std::string> folded;
  for (size_t i = 0; i < 47; ++i) {
    EXPECT_TEXT(store.Name(i), kOrder[i]);
    EXPECT_LE(store.Name(i).size(), 20u);
    std::string lower;
    for (char16_t c : store.Name(i))
      lower += static_cast<char>(AsciiLower(c));
    folded.insert(lower);
  }
  EXPECT_EQ(folded.size(), 47u) << "names must be unique when case is ignored";
}

TEST(TemplatesStore, EveryEmbeddedTextEqualsItsDataFile) {
  TemplateStore store;
  ASSERT_EQ(TemplateCatalog().size(), 47u);
  EXPECT_EQ(embedded::Files().size(), 47u) << "templates/data holds exactly the 47 files";
  std::set<std::string> files;
  for (size_t i = 0; i < 47; ++i) {
    const std::string file = TemplateCatalog()[i].file;
    files.insert(file);
    const std::string bytes = ReadSourceFile("templates/data/" + file);
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(std::string(store.Bytes(i)), bytes) << file;
    // Handed out widened, character for character.
    Text value;
    ASSERT_TRUE(store.FindTemplate(store.Name(i), value));
    ASSERT_EQ(value.size(), bytes.size()) << file;
    for (size_t k = 0; k < bytes.size(); ++k)
      ASSERT_EQ(value[k], static_cast<char16_t>(static_cast<unsigned char>(bytes[k]))) << file;
  }
  EXPECT_EQ(files.size(), 47u);
}

TEST(TemplatesStore, TextsAreSevenBitAsciiWithCrLfLineEnds) {
  TemplateStore store;
  for (size_t i = 0; i < store.Count(); ++i) {
    const std::string_view bytes = store.Bytes(i);
    const std::string name = ToUtf8(store.Name(i));
    for (size_t k = 0; k < bytes.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(bytes[k]);
      ASSERT_LT(c, 0x80) << name << " at " << k;
      if (c == '\n') {
        ASSERT_TRUE(k > 0 && bytes[k - 1] == '\r') << name << " LF alone at " << k;
      }
      if (c == '\r') {
        ASSERT_TRUE(k + 1 < bytes.size() && bytes[k + 1] == '\n') << name << " CR alone at " << k;
      }
    }
  }
}

TEST(TemplatesStore, FiveTextsEndWithoutLineBreakTheOthersWithCrLf) {
  TemplateStore store;
  const std::set<std::u16string> without = {u"bdsLauncher-", u"FireDAC-", u"Raize+", u"Raize-",
                                            u"SharedDlls+"};
  for (size_t i = 0; i < store.Count(); ++i) {
    const std::string_view bytes = store.Bytes(i);
    const bool ends_crlf = bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n";
    EXPECT_EQ(ends_crlf, !without.count(store.Name(i))) << ToUtf8(store.Name(i));
  }
}

TEST(TemplatesStore, RegistryTextsBeginWithHeaderAndEmptyLine) {
  TemplateStore store;
  for (size_t i = 0; i < store.Count(); ++i) {
    const Text& name = store.Name(i);
    if (name == u"Gacutil" || name == u"RegAsm" || name == u"RegSvr") continue;
    EXPECT_TRUE(StartsWith(Find(store, name), u"Windows Registry Editor Version 5.00\r\n\r\n["))
        << ToUtf8(name);
  }
}

TEST(TemplatesFindTemplate, IgnoresLetterCase) {
  TemplateStore store;
  const Text dpr = Find(store, u".DPR");
  EXPECT_TEXT(Find(store, u".dpr"), dpr);
  EXPECT_TEXT(Find(store, u".Dpr"), dpr);
  EXPECT_TRUE(ContainsNoCase(dpr, u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.DPR]"));
  EXPECT_TEXT(Find(store, u".CPP"), Find(store, u".cpp"));
  EXPECT_TEXT(Find(store, u"bds+"), Find(store, u"BDS+"));
  EXPECT_TEXT(Find(store, u"GACUTIL"), Find(store, u"Gacutil"));
}

TEST(TemplatesFindTemplate, PrefixesAndPartsFindNothing) {
  TemplateStore store;
  for (const char16_t* name : {u"BDS", u"File", u".dp", u"", u"BDS+ ", u" BDS+", u"DS+",
                               u".DPR(BDS.DprFile)", u"Gacutil.bat"}) {
    Text value = u"left over";
    EXPECT_FALSE(store.FindTemplate(name, value)) << ToUtf8(name);
    EXPECT_TRUE(value.empty()) << "not found clears the text";
  }
  EXPECT_THROW(store.Get(u"BDS"), Error);
}

TEST(TemplatesFindTemplate, FirstMatchWins) {
  const TemplateStore store =
      TemplateStore::FromTexts({{u"A+", "first"}, {u"a+", "second"}, {u"B", "b"}});
  Text value;
  ASSERT_TRUE(store.FindTemplate(u"a+", value));
  EXPECT_TEXT(value, u"first");
  ASSERT_TRUE(store.FindTemplate(u"b", value));
  EXPECT_TEXT(value, u"b");
  EXPECT_FALSE(store.FindTemplate(u"BDS+", value));
  const TemplateStore copy = store;  // copies share the texts safely
  EXPECT_TEXT(copy.Get(u"A+"), u"first");
}

TEST(TemplatesFindTemplate, EveryAssociationListItemFindsItsTemplate) {
  TemplateStore store;
  std::vector<TextView> items(std::begin(kDelphiAssociations), std::end(kDelphiAssociations));
  items.insert(items.end(), std::begin(kCBuilderAssociations), std::end(kCBuilderAssociations));
  for (const TextView text : items) {
    const TextView ext = text.substr(0, text.find(u'('));
    const TextView progid = text.substr(ext.size() + 1, text.size() - ext.size() - 2);
    Text value;
    ASSERT_TRUE(store.FindTemplate(ext, value)) << ToUtf8(ext);
    // The extension key names the item's ProgID as its default value.
    Text ext_key = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\";
    ext_key += ext;
    ext_key += u"]\r\n@=\"";
    ext_key += progid;
    ext_key += u"\"\r\n";
    EXPECT_TRUE(ContainsNoCase(value, ext_key)) << ToUtf8(ext);
  }
}

TEST(TemplatesFindTemplate, GacutilBeginsWithEchoOff) {
  TemplateStore store;
  EXPECT_TRUE(StartsWith(Find(store, u"Gacutil"), u"@echo OFF\r\n"));
}

}  // namespace
}  // namespace fl
