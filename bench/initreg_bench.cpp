// InitReg at full size: the main image grown to the 1.2 million characters of a default
// installation's image (catalogue entries with the default-location paths the rules
// rewrite), against the floor of 20 plain copies of the same text, which is what 20 passes
// that change nothing would cost. Also the rules applied one after the other, as a
// reference. Prints the figures; the target is InitReg within 3 times the floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "system/reg_script.h"
#include "templates/prepare.h"
#include "templates/store.h"

namespace fl {
namespace {

constexpr size_t kImageSize = 1172461;  // characters of a default installation's image
constexpr int kRounds = 15;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename F>
double Median(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Catalogue entries as an installation lists them, until the text has the image's size.
std::string FullSizeImage(const std::string& sketch) {
  const std::string base =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Embarcadero\\BDS\\22.0\\"
      "CatalogRepository\\Elements\\";
  const std::string install = "c:\\\\program files (x86)\\\\embarcadero\\\\studio\\\\22.0";
  std::string text = sketch;
  // "C:\Program Files (x86)\Embarcadero\Studio\22.0\bin;%PATH%" as UTF-16LE hex.
  std::string expand;
  const std::string plain = "C:\\Program Files (x86)\\Embarcadero\\Studio\\22.0\\bin;%PATH%";
  for (size_t k = 0; k <= plain.size(); ++k) {
    static const char digits[] = "0123456789abcdef";
    const unsigned char c = k < plain.size() ? plain[k] : 0;
    expand += std::string(1, digits[c >> 4]) + digits[c & 15] + ",00";
    expand += k < plain.size() ? (k % 12 == 11 ? ",\\\r\n  " : ",") : "\r\n";
  }
  for (int i = 0; text.size() < kImageSize; ++i) {
    const std::string id = "Package-" + std::to_string(i) + "-22.0.47991.2819";
    text += "\r\n" + base + id + "]\r\n\"Id\"=\"" + id +
            "\"\r\n\"Name\"=\"A package of the catalogue\"\r\n\"TargetPath\"=\"" + install +
            "\\\\CatalogRepository\\\\" + id + "\"\r\n\"Size\"=dword:0001e240\r\n\r\n" + base + id +
            "\\Install\\1]\r\n\"Action\"=\"CopyFiles\"\r\n\r\n" + base + id +
            "\\Install\\1\\Params]\r\n\"Source\"=\"$(PUBLIC)\\\\Documents\\\\Embarcadero\\\\"
            "Studio\\\\22.0\\\\Samples\\\\" +
            id +
            "\"\r\n\"Target\"=\"C:\\\\Program Files "
            "(x86)\\\\Embarcadero\\\\Studio\\\\22.0\\\\bin\"\r\n";
    // Now and then an expandable string, which the format carries as hex.
    if (i % 20 == 0) text += "\"Path\"=hex(2):" + expand;
  }
  text.resize(kImageSize - 2);
  text += "\r\n";
  return text;
}

// The text without the hex(2) values, which only the single pass rewrites.
Text WithoutHexStrings(const Text& text) {
  Text out;
  bool in_hex = false;
  for (const Text& line : SplitLines(text)) {
    if (StartsWith(line, u"\"Path\"=hex(2):")) {
      in_hex = true;
      continue;
    }
    if (in_hex && StartsWith(line, u"  ")) continue;
    in_hex = false;
    out += line + u"\n";
  }
  return out;
}

int Run() {
  const TemplateStore builtin;
  std::vector<std::pair<Text, std::string>> records;
  for (size_t i = 0; i < builtin.Count(); ++i) {
    std::string bytes(builtin.Bytes(i));
    if (builtin.Name(i) == u"BDS+") bytes = FullSizeImage(bytes);
    records.emplace_back(builtin.Name(i), bytes);
  }
  const TemplateStore store = TemplateStore::FromTexts(records);
  const Text image = store.Get(u"BDS+");
  const Text reg_path_text = u"D:\\\\RAD\\\\11.3";

  size_t sink = 0;
  const double floor = Median([&] {
    for (int k = 0; k < 20; ++k) {
      Text copy = image;
      sink += copy.size() + copy[k];
    }
  });
  PreparedRegTexts out;
  const double initreg = Median([&] {
    InitReg(store, reg_path_text, false, out);
    sink += out.bds_add.size();
  });
  // Its two parts on the main image alone: the reading that finds the hex-written strings,
  // and the one pass of the rules.
  RegScriptKeep hex_only;
  hex_only.keys = hex_only.deletions = hex_only.quoted_values = hex_only.dword_values =
      hex_only.entry_keys = false;
  const double reading = Median([&] { sink += ReadRegScript(image, hex_only).entries.size(); });
  const std::vector<RewriteRule> rules = OnePassRules(reg_path_text, false, BDSRules());
  const double pass = Median([&] { sink += RewriteOnce(image, rules).size(); });
  const double sequential = Median([&] {
    Text text = Apply32BitRule(ApplyInstallPathRule(image, reg_path_text), false);
    for (const RegRule& r : BDSRules())
      text = ReplaceAllNoCase(
          text, r.pattern_after_reg_path ? reg_path_text + Text(r.pattern) : Text(r.pattern),
          r.replacement_after_reg_path ? reg_path_text + Text(r.replacement) : Text(r.replacement));
    sink += text.size();
  });

  // The same text as the rules one after the other give, for this ordinary folder.
  Text expected = Apply32BitRule(ApplyInstallPathRule(image, reg_path_text), false);
  for (const RegRule& r : BDSRules())
    expected = ReplaceAllNoCase(
        expected, r.pattern_after_reg_path ? reg_path_text + Text(r.pattern) : Text(r.pattern),
        r.replacement_after_reg_path ? reg_path_text + Text(r.replacement) : Text(r.replacement));
  InitReg(store, reg_path_text, false, out);
  const bool hex_rewritten = out.bds_add.find(u"=hex(2):44,00,3a,00") != Text::npos;
  const bool same = WithoutHexStrings(out.bds_add) == WithoutHexStrings(expected);

  std::printf("main image: %zu characters\n", image.size());
  std::printf("floor, 20 plain copies:   %8.2f ms\n", floor);
  std::printf("InitReg (all nine):       %8.2f ms  = %.2f x floor (target <= 3x: %s)\n", initreg,
              initreg / floor, initreg <= 3 * floor ? "met" : "NOT met");
  std::printf("  reading the main image:  %8.2f ms  = %.2f x floor\n", reading, reading / floor);
  std::printf("  one pass of its rules:   %8.2f ms  = %.2f x floor\n", pass, pass / floor);
  std::printf("BDS+ rules one by one:    %8.2f ms  = %.2f x floor (for reference)\n", sequential,
              sequential / floor);
  std::printf(
      "InitReg gives what the rules one by one give: %s; and rewrites the hex strings: %s\n",
      same ? "yes" : "NO", hex_rewritten ? "yes" : "NO");
  std::printf("(%zu)\n", sink % 10);
  return 0;
}

}  // namespace
}  // namespace fl

int main() { return fl::Run(); }
