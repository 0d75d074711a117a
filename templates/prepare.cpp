#include "templates/prepare.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "system/char_scan.h"
#include "system/reg_script.h"
#include "system/reg_text.h"
#include "system/utf16.h"

namespace fl {

namespace {

// The trailing backslash belongs to the segment: Software\Wow6432Node\Embarcadero becomes
// Software\Embarcadero.
constexpr TextView kWow = u"Wow6432Node\\";

Text Join(TextView a, TextView b) {
  Text out(a);
  out.append(b);
  return out;
}

// A folder as it stands in an escaped value: every backslash doubled.
Text Escaped(TextView path) { return ReplaceAllNoCase(path, u"\\", u"\\\\"); }

// The version's folders in the forms its templates write them.
struct VersionForms {
  Text public_studio;  // C:\Users\Public\Documents\Embarcadero\Studio\<n>
  Text macro_studio;   // $(PUBLIC)\Documents\Embarcadero\Studio\<n>
  Text dbexpress;      // ...\Studio\dbExpress\<n>, both forms
  Text macro_dbexpress;
  Text background;  // C:\ProgramData\Embarcadero\BDS\<n>\Background images
};

VersionForms FormsOf(const VersionInfo& v) {
  const Text number(BdsNumber(v));
  return {Escaped(u"C:\\Users\\Public\\Documents\\" + StudioFolder(v)),
          Escaped(u"$(PUBLIC)\\Documents\\" + StudioFolder(v)),
          Escaped(u"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\dbExpress\\" + number),
          Escaped(u"$(PUBLIC)\\Documents\\Embarcadero\\Studio\\dbExpress\\" + number),
          Escaped(u"C:\\ProgramData\\" + Text(v.branch) + u"\\Background images")};
}

std::vector<RegRule> PlatformSDKsRules(const VersionInfo& v) {
  return {
      {false, u"C:\\\\Program Files\\\\Java", true, u"\\\\Extra\\\\Java"},
      {false, FormsOf(v).public_studio, true, u"\\\\Extra"},
      {false, u"C:\\\\Program Files\\\\Eclipse Adoptium", true, u"\\\\Extra\\\\Eclipse Adoptium"},
      {true, u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
  };
}

std::vector<RegRule> InterBaseRules() {
  return {{false, u"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db", true,
           u"\\\\Extra\\\\InterBase\\\\gds_db"}};
}

std::vector<RegRule> OpenJDKRules() {
  return {
      {false, u"C:\\\\Program Files\\\\Eclipse Adoptium", true, u"\\\\Extra\\\\Eclipse Adoptium"}};
}

Text Prepare(const TemplateStore& store, TextView name, TextView reg_path, bool is64,
             std::span<const RegRule> further = {}, bool install_path = true) {
  return RewriteOnce(store.Get(name),
                     OnePassRules(reg_path, is64, further, install_path, store.Version()));
}

// ASCII letters only, inline: it runs for every character of the main image.
inline char16_t Lower(char16_t c) { return unsigned(c - u'A') < 26u ? char16_t(c + 32) : c; }

// New data for a stretch of the text: the scan copies it in place of the stretch and does
// not look inside.
struct Splice {
  size_t begin, end;
  Text text;
};

// The rules made ready for the scan once, for all the texts it rewrites with them.
class RuleTable {
 public:
  explicit RuleTable(const std::vector<RewriteRule>& rules);
  // The single pass of RewriteOnce, which puts the splices in place of their stretches.
  Text Rewrite(TextView text, std::vector<size_t>* hits, const std::vector<Splice>& splices) const;

 private:
  const std::vector<RewriteRule>& rules_;
  // Rules grouped by the lower-case first letter of their pattern, in rule order; `starts_`
  // marks the characters (either case) that can begin a match.
  std::vector<Text> lowered_;
  uint16_t begin_[129] = {};
  bool starts_[128] = {};
  bool any_second_[128] = {};
  std::vector<std::array<bool, 128>> second_ = std::vector<std::array<bool, 128>>(128);
  std::vector<uint16_t> order_;
  // Where every pattern has two characters to look for and their pairs, with the bit of
  // the lower case set, are few, the scan passes over several places at a time where none
  // of them begins.
  PairStops pairs_;
  bool few_ = true;
};

void AppendHexBytes(Text& out, const Bytes& bytes, TextView line_break) {
  for (size_t k = 0; k < bytes.size(); ++k) {
    if (k > 0) {
      out.push_back(u',');
      if (k % 25 == 0) {
        out.push_back(u'\\');
        out.append(line_break);
        out.append(u"  ");
      }
    }
    AppendHexByte(out, bytes[k], false);
  }
}

// The string values that the format can only carry as hex (expandable and multi-strings,
// and strings with line breaks) whose text the plain-form rules change: their new data, in
// the order of the text.
std::vector<Splice> HexStringSplices(TextView text, const std::vector<RewriteRule>& plain) {
  std::vector<Splice> splices;
  const TextView line_break = text.substr(0, 200).find(u"\r\n") != TextView::npos ? u"\r\n" : u"\n";
  const RuleTable table(plain);
  RegScriptKeep keep;
  keep.keys = keep.deletions = keep.quoted_values = keep.dword_values = keep.entry_keys = false;
  for (const RegScriptEntry& e : ReadRegScript(text, keep).entries) {
    if (e.kind != RegScriptEntry::Value || e.quoted ||
        (e.type != kRegSz && e.type != kRegExpandSz && e.type != kRegMultiSz))
      continue;
    const Text units = DecodeUtf16(e.data);
    const Text rewritten = table.Rewrite(units, nullptr, {});
    if (rewritten == units) continue;
    Bytes bytes = Utf16Bytes(rewritten);
    if (e.data.size() % 2 != 0) bytes.push_back(e.data.back());
    Splice splice{e.data_begin, e.data_end, Text()};
    AppendHexBytes(splice.text, bytes, line_break);
    splices.push_back(std::move(splice));
  }
  return splices;
}

// The built-in add-in texts; lines separated by a lone CR, no final line break.
Text ExpertKeyLine(const VersionInfo& v, TextView below) {
  return u"[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\" + Text(v.branch) + Text(below) + u"]";
}
Text ExpertHeader(const VersionInfo& v) {
  return Text(kRegHeader) + u"\r" + ExpertKeyLine(v, u"\\Experts") + u"\r";
}

}  // namespace

std::vector<RegRule> BDSRules(const VersionInfo& v) {
  const VersionForms f = FormsOf(v);
  return {
      {false, f.dbexpress, true, u"\\\\Extra\\\\dbExpress"},
      {false, f.macro_dbexpress, true, u"\\\\Extra\\\\dbExpress"},
      {false, u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\InterBase", true,
       u"\\\\Extra\\\\InterBase"},
      {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Interbase", true,
       u"\\\\Extra\\\\InterBase"},
      {false, u"C:\\\\ProgramData\\\\Application Data\\\\Embarcadero\\\\InterBase\\\\gds_db", true,
       u"\\\\Extra\\\\InterBase\\\\gds_db"},
      {false, u"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db", true,
       u"\\\\Extra\\\\InterBase\\\\gds_db"},
      {false, f.macro_studio + u"\\\\Styles", false, u"$(BDS)\\\\Extra\\\\Styles"},
      {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\FireDAC", false,
       u"$(BDS)\\\\Extra\\\\FireDAC"},
      {false, f.macro_studio + u"\\\\Samples", false, u"$(BDS)\\\\Extra\\\\Samples"},
      {false, u"$(BDSUSERDIR)\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
      {false, f.macro_studio + u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
      {false, f.background, true, u"\\\\Extra\\\\Background images"},
      {true, u"\\\\Samples", true, u"\\\\Extra\\\\Samples"},
      {false, f.public_studio + u"\\\\PlatformSDKs", true, u"\\\\Extra\\\\Eclipse Adoptium"},
      {false, u"C:\\\\Program Files\\\\Eclipse Adoptium", true, u"\\\\Extra\\\\Eclipse Adoptium"},
      {false, f.public_studio + u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
      {false, u"C:\\\\Program Files (x86)\\\\Common Files\\\\Borland Shared", true,
       u"\\\\Extra\\\\Common Files\\\\Borland Shared"},
      {true, u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
  };
}

Text DefaultInstallRegPath(const VersionInfo& v) { return Escaped(DefaultInstallFolder(v)); }

Text RewriteOnce(TextView text, const std::vector<RewriteRule>& rules, std::vector<size_t>* hits) {
  return RuleTable(rules).Rewrite(text, hits, {});
}

namespace {

RuleTable::RuleTable(const std::vector<RewriteRule>& rules)
    : rules_(rules), lowered_(rules.size()) {
  for (size_t r = 0; r < rules.size(); ++r) {
    for (char16_t c : rules[r].pattern)
      lowered_[r].push_back(Lower(c));
    if (lowered_[r].empty() || lowered_[r][0] >= 128) continue;
    const char16_t first = lowered_[r][0];
    ++begin_[first + 1];
    starts_[first] = true;
    if (first >= u'a' && first <= u'z') starts_[first - 32] = true;
    // The second character sorts out most of the places where a first one fits.
    if (lowered_[r].size() >= 2 && lowered_[r][1] < 128) {
      second_[first][lowered_[r][1]] = true;
    } else {
      any_second_[first] = true;
    }
  }
  for (size_t c = 1; c <= 128; ++c)
    begin_[c] = uint16_t(begin_[c] + begin_[c - 1]);
  order_.resize(begin_[128]);
  uint16_t fill[128];
  std::copy(begin_, begin_ + 128, fill);
  for (size_t r = 0; r < rules.size(); ++r)
    if (!lowered_[r].empty() && lowered_[r][0] < 128) order_[fill[lowered_[r][0]]++] = uint16_t(r);

  pairs_.fold = 0x20;
  few_ = std::none_of(any_second_, any_second_ + 128, [](bool b) { return b; });
  for (size_t r = 0; r < rules.size() && few_; ++r) {
    if (lowered_[r].empty() || lowered_[r][0] >= 128) continue;
    const char16_t a = char16_t(lowered_[r][0] | 0x20), b = char16_t(lowered_[r][1] | 0x20);
    bool known = false;
    for (unsigned k = 0; k < pairs_.count; ++k)
      known = known || (pairs_.first[k] == a && pairs_.second[k] == b);
    if (known) continue;
    if (pairs_.count == 4) {
      few_ = false;
    } else {
      pairs_.first[pairs_.count] = a;
      pairs_.second[pairs_.count++] = b;
    }
  }
}

Text RuleTable::Rewrite(TextView text, std::vector<size_t>* hits,
                        const std::vector<Splice>& splices) const {
  if (hits) hits->assign(rules_.size(), 0);
  Text out;
  size_t copied = 0;
  const size_t n = text.size();
  const char16_t* t = text.data();
  size_t next = 0;  // the next splice; no match reaches into it
  size_t limit = splices.empty() ? n : splices[0].begin;
  for (size_t i = 0;;) {
    if (few_) {
      i = NextPair(pairs_, t, i, limit);
    } else {
      while (i < limit && (t[i] >= 128 || !starts_[t[i]]))
        ++i;
    }
    if (i >= limit) {
      if (next == splices.size()) break;
      if (out.empty()) out.reserve(n + n / 16);
      out.append(t + copied, limit - copied);
      out.append(splices[next].text);
      i = copied = splices[next].end;
      ++next;
      limit = next < splices.size() ? splices[next].begin : n;
      continue;
    }
    const char16_t c = Lower(t[i]);
    if (!any_second_[c]) {
      const char16_t c1 = i + 1 < n ? Lower(t[i + 1]) : char16_t(0);
      if (c1 >= 128 || !second_[c][c1]) {
        ++i;
        continue;
      }
    }
    size_t matched = 0;
    for (uint16_t k = begin_[c]; k < begin_[c + 1]; ++k) {
      const Text& p = lowered_[order_[k]];
      if (p.size() > limit - i) continue;
      size_t j = 1;
      while (j < p.size() && Lower(t[i + j]) == p[j])
        ++j;
      if (j < p.size()) continue;
      if (out.empty()) out.reserve(n + n / 16);
      out.append(t + copied, i - copied);
      out.append(rules_[order_[k]].replacement);
      if (hits) ++(*hits)[order_[k]];
      matched = p.size();
      break;
    }
    if (matched == 0) {
      ++i;
    } else {
      i += matched;
      copied = i;
    }
  }
  if (copied == 0) return Text(text);
  out.append(t + copied, n - copied);
  return out;
}

}  // namespace

std::vector<RewriteRule> OnePassRules(TextView reg_path, bool is64,
                                      std::span<const RegRule> further, bool install_path,
                                      const VersionInfo& version) {
  const Text install = DefaultInstallRegPath(version);
  std::vector<RewriteRule> rules;
  auto replacement = [&](const RegRule& r) {
    return r.replacement_after_reg_path ? Join(reg_path, r.replacement) : Text(r.replacement);
  };
  if (install_path) {
    for (const RegRule& r : further)
      if (r.pattern_after_reg_path) rules.push_back({Join(install, r.pattern), replacement(r)});
    rules.push_back({install, Text(reg_path)});
  }
  if (!is64) {
    // The segment as it stands in an escaped value goes whole, so the value keeps its escapes.
    rules.push_back({u"Wow6432Node\\\\", u""});
    rules.push_back({Text(kWow), u""});
  }
  for (const RegRule& r : further) {
    if (r.pattern_after_reg_path && install_path) continue;
    rules.push_back(
        {r.pattern_after_reg_path ? Join(reg_path, r.pattern) : Text(r.pattern), replacement(r)});
  }
  return rules;
}

Text PrepareMainImage(TextView image, TextView reg_path, bool is64, const VersionInfo& version) {
  const std::vector<RewriteRule> rules =
      OnePassRules(reg_path, is64, BDSRules(version), true, version);
  std::vector<RewriteRule> plain = rules;
  for (RewriteRule& r : plain) {
    r.pattern = ReplaceAllNoCase(r.pattern, u"\\\\", u"\\");
    r.replacement = ReplaceAllNoCase(r.replacement, u"\\\\", u"\\");
  }
  return RuleTable(rules).Rewrite(image, nullptr, HexStringSplices(image, plain));
}

Text ApplyInstallPathRule(TextView text, TextView reg_path, const VersionInfo& version) {
  return ReplaceAllNoCase(text, DefaultInstallRegPath(version), reg_path);
}

Text Apply32BitRule(TextView text, bool is64) {
  if (is64) return Text(text);
  // This takes out one backslash with the segment, which suits key lines, where backslashes are
  // not doubled.
  return ReplaceAllNoCase(text, kWow, u"");
}

void InitRegBDS(const TemplateStore& store, TextView reg_path, bool is64, PreparedRegTexts& out) {
  out.bds_add = PrepareMainImage(store.Get(u"BDS+"), reg_path, is64, store.Version());
  out.main_image = Text(kBuiltInMainImage);
  out.bds_del = Prepare(store, u"BDS-", reg_path, is64, {}, false);
}

void InitRegbdsLauncher(const TemplateStore& store, TextView reg_path, bool is64,
                        PreparedRegTexts& out) {
  out.bds_launcher_add = Prepare(store, u"bdsLauncher+", reg_path, true);
  // The delete text takes the 32-bit rule like every
  // other group, so on 32-bit Windows it removes the Borland Shared key that BDS+ created.
  out.bds_launcher_del = Prepare(store, u"bdsLauncher-", reg_path, is64, {}, false);
}

void InitRegFireDAC(const TemplateStore& store, TextView reg_path, bool is64,
                    PreparedRegTexts& out) {
  out.firedac_add = Prepare(store, u"FireDAC+", reg_path, is64);
  out.firedac_del = Prepare(store, u"FireDAC-", reg_path, is64, {}, false);
}

void InitRegFont(const TemplateStore& store, TextView, bool, PreparedRegTexts& out) {
  out.font_add = store.Get(u"Fonts+");
  out.font_del = store.Get(u"Fonts-");
}

void InitRegInterBase(const TemplateStore& store, TextView reg_path, bool is64,
                      PreparedRegTexts& out) {
  out.interbase_add = Prepare(store, u"InterBase+", reg_path, is64, InterBaseRules());
  out.interbase_del = Prepare(store, u"InterBase-", reg_path, is64, {}, false);
}

void InitRegLocales(const TemplateStore& store, TextView reg_path, bool is64,
                    PreparedRegTexts& out) {
  out.locales_add = Prepare(store, u"Locales+", reg_path, is64);
  out.locales_del = Prepare(store, u"Locales-", reg_path, is64);
}

void InitRegPlatformSDKs(const TemplateStore& store, TextView reg_path, bool is64,
                         PreparedRegTexts& out) {
  out.platform_sdks_add =
      Prepare(store, u"PlatformSDKs+", reg_path, is64, PlatformSDKsRules(store.Version()));
  out.platform_sdks_del = Prepare(store, u"PlatformSDKs-", reg_path, is64, {}, false);
}

void InitRegExpert(const TemplateStore& store, TextView, bool is64, PreparedRegTexts& out) {
  const VersionInfo& v = store.Version();
  out.ide_fix_pack_export =
      ExpertHeader(v) +
      u"\"IDEFixPack\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPack.dll\"\r" +
      u"[HKEY_LOCAL_MACHINE\\Software\\" + Text(v.branch) + u"\\Known IDE Packages]\r" +
      u"\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPackStartup.bpl\"=\"IDE Fix Pack "
      u"Startup\"";
  out.compiler32_export = ExpertHeader(v) +
                          u"\"CompilerSpeedPack32\"=\"$(BDS)"
                          u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack32.dll\"";
  out.compiler64_export = ExpertHeader(v) +
                          u"\"CompilerSpeedPack64\"=\"$(BDS)"
                          u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack64.dll\"";
  out.compiler_android_export =
      ExpertHeader(v) +
      u"\"CompilerSpeedPackAndroid\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\"
      u"CompilerSpeedPackAndroid.dll\"";
  if (is64) return;
  out.ide_fix_pack_export = Apply32BitRule(out.ide_fix_pack_export, false);
  out.compiler32_export = Apply32BitRule(out.compiler32_export, false);
  out.compiler64_export = Apply32BitRule(out.compiler64_export, false);
  out.compiler_android_export = Apply32BitRule(out.compiler_android_export, false);
}

void InitRegOpenJDK(const TemplateStore& store, TextView reg_path, bool is64,
                    PreparedRegTexts& out) {
  out.openjdk_add = Prepare(store, u"OpenJDK+", reg_path, is64, OpenJDKRules());
  out.openjdk_del = Prepare(store, u"OpenJDK-", reg_path, is64, {}, false);
}

// Safe to repeat with another folder or bitness, because each routine assigns its fields anew from
// the store or from literals. A captured image put into bds_add is replaced by the built-in one
// and has to be applied again.
void InitReg(const TemplateStore& store, TextView reg_path, bool is64, PreparedRegTexts& out) {
  InitRegBDS(store, reg_path, is64, out);
  InitRegbdsLauncher(store, reg_path, is64, out);
  InitRegFireDAC(store, reg_path, is64, out);
  InitRegFont(store, reg_path, is64, out);
  InitRegInterBase(store, reg_path, is64, out);
  InitRegLocales(store, reg_path, is64, out);
  InitRegPlatformSDKs(store, reg_path, is64, out);
  InitRegExpert(store, reg_path, is64, out);
  InitRegOpenJDK(store, reg_path, is64, out);
  // The SharedDlls and Java pairs are not prepared;
  // their fields are reset to empty so that no text of these groups reaches the system.
  out.shared_dlls_add.clear();
  out.shared_dlls_del.clear();
  out.java_add.clear();
  out.java_del.clear();
}

}  // namespace fl
