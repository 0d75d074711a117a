#include "templates/store.h"

#include <cstring>

#include "templates/embedded.h"

namespace fl {

namespace {

// File names: a two-digit position, then the name with "+" as "_add", "-" as "_del" and
// a leading "." as "ext_", then ".reg" or ".bat". They are valid and distinct on Windows
// and Linux file systems (also when letter case is ignored).
constexpr TemplateCatalogEntry kCatalog[] = {
    {u"BDS+", "01_BDS_add.reg"},
    {u"BDS-", "02_BDS_del.reg"},
    {u"bdsLauncher+", "03_bdsLauncher_add.reg"},
    {u"bdsLauncher-", "04_bdsLauncher_del.reg"},
    {u"Borland+", "05_Borland_add.reg"},
    {u"Borland-", "06_Borland_del.reg"},
    {u"FireDAC+", "07_FireDAC_add.reg"},
    {u"FireDAC-", "08_FireDAC_del.reg"},
    {u"Fonts+", "09_Fonts_add.reg"},
    {u"Fonts-", "10_Fonts_del.reg"},
    {u"InterBase+", "11_InterBase_add.reg"},
    {u"InterBase-", "12_InterBase_del.reg"},
    {u"Java+", "13_Java_add.reg"},
    {u"Java-", "14_Java_del.reg"},
    {u"Locales+", "15_Locales_add.reg"},
    {u"Locales-", "16_Locales_del.reg"},
    {u"PlatformSDKs+", "17_PlatformSDKs_add.reg"},
    {u"PlatformSDKs-", "18_PlatformSDKs_del.reg"},
    {u"Raize+", "19_Raize_add.reg"},
    {u"Raize-", "20_Raize_del.reg"},
    {u"SharedDlls+", "21_SharedDlls_add.reg"},
    {u"SharedDlls-", "22_SharedDlls_del.reg"},
    {u"Gacutil", "23_Gacutil.bat"},
    {u"RegAsm", "24_RegAsm.bat"},
    {u"RegSvr", "25_RegSvr.bat"},
    {u".BDSDEPLOY", "26_ext_BDSDEPLOY.reg"},
    {u".BDSGROUP", "27_ext_BDSGROUP.reg"},
    {u".BDSPROJ", "28_ext_BDSPROJ.reg"},
    {u".CONFIG", "29_ext_CONFIG.reg"},
    {u".DFM", "30_ext_DFM.reg"},
    {u".DPK", "31_ext_DPK.reg"},
    {u".DPKW", "32_ext_DPKW.reg"},
    {u".DPR", "33_ext_DPR.reg"},
    {u".DPROJ", "34_ext_DPROJ.reg"},
    {u".FMX", "35_ext_FMX.reg"},
    {u".GROUPPROJ", "36_ext_GROUPPROJ.reg"},
    {u".LFM", "37_ext_LFM.reg"},
    {u".PAS", "38_ext_PAS.reg"},
    {u"File-", "39_File_del.reg"},
    {u".c", "40_ext_c.reg"},
    {u".CBPROJ", "41_ext_CBPROJ.reg"},
    {u".cpp", "42_ext_cpp.reg"},
    {u".h", "43_ext_h.reg"},
    {u".hpp", "44_ext_hpp.reg"},
    {u".rc", "45_ext_rc.reg"},
    {u"OpenJDK+", "46_OpenJDK_add.reg"},
    {u"OpenJDK-", "47_OpenJDK_del.reg"},
};

// Widening through the system ANSI code page; every stored text is 7-bit ASCII, for
// which every ANSI code page is the identity.
Text Widen(std::string_view bytes) {
  // One pass: the main image has a million characters, not worth clearing first.
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  return Text(b, b + bytes.size());
}

}  // namespace

std::span<const TemplateCatalogEntry> TemplateCatalog() { return kCatalog; }

TemplateStore::TemplateStore() {
  const auto files = embedded::Files();
  records_.reserve(std::size(kCatalog));
  for (const TemplateCatalogEntry& entry : kCatalog) {
    std::string_view bytes;
    // Rows are matched by exact file name, so the order of the embedded list does not matter.
    for (const embedded::EmbeddedFile& file : files) {
      if (std::strcmp(file.name, entry.file) == 0) {
        bytes = std::string_view(reinterpret_cast<const char*>(file.data), file.size);
        break;
      }
    }
    // Runs for every row, found or not, which keeps record indexes equal to catalogue positions.
    records_.push_back({Text(entry.name), bytes});
  }
}

TemplateStore TemplateStore::FromTexts(const std::vector<std::pair<Text, std::string>>& records,
                                       const VersionInfo& version) {
  TemplateStore store;
  store.version_ = &version;
  store.records_.clear();
  store.owned_ = std::make_shared<std::vector<std::string>>();
  store.owned_->reserve(records.size());
  for (const auto& [name, text] : records) {
    store.owned_->push_back(text);
    store.records_.push_back({name, store.owned_->back()});
  }
  return store;
}

bool TemplateStore::FindTemplate(TextView name, Text& value) const {
  for (const Record& record : records_) {
    if (EqualsNoCase(record.name, name)) {
      // A record with empty text also returns true; only the result tells it from an unknown name.
      value = Widen(record.bytes);
      return true;
    }
  }
  value.clear();
  return false;
}

Text TemplateStore::Get(TextView name) const {
  Text value;
  if (!FindTemplate(name, value)) throw Error(u"模板“" + Text(name) + u"”不存在。");
  return value;
}

}  // namespace fl
