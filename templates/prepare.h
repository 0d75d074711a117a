// Template preparation. InitReg reads eight template pairs from the store and
// rewrites them for the program folder (reg_path) and the Windows bitness (is64), and
// fills the four built-in add-in texts.
#pragma once

#include <span>
#include <vector>

#include "system/text.h"
#include "templates/store.h"

namespace fl {

// The prepared texts; TMainForm owns one of these. Empty until the first InitReg.
struct PreparedRegTexts {
  Text bds_add, bds_del;
  Text bds_launcher_add, bds_launcher_del;
  Text firedac_add, firedac_del;
  Text font_add, font_del;
  Text interbase_add, interbase_del;
  Text locales_add, locales_del;
  Text platform_sdks_add, platform_sdks_del;
  // Reserved; InitReg does not prepare these pairs and leaves the fields empty.
  Text shared_dlls_add, shared_dlls_del;
  Text java_add, java_del;
  Text openjdk_add, openjdk_del;
  Text ide_fix_pack_export;
  Text compiler32_export;
  Text compiler64_export;
  Text compiler_android_export;
  // Which main image bds_add was prepared from, as the run log names it.
  Text main_image;

  bool operator==(const PreparedRegTexts&) const = default;
};

inline constexpr TextView kBuiltInMainImage = u"内置的映像（模板BDS+）";

// The escaped default installation folder of the version, as it stands in its templates.
Text DefaultInstallRegPath(const VersionInfo& version = GreenedVersion());

// The form of InitReg and of each of the nine routines it runs.
using InitRegRoutine = void(const TemplateStore& store, TextView reg_path, bool is64,
                            PreparedRegTexts& out);

// Runs the nine routines below, in this order. `reg_path` is the program folder with every
// backslash doubled (the form's FRegPath); `is64` is the form's FIs64.
InitRegRoutine InitReg;

// Each writes only its own fields.
InitRegRoutine InitRegBDS;
InitRegRoutine InitRegbdsLauncher;
InitRegRoutine InitRegFireDAC;
InitRegRoutine InitRegFont;
InitRegRoutine InitRegInterBase;
InitRegRoutine InitRegLocales;
InitRegRoutine InitRegPlatformSDKs;
InitRegRoutine InitRegExpert;
InitRegRoutine InitRegOpenJDK;

// One rewrite rule of InitRegBDS: a pattern and its replacement, each either literal or
// reg_path followed by a literal. Exposed so tests can count the hits of each rule.
struct RegRule {
  bool pattern_after_reg_path;
  Text pattern;
  bool replacement_after_reg_path;
  Text replacement;
};
// The 18 further rules of InitRegBDS for the version's templates, in order.
std::vector<RegRule> BDSRules(const VersionInfo& version = GreenedVersion());

// The install-path rule and the 32-bit rule, each on its own.
Text ApplyInstallPathRule(TextView text, TextView reg_path,
                          const VersionInfo& version = GreenedVersion());
Text Apply32BitRule(TextView text, bool is64);

// One rule of a single rewriting pass: pattern and replacement as they stand in the text.
struct RewriteRule {
  Text pattern;
  Text replacement;
};

// Rewrites the text in one left-to-right pass: at each position the first rule whose
// pattern matches there (ignoring ASCII case) is replaced and the scan goes on after the
// match, so no text is rewritten twice and no inserted text is scanned. Patterns must be
// ASCII. `hits`, when given, receives the count of each rule.
Text RewriteOnce(TextView text, const std::vector<RewriteRule>& rules,
                 std::vector<size_t>* hits = nullptr);

// The rules of one group as a single pass: `further` applied after the install-path rule
// and (on 32-bit Windows) the 32-bit rule. A further rule that finds reg_path finds what
// the install-path rule put there, so it becomes a rule on the default folder itself, tried
// before the plain install-path rule; that gives today's results for every folder that
// holds none of the patterns, and right results for folders that do.
std::vector<RewriteRule> OnePassRules(TextView reg_path, bool is64,
                                      std::span<const RegRule> further, bool install_path = true,
                                      const VersionInfo& version = GreenedVersion());

// The main image prepared as InitRegBDS prepares BDS+: the rules of OnePassRules, and the
// same rules in plain form inside string values written as hex(1), hex(2) or hex(7).
Text PrepareMainImage(TextView image, TextView reg_path, bool is64,
                      const VersionInfo& version = GreenedVersion());

}  // namespace fl
