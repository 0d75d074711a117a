#include "backup/branch_image.h"

#include "system/reg_script.h"
#include "system/reg_writer.h"
#include "system/utf16.h"

namespace fl {
namespace {

Text TypeName(uint32_t type) {
  switch (type) {
    case kRegSz:
      return u"REG_SZ";
    case kRegExpandSz:
      return u"REG_EXPAND_SZ";
    case kRegBinary:
      return u"REG_BINARY";
    case kRegDword:
      return u"REG_DWORD";
    default:
      return u"hex(" + ToText(type) + u")";
  }
}

Text Shown(TextView name) { return ShownName(name); }

// A string with no data and one holding only its terminator read back as the same text, and
// a quoted empty string is the only form the script gives either of them.
bool SameData(uint32_t type, const Bytes& a, const Bytes& b) {
  if (a == b) return true;
  if (type != kRegSz && type != kRegExpandSz) return false;
  const Bytes nul{0, 0};
  return (a.empty() && b == nul) || (b.empty() && a == nul);
}

Text KeyShown(const ImageKey& key) {
  return key.path.empty() ? Text(u"（根项）") : Shown(key.path);
}

Text ValueShown(const ImageKey& key, const ImageValue& v) {
  return KeyShown(key) + u" 的值 " + (v.name.empty() ? Text(u"@") : u"\"" + Shown(v.name) + u"\"");
}

bool ReadKey(Registry& registry, RegRoot root, const Text& full, const Text& relative,
             BranchImage& image, Text& problem) {
  std::unique_ptr<RegistryKey> key;
  try {
    key = registry.Open(root, full, RegAccess::ReadOnly);
  } catch (const SystemError& e) {
    problem = u"无法打开 " + Shown(full) + u"（错误 " + ToText(e.Code()) + u"）";
    return false;
  }
  if (!key) {  // gone since its parent listed it
    problem = u"无法打开 " + Shown(full);
    return false;
  }
  ImageKey& entry = image.keys[FoldName(relative)];
  entry.path = relative;
  std::vector<Text> subkeys;
  try {
    for (RegValue& v : key->ReadValues()) {
      const Text folded = FoldName(v.name);
      entry.values[folded] = ImageValue{std::move(v.name), v.type, std::move(v.data)};
    }
    subkeys = key->SubKeyNames();
  } catch (const SystemError& e) {
    problem = u"无法读取 " + Shown(full) + u"：" + e.Message();
    return false;
  }
  for (const Text& sub : subkeys) {
    const Text below = relative.empty() ? sub : Text(relative).append(u"\\").append(sub);
    if (!ReadKey(registry, root, Text(full).append(u"\\").append(sub), below, image, problem))
      return false;
  }
  return true;
}

void AddKey(BranchImage& image, const Text& relative) {
  size_t at = 0;
  for (;;) {
    const size_t slash = relative.find(u'\\', at);
    const Text part = slash == Text::npos ? relative : relative.substr(0, slash);
    ImageKey& key = image.keys[FoldName(part)];
    if (key.path.empty() && !part.empty()) key.path = part;
    if (relative.empty() || slash == Text::npos) break;
    at = slash + 1;
  }
  image.keys[Text()];  // the branch itself exists once anything below it does
}

void RemoveKey(BranchImage& image, const Text& relative) {
  const Text folded = FoldName(relative);
  if (folded.empty()) {
    image.keys.clear();
    return;
  }
  for (auto it = image.keys.begin(); it != image.keys.end();) {
    const Text& k = it->first;
    const bool below = k == folded || (k.size() > folded.size() && StartsWith(k, folded) &&
                                       k[folded.size()] == u'\\');
    it = below ? image.keys.erase(it) : std::next(it);
  }
}

}  // namespace

Text FoldName(TextView name) {
  Text out(name);
  for (char16_t& c : out)
    c = AsciiLower(c);
  return out;
}

bool IsKeyOrBelow(TextView name, TextView key, Text& relative) {
  while (!name.empty() && name.back() == u'\\')
    name.remove_suffix(1);
  while (!key.empty() && key.back() == u'\\')
    key.remove_suffix(1);
  if (name.size() < key.size() || !EqualsNoCase(name.substr(0, key.size()), key)) return false;
  if (name.size() == key.size()) {
    relative.clear();
    return true;
  }
  if (name[key.size()] != u'\\') return false;
  relative = Text(name.substr(key.size() + 1));
  return true;
}

bool ReadBranchImage(Registry& registry, RegRoot root, TextView path, BranchImage& image,
                     Text& problem) {
  image.keys.clear();
  problem.clear();
  try {
    if (!registry.Open(root, path, RegAccess::ReadOnly)) return true;
  } catch (const SystemError& e) {
    problem = u"无法打开 " + Shown(path) + u"（错误 " + ToText(e.Code()) + u"）";
    return false;
  }
  return ReadKey(registry, root, Text(path), Text(), image, problem);
}

bool ScriptBranchImage(TextView text, TextView key_name, BranchImage& image, Text& problem) {
  image.keys.clear();
  return ApplyScript(text, key_name, image, problem);
}

bool ApplyScript(TextView text, TextView key_name, BranchImage& image, Text& problem) {
  problem.clear();
  const RegScript script = ReadRegScript(text);
  if (script.Refused()) {
    problem = RefusalText(script.refusal);
    return false;
  }
  Text current;
  bool in_branch = false;  // the values that follow go to current
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::DeleteKey) {
      Text relative;
      in_branch = IsKeyOrBelow(e.key, key_name, relative);
      if (!in_branch) continue;
      if (e.kind == RegScriptEntry::DeleteKey) {
        RemoveKey(image, relative);
        in_branch = false;
      } else {
        AddKey(image, relative);
        current = FoldName(relative);
      }
      continue;
    }
    if (!in_branch) continue;
    ImageKey& key = image.keys[current];
    if (e.kind == RegScriptEntry::DeleteValue)
      key.values.erase(FoldName(e.name));
    else
      key.values[FoldName(e.name)] = ImageValue{e.name, e.type, e.data};
  }
  return true;
}

