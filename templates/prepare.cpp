#include "templates/prepare.h"

#include "system/reg_text.h"

namespace fl {

namespace {

constexpr TextView kWow = u"Wow6432Node\\";

Text Get(const TemplateStore& store, TextView name) {
  Text value;
  store.FindTemplate(name, value);  // no caller asks for a name the store lacks
  return value;
}

Text Join(TextView a, TextView b) {
  Text out(a);
  out.append(b);
  return out;
}

Text Apply(TextView text, const RegRule& rule, TextView regPath) {
  const Text pattern = rule.patternAfterRegPath ? Join(regPath, rule.pattern) : Text(rule.pattern);
  const Text replacement =
      rule.replacementAfterRegPath ? Join(regPath, rule.replacement) : Text(rule.replacement);
  return ReplaceAllNoCase(text, pattern, replacement);
}

const RegRule kBDSRules[18] = {
    {false, u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\dbExpress\\\\22.0",
     true, u"\\\\Extra\\\\dbExpress"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\dbExpress\\\\22.0", true,
     u"\\\\Extra\\\\dbExpress"},
    {false, u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\InterBase", true,
     u"\\\\Extra\\\\InterBase"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Interbase", true, u"\\\\Extra\\\\InterBase"},
    {false, u"C:\\\\ProgramData\\\\Application Data\\\\Embarcadero\\\\InterBase\\\\gds_db", true,
     u"\\\\Extra\\\\InterBase\\\\gds_db"},
    {false, u"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db", true,
     u"\\\\Extra\\\\InterBase\\\\gds_db"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\Styles", false,
     u"$(BDS)\\\\Extra\\\\Styles"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\FireDAC", false,
     u"$(BDS)\\\\Extra\\\\FireDAC"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\Samples", false,
     u"$(BDS)\\\\Extra\\\\Samples"},
    {false, u"$(BDSUSERDIR)\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
    {false, u"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\CatalogRepository", true,
     u"\\\\Extra\\\\CatalogRepository"},
    {false, u"C:\\\\ProgramData\\\\Embarcadero\\\\BDS\\\\22.0\\\\Background images", true,
     u"\\\\Extra\\\\Background images"},
    {true, u"\\\\Samples", true, u"\\\\Extra\\\\Samples"},
    {false, u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\PlatformSDKs",
     true, u"\\\\Extra\\\\Eclipse Adoptium"},
    {false, u"C:\\\\Program Files\\\\Eclipse Adoptium", true, u"\\\\Extra\\\\Eclipse Adoptium"},
    {false,
     u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0\\\\CatalogRepository",
     true, u"\\\\Extra\\\\CatalogRepository"},
    {false, u"C:\\\\Program Files (x86)\\\\Common Files\\\\Borland Shared", true,
     u"\\\\Extra\\\\Common Files\\\\Borland Shared"},
    {true, u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
};

const RegRule kPlatformSDKsRules[4] = {
    {false, u"C:\\\\Program Files\\\\Java", true, u"\\\\Extra\\\\Java"},
    {false, u"C:\\\\Users\\\\Public\\\\Documents\\\\Embarcadero\\\\Studio\\\\22.0", true,
     u"\\\\Extra"},
    {false, u"C:\\\\Program Files\\\\Eclipse Adoptium", true, u"\\\\Extra\\\\Eclipse Adoptium"},
    {true, u"\\\\CatalogRepository", true, u"\\\\Extra\\\\CatalogRepository"},
};

// The built-in add-in texts; lines separated by a lone CR, no final line break.
Text ExpertHeader() {
  return Text(kRegHeader) +
         u"\r[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Embarcadero\\BDS\\22.0\\Experts]\r";
}

}  // namespace

const RegRule (&BDSRules())[18] { return kBDSRules; }

Text ApplyInstallPathRule(TextView text, TextView regPath) {
  return ReplaceAllNoCase(text, kDefaultInstallRegPath, regPath);
}

Text Apply32BitRule(TextView text, bool is64) {
  if (is64) return Text(text);
  return ReplaceAllNoCase(text, kWow, u"");
}

void InitRegBDS(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out) {
  Text add = Apply32BitRule(ApplyInstallPathRule(Get(store, u"BDS+"), regPath), is64);
  for (const RegRule& rule : kBDSRules)
    add = Apply(add, rule, regPath);
  out.FRegBDSAdd = std::move(add);
  out.FRegBDSDel = Apply32BitRule(Get(store, u"BDS-"), is64);
}

void InitRegbdsLauncher(const TemplateStore& store, TextView regPath, bool is64,
                        PreparedRegTexts& out) {
  out.FRegbdsLauncherAdd = ApplyInstallPathRule(Get(store, u"bdsLauncher+"), regPath);
  // The delete text takes the 32-bit rule like every
  // other group, so on 32-bit Windows it removes the Borland Shared key that BDS+ created.
  out.FRegbdsLauncherDel = Apply32BitRule(Get(store, u"bdsLauncher-"), is64);
}

void InitRegFireDAC(const TemplateStore& store, TextView regPath, bool is64,
                    PreparedRegTexts& out) {
  out.FRegFireDACAdd = Apply32BitRule(ApplyInstallPathRule(Get(store, u"FireDAC+"), regPath), is64);
  out.FRegFireDACDel = Apply32BitRule(Get(store, u"FireDAC-"), is64);
}

void InitRegFont(const TemplateStore& store, TextView, bool, PreparedRegTexts& out) {
  out.FRegFontAdd = Get(store, u"Fonts+");
  out.FRegFontDel = Get(store, u"Fonts-");
}

void InitRegInterBase(const TemplateStore& store, TextView regPath, bool is64,
                      PreparedRegTexts& out) {
  Text add = ApplyInstallPathRule(Get(store, u"InterBase+"), regPath);
  add = ReplaceAllNoCase(add, u"C:\\\\ProgramData\\\\Embarcadero\\\\InterBase\\\\gds_db",
                         Join(regPath, u"\\\\Extra\\\\InterBase\\\\gds_db"));
  out.FRegInterBaseAdd = Apply32BitRule(add, is64);
  out.FRegInterBaseDel = Apply32BitRule(Get(store, u"InterBase-"), is64);
}

void InitRegLocales(const TemplateStore& store, TextView regPath, bool is64,
                    PreparedRegTexts& out) {
  out.FRegLocalesAdd = Apply32BitRule(ApplyInstallPathRule(Get(store, u"Locales+"), regPath), is64);
  out.FRegLocalesDel = Apply32BitRule(ApplyInstallPathRule(Get(store, u"Locales-"), regPath), is64);
}

void InitRegPlatformSDKs(const TemplateStore& store, TextView regPath, bool is64,
                         PreparedRegTexts& out) {
  Text add = ApplyInstallPathRule(Get(store, u"PlatformSDKs+"), regPath);
  for (const RegRule& rule : kPlatformSDKsRules)
    add = Apply(add, rule, regPath);
  out.FRegPlatformSDKsAdd = Apply32BitRule(add, is64);
  out.FRegPlatformSDKsDel = Apply32BitRule(Get(store, u"PlatformSDKs-"), is64);
}

void InitRegExpert(const TemplateStore&, TextView, bool is64, PreparedRegTexts& out) {
  out.FRegExportIDEFixPack =
      ExpertHeader() +
      u"\"IDEFixPack\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPack.dll\"\r"
      u"[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0\\Known IDE Packages]\r"
      u"\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\IDEFixPackStartup.bpl\"=\"IDE Fix Pack "
      u"Startup\"";
  out.FRegExportCompiler32 = ExpertHeader() +
                             u"\"CompilerSpeedPack32\"=\"$(BDS)"
                             u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack32.dll\"";
  out.FRegExportCompiler64 = ExpertHeader() +
                             u"\"CompilerSpeedPack64\"=\"$(BDS)"
                             u"\\\\Extra\\\\Experts\\\\IDEFixPack\\\\CompilerSpeedPack64.dll\"";
  out.FRegExportCompilerAndroid =
      ExpertHeader() +
      u"\"CompilerSpeedPackAndroid\"=\"$(BDS)\\\\Extra\\\\Experts\\\\IDEFixPack\\\\"
      u"CompilerSpeedPackAndroid.dll\"";
  if (is64) return;
  out.FRegExportIDEFixPack = Apply32BitRule(out.FRegExportIDEFixPack, false);
  out.FRegExportCompiler32 = Apply32BitRule(out.FRegExportCompiler32, false);
  out.FRegExportCompiler64 = Apply32BitRule(out.FRegExportCompiler64, false);
  out.FRegExportCompilerAndroid = Apply32BitRule(out.FRegExportCompilerAndroid, false);
}

void InitRegOpenJDK(const TemplateStore& store, TextView regPath, bool is64,
                    PreparedRegTexts& out) {
  Text add = ApplyInstallPathRule(Get(store, u"OpenJDK+"), regPath);
  add = ReplaceAllNoCase(add, u"C:\\\\Program Files\\\\Eclipse Adoptium",
                         Join(regPath, u"\\\\Extra\\\\Eclipse Adoptium"));
  out.FRegOpenJDKAdd = Apply32BitRule(add, is64);
  out.FRegOpenJDKDel = Apply32BitRule(Get(store, u"OpenJDK-"), is64);
}

void InitReg(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out) {
  InitRegBDS(store, regPath, is64, out);
  InitRegbdsLauncher(store, regPath, is64, out);
  InitRegFireDAC(store, regPath, is64, out);
  InitRegFont(store, regPath, is64, out);
  InitRegInterBase(store, regPath, is64, out);
  InitRegLocales(store, regPath, is64, out);
  InitRegPlatformSDKs(store, regPath, is64, out);
  InitRegExpert(store, regPath, is64, out);
  InitRegOpenJDK(store, regPath, is64, out);
  // The SharedDlls and Java pairs are not prepared;
  // their fields are reset to empty so that no text of these groups reaches the system.
  out.FRegSharedDllsAdd.clear();
  out.FRegSharedDllsDel.clear();
  out.FRegJavaAdd.clear();
  out.FRegJavaDel.clear();
}

}  // namespace fl
