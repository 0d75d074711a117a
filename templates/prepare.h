// Template preparation. InitReg reads eight template pairs from the store and
// rewrites them for the program folder (FRegPath) and the Windows bitness (FIs64), and
// fills the four built-in add-in texts.
#pragma once

#include "system/text.h"
#include "templates/store.h"

namespace fl {

// The prepared texts; TMainForm owns one of these. Empty until the first InitReg.
struct PreparedRegTexts {
  Text FRegBDSAdd, FRegBDSDel;
  Text FRegbdsLauncherAdd, FRegbdsLauncherDel;
  Text FRegFireDACAdd, FRegFireDACDel;
  Text FRegFontAdd, FRegFontDel;
  Text FRegInterBaseAdd, FRegInterBaseDel;
  Text FRegLocalesAdd, FRegLocalesDel;
  Text FRegPlatformSDKsAdd, FRegPlatformSDKsDel;
  // Reserved; InitReg does not prepare these pairs and leaves the fields empty.
  Text FRegSharedDllsAdd, FRegSharedDllsDel;
  Text FRegJavaAdd, FRegJavaDel;
  Text FRegOpenJDKAdd, FRegOpenJDKDel;
  Text FRegExportIDEFixPack;
  Text FRegExportCompiler32;
  Text FRegExportCompiler64;
  Text FRegExportCompilerAndroid;

  bool operator==(const PreparedRegTexts&) const = default;
};

// The escaped default installation folder, as it stands in the templates.
inline constexpr TextView kDefaultInstallRegPath =
    u"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0";

// Runs the nine routines below, in this order. `regPath` is FRegPath (the
// program folder with every backslash doubled), `is64` is FIs64.
void InitReg(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);

// Each writes only its own fields.
void InitRegBDS(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);
void InitRegbdsLauncher(const TemplateStore& store, TextView regPath, bool is64,
                        PreparedRegTexts& out);
void InitRegFireDAC(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);
void InitRegFont(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);
void InitRegInterBase(const TemplateStore& store, TextView regPath, bool is64,
                      PreparedRegTexts& out);
void InitRegLocales(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);
void InitRegPlatformSDKs(const TemplateStore& store, TextView regPath, bool is64,
                         PreparedRegTexts& out);
void InitRegExpert(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);
void InitRegOpenJDK(const TemplateStore& store, TextView regPath, bool is64, PreparedRegTexts& out);

// One rewrite rule of InitRegBDS: a pattern and its replacement, each either literal or
// FRegPath followed by a literal. Exposed so tests can count the hits of each rule.
struct RegRule {
  bool patternAfterRegPath;
  TextView pattern;
  bool replacementAfterRegPath;
  TextView replacement;
};
// The 18 further rules of InitRegBDS, in order.
const RegRule (&BDSRules())[18];

// The install-path rule and the 32-bit rule, as InitReg applies them.
Text ApplyInstallPathRule(TextView text, TextView regPath);
Text Apply32BitRule(TextView text, bool is64);

}  // namespace fl