Text FirstUncertainValue(const BranchImage& image) {
  for (const auto& [folded, key] : image.keys) {
    for (const auto& [vname, v] : key.values) {
      if (v.type != kRegSz && v.type != kRegExpandSz && v.type != kRegMultiSz) continue;
      const size_t n = v.data.size();
      if (n == 0 || (n % 2 == 0 && v.data[n - 1] == 0 && v.data[n - 2] == 0)) continue;
      return ValueShown(key, v);
    }
  }
  return Text();
}

namespace {

Text Compare(const BranchImage& expected, const BranchImage& actual, bool more_allowed) {
  for (const auto& [folded, key] : expected.keys) {
    auto found = actual.keys.find(folded);
    if (found == actual.keys.end()) return u"缺少项 " + KeyShown(key);
    for (const auto& [vname, value] : key.values) {
      auto v = found->second.values.find(vname);
      if (v == found->second.values.end()) return u"缺少 " + ValueShown(key, value);
      if (v->second.type != value.type)
        return ValueShown(key, value) + u" 的类型是 " + TypeName(v->second.type) + u"，应为 " +
               TypeName(value.type);
      if (!SameData(value.type, v->second.data, value.data))
        return ValueShown(key, value) + u" 的数据不同";
    }
    if (more_allowed) continue;
    for (const auto& [vname, value] : found->second.values)
      if (!key.values.count(vname)) return u"多出 " + ValueShown(found->second, value);
  }
  if (!more_allowed)
    for (const auto& [folded, key] : actual.keys)
      if (!expected.keys.count(folded)) return u"多出项 " + KeyShown(key);
  return Text();
}

}  // namespace

Text FirstDifference(const BranchImage& expected, const BranchImage& actual) {
  return Compare(expected, actual, false);
}

Text FirstMissing(const BranchImage& expected, const BranchImage& actual) {
  return Compare(expected, actual, true);
}

}  // namespace fl
