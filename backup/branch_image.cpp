#include "backup/branch_image.h"

#include "backup/exporter.h"
#include "system/utf16.h"

namespace fl {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

TextView TrimBlanks(TextView t) {
  while (!t.empty() && IsBlank(t.front()))
    t.remove_prefix(1);
  while (!t.empty() && IsBlank(t.back()))
    t.remove_suffix(1);
  return t;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// A quoted text from its opening quote on: \\ and \" are the only escapes the exporter
// writes and the only ones every registry editor reads alike. rest is what follows.
bool ReadQuoted(TextView t, Text& out, TextView& rest) {
  if (t.empty() || t.front() != u'"') return false;
  out.clear();
  for (size_t i = 1; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (c == u'"') {
      rest = t.substr(i + 1);
      return true;
    }
    if (c == u'\\') {
      if (i + 1 >= t.size() || (t[i + 1] != u'\\' && t[i + 1] != u'"')) return false;
      out.push_back(t[++i]);
    } else {
      out.push_back(c);
    }
  }
  return false;
}

// Comma-separated pairs of hex digits; an empty list is no bytes.
bool ReadHexList(TextView t, Bytes& out) {
  out.clear();
  Text compact;
  for (char16_t c : t)
    if (!IsBlank(c)) compact.push_back(c);
  if (compact.empty()) return true;
  size_t i = 0;
  for (;;) {
    if (i + 2 > compact.size()) return false;
    const int hi = HexDigit(compact[i]), lo = HexDigit(compact[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
    i += 2;
    if (i == compact.size()) return true;
    if (compact[i] != u',') return false;
    ++i;
  }
}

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
  auto key = registry.Open(root, full, RegAccess::ReadOnly);
  if (!key) {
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

// One value line, its continuation lines joined; false when it is no form known for certain.
bool ApplyValue(TextView t, ImageKey& key) {
  Text name;
  TextView rest;
  if (!t.empty() && t.front() == u'@') {
    rest = t.substr(1);
  } else if (!ReadQuoted(t, name, rest)) {
    return false;
  }
  if (rest.empty() || rest.front() != u'=') return false;
  rest = TrimBlanks(rest.substr(1));
  const Text folded = FoldName(name);
  if (rest == u"-") {
    key.values.erase(folded);
    return true;
  }
  ImageValue value{name, 0, {}};
  if (!rest.empty() && rest.front() == u'"') {
    Text data;
    TextView after;
    if (!ReadQuoted(rest, data, after) || !TrimBlanks(after).empty()) return false;
    value.type = kRegSz;
    value.data = Utf16Bytes(data);
    value.data.insert(value.data.end(), {0, 0});
  } else if (StartsWith(rest, u"dword:")) {
    const TextView digits = rest.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char16_t c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    value.type = kRegDword;
    value.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  } else if (StartsWith(rest, u"hex:")) {
    value.type = kRegBinary;
    if (!ReadHexList(rest.substr(4), value.data)) return false;
  } else if (StartsWith(rest, u"hex(")) {
    const size_t close = rest.find(u"):");
    if (close == TextView::npos || close == 4 || close > 12) return false;
    uint32_t type = 0;
    for (char16_t c : rest.substr(4, close - 4)) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      type = type << 4 | uint32_t(d);
    }
    value.type = type;
    if (!ReadHexList(rest.substr(close + 2), value.data)) return false;
  } else {
    return false;
  }
  key.values[folded] = std::move(value);
  return true;
}

}  // namespace

Text FoldName(TextView name) {
  Text out(name);
  for (char16_t& c : out)
    c = AsciiLower(c);
  return out;
}

bool ReadKeyLine(TextView line, KeyLine& key) {
  const Text t = Trim(line);
  if (t.empty() || t.front() != u'[') return false;
  key = KeyLine{};
  TextView body = TextView(t).substr(1);
  if (!body.empty() && body.front() == u'-') {
    key.remove = true;
    body.remove_prefix(1);
  }
  const size_t first = body.find(u']'), last = body.rfind(u']');
  if (first == TextView::npos) {
    key.names.emplace_back(body);
    return true;
  }
  key.names.emplace_back(body.substr(0, first));
  if (last != first) key.names.emplace_back(body.substr(0, last));
  key.plain = last == first && last + 1 == body.size();
  return true;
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
  if (!registry.Open(root, path, RegAccess::ReadOnly)) return true;
  return ReadKey(registry, root, Text(path), Text(), image, problem);
}

bool ScriptBranchImage(TextView text, TextView key_name, BranchImage& image, Text& problem) {
  image.keys.clear();
  problem.clear();
  const std::vector<Text> lines = SplitLines(text);
  bool header_seen = false;
  Text current;
  // Where the values that follow go: nowhere yet, the current key of the branch, or a key
  // of no concern here.
  enum class Open { None, Branch, Other } open = Open::None;
  auto fail = [&](size_t index) {
    problem = u"第" + ToText(uint32_t(index + 1)) + u"行无法识别：" + Trim(lines[index]);
    return false;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const Text t = Trim(lines[i]);
    if (t.empty()) continue;
    if (!header_seen) {
      if (t.find(u"Windows Registry Editor Version") == Text::npos) return fail(i);
      header_seen = true;
      continue;
    }
    if (t.front() == u';') continue;
    KeyLine key;
    if (ReadKeyLine(t, key)) {
      Text relative;
      if (!key.plain || !IsKeyOrBelow(key.names[0], key_name, relative)) {
        // Another key's line leaves this branch alone; one that is not plain may not.
        Text ignored;
        bool touches = false;
        for (const Text& n : key.names)
          touches = touches || IsKeyOrBelow(n, key_name, ignored);
        if (key.plain && !touches) {
          open = Open::Other;
          continue;
        }
        return fail(i);
      }
      if (relative.find(u"\\\\") != Text::npos || StartsWith(relative, u"\\")) return fail(i);
      while (!relative.empty() && relative.back() == u'\\')
        relative.pop_back();
      if (key.remove) {
        RemoveKey(image, relative);
        open = Open::None;
      } else {
        AddKey(image, relative);
        current = FoldName(relative);
        open = Open::Branch;
      }
      continue;
    }
    // A value line, with its hex list continued on the lines that follow a backslash.
    Text joined = t;
    while (!joined.empty() && joined.back() == u'\\' && joined.find(u"=hex") != Text::npos) {
      joined.pop_back();
      if (++i >= lines.size()) return fail(i - 1);
      joined += Trim(lines[i]);
    }
    if (open == Open::Other) continue;
    if (open == Open::None || !ApplyValue(joined, image.keys[current])) return fail(i);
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
