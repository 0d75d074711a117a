#include "templates/package_fit.h"

#include <algorithm>

#include "system/error.h"
#include "system/reg_script.h"
#include "system/reg_text.h"
#include "system/text.h"

namespace fl {

namespace {

constexpr TextView kBdsMacro = u"$(BDS)\\";

bool StartsWithNoCase(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

enum class Group { None, Packages, Experts, ToolEntry };

// The group of a key below Embarcadero\BDS\<version>.
Group GroupOf(TextView path) {
  std::vector<TextView> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = path.find(u'\\', start);
    parts.push_back(path.substr(start, at == TextView::npos ? TextView::npos : at - start));
    if (at == TextView::npos) break;
    start = at + 1;
  }
  for (size_t i = 0; i + 2 < parts.size(); ++i) {
    if (!EqualsNoCase(parts[i], u"Embarcadero") || !EqualsNoCase(parts[i + 1], u"BDS")) continue;
    const size_t rest = parts.size() - (i + 3);
    if (i + 3 >= parts.size()) return Group::None;
    const TextView below = parts[i + 3];
    if (EqualsNoCase(below, u"Known IDE Packages") && rest <= 2) return Group::Packages;
    if (EqualsNoCase(below, u"Known Packages") && rest == 1) return Group::Packages;
    if (EqualsNoCase(below, u"Experts") && rest == 1) return Group::Experts;
    if (EqualsNoCase(below, u"Transfer") && rest == 2) return Group::ToolEntry;
    return Group::None;
  }
  return Group::None;
}

// The file a value names, when it lies in the program folder.
std::optional<Text> FolderFile(TextView path, TextView program_folder) {
  if (StartsWithNoCase(path, kBdsMacro))
    return Text(program_folder) + u"\\" + Text(path.substr(kBdsMacro.size()));
  if (path.size() > program_folder.size() + 1 && StartsWithNoCase(path, program_folder) &&
      path[program_folder.size()] == u'\\')
    return Text(path);
  return std::nullopt;
}

Text Missing(FileSystem& files, TextView path, TextView program_folder) {
  const std::optional<Text> file = FolderFile(path, program_folder);
  if (!file || files.FileExists(*file)) return Text();
  return *file;
}

}  // namespace

std::optional<Text> PackageDescription(const ReadAt& read) {
  try {
    const PeImage image(read);
    if (!image.IsPe()) return std::nullopt;
    // One character more than is kept, and its terminator: a longer text is cut anyway.
    const std::optional<Bytes> data =
        image.Resource(kPeResourceRcData, u"DESCRIPTION", (kMaxPackageDescription + 2) * 2);
    if (!data) return std::nullopt;
    Text text = DecodeUtf16(*data);
    if (const size_t nul = text.find(u'\0'); nul != Text::npos) text.resize(nul);
    text = Trim(SingleLine(text));
    if (text.size() > kMaxPackageDescription)
      text = Trim(TextView(text).substr(0, kMaxPackageDescription));
    if (text.empty()) return std::nullopt;
    return text;
  } catch (const PeMalformed&) {
    return std::nullopt;
  }
}

PackageFit FitPackagesToFolder(TextView text, TextView program_folder, FileSystem& files) {
  PackageFit fit;
  // A tool entry is one key, whose Path value names the program: the key goes or stays whole.
  std::vector<Text> tools_left_out;
  for (const RegScriptEntry& e : ReadRegScript(text).entries) {
    if (e.kind != RegScriptEntry::Value || !e.quoted || !EqualsNoCase(e.name, u"Path") ||
        GroupOf(e.path) != Group::ToolEntry)
      continue;
    const Text missing = Missing(files, e.string, program_folder);
    if (!missing.empty()) tools_left_out.push_back(e.key + u"：" + missing);
  }
  auto tool_left_out = [&](const RegScriptEntry& e) {
    for (const Text& t : tools_left_out)
      if (t.size() > e.key.size() && EqualsNoCase(TextView(t).substr(0, e.key.size()), e.key) &&
          t[e.key.size()] == u'：')
        return true;
    return false;
  };
  fit.text = EditEntries(text, [&](const RegScriptEntry& e) -> RegEntryEdit {
    const Group group = GroupOf(e.path);
    RegEntryEdit drop{RegEntryEdit::Drop, {}};
    if (group == Group::None) return {};
    if (group == Group::ToolEntry)
      return e.kind == RegScriptEntry::Key && tool_left_out(e) ? drop : RegEntryEdit{};
    if (e.kind != RegScriptEntry::Value || !e.quoted) return {};
    const TextView named = group == Group::Packages ? TextView(e.name) : TextView(e.string);
    const Text missing = Missing(files, named, program_folder);
    if (!missing.empty()) {
      fit.left_out.push_back(e.key + u"：" + missing);
      return drop;
    }
    if (group != Group::Packages) return {};
    const std::optional<Text> file = FolderFile(named, program_folder);
    if (!file) return {};
    std::optional<Text> description;
    try {
      description = PackageDescription(ReadFromFile(files, *file));
    } catch (const SystemError&) {
      // Unreadable: the list's text stays.
    }
    if (!description || *description == e.string) return {};
    return {RegEntryEdit::SetString, *description};
  });
  fit.left_out.insert(fit.left_out.end(), tools_left_out.begin(), tools_left_out.end());
  return fit;
}

Text LeftOutSummary(const PackageFit& fit) {
  if (fit.left_out.empty()) return Text();
  return ToText(fit.left_out.size()) +
         u"个IDE包、专家或工具的文件不在程序目录中，没有写入注册表（见运行记录）";
}

}  // namespace fl
