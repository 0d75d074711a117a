#include "backup/machine_changes.h"

#include "system/reg_script.h"
#include "system/utf16.h"

namespace fl {

namespace {

constexpr std::pair<uint32_t, TextView> kTypeNames[] = {
    {kRegNone, u"REG_NONE"},   {kRegExpandSz, u"REG_EXPAND_SZ"}, {kRegBinary, u"REG_BINARY"},
    {kRegDword, u"REG_DWORD"}, {kRegMultiSz, u"REG_MULTI_SZ"},   {kRegQword, u"REG_QWORD"},
};

Text TypeName(uint32_t type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return Text(name);
  return u"类型 " + ToText(type);
}

// Up to the first NUL: what a program reading the value gets.
Text UntilNul(const Text& text) { return text.substr(0, text.find(u'\0')); }

Text Quoted(const Text& text) { return u"“" + text + u"”"; }

Text Named(const MachineChange& c) {
  Text name = c.name.empty() ? Text(u"@") : c.name;
  return c.key.empty() ? name : c.key + u"\\" + name;
}

}  // namespace

Text DataShown(const ImageValue& value) {
  Text shown;
  if (value.type == kRegSz || value.type == kRegExpandSz) {
    shown = Quoted(UntilNul(DecodeUtf16(value.data)));
  } else if (value.type == kRegMultiSz) {
    const Text all = DecodeUtf16(value.data);
    for (size_t from = 0; from < all.size();) {
      size_t end = all.find(u'\0', from);
      if (end == Text::npos) end = all.size();
      if (end == from) break;  // the list's end
      if (!shown.empty()) shown += u" ";
      shown += Quoted(all.substr(from, end - from));
      from = end + 1;
    }
    if (shown.empty()) shown = u"（空）";
  } else {
    for (size_t i = 0; i < value.data.size(); ++i) {
      if (i > 0) shown += u',';
      AppendHexByte(shown, value.data[i], false);
    }
    if (shown.empty()) shown = u"（空）";
  }
  if (value.type != kRegSz) shown += u"（" + TypeName(value.type) + u"）";
  return shown;
}

std::vector<MachineChange> MachineChanges(const BranchImage& now, const BranchImage& after) {
  std::vector<MachineChange> out;
  auto same = [](const ImageValue& a, const ImageValue& b) {
    return a.type == b.type && a.data == b.data;
  };
  // Keys of either side, in folded order: std::map keeps both sorted alike.
  std::map<Text, std::pair<const ImageKey*, const ImageKey*>> keys;
  for (const auto& [folded, key] : now.keys)
    keys[folded].first = &key;
  for (const auto& [folded, key] : after.keys)
    keys[folded].second = &key;
  static const ImageKey kNone;
  for (const auto& [folded, pair] : keys) {
    const ImageKey& before_key = pair.first ? *pair.first : kNone;
    const ImageKey& after_key = pair.second ? *pair.second : kNone;
    const Text& path = pair.second ? after_key.path : before_key.path;
    std::map<Text, std::pair<const ImageValue*, const ImageValue*>> values;
    for (const auto& [name, v] : before_key.values)
      values[name].first = &v;
    for (const auto& [name, v] : after_key.values)
      values[name].second = &v;
    for (const auto& [name, pv] : values) {
      const auto [was, will] = pv;
      if (was && will && same(*was, *will)) continue;
      MachineChange c;
      c.kind = !was    ? MachineChange::Added
               : !will ? MachineChange::Deleted
                       : MachineChange::Changed;
      c.key = path;
      c.name = will ? will->name : was->name;
      c.has_old = was != nullptr;
      c.has_new = will != nullptr;
      if (was) c.old_value = *was;
      if (will) c.new_value = *will;
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::vector<Text> MachineChangeLines(const std::vector<MachineChange>& changes) {
  std::vector<Text> lines;
  for (const MachineChange& c : changes) {
    switch (c.kind) {
      case MachineChange::Added:
        lines.push_back(Named(c) + u"：新增 " + DataShown(c.new_value));
        break;
      case MachineChange::Changed:
        lines.push_back(Named(c) + u"：" + DataShown(c.old_value) + u" → " +
                        DataShown(c.new_value));
        break;
      case MachineChange::Deleted:
        lines.push_back(Named(c) + u"：删除，原为 " + DataShown(c.old_value));
        break;
    }
  }
  return lines;
}

Text WithoutRoot(TextView script, RegRoot root) {
  const RegScript read = ReadRegScript(script);
  const std::vector<Text> lines = SplitLines(script);
  std::vector<bool> dropped(lines.size() + 1, false);
  bool in_root = false;
  size_t from = 0;
  auto close = [&](size_t until) {
    if (in_root)
      for (size_t l = from; l < until && l <= lines.size(); ++l)
        dropped[l] = true;
  };
  for (const RegScriptEntry& e : read.entries) {
    if (e.kind != RegScriptEntry::Key && e.kind != RegScriptEntry::DeleteKey) continue;
    close(e.line);
    in_root = e.known_root && e.root == root;
    from = e.line;
  }
  close(lines.size() + 1);
  std::vector<Text> kept;
  for (size_t l = 1; l <= lines.size(); ++l)
    if (!dropped[l]) kept.push_back(lines[l - 1]);
  return JoinLinesCrLf(kept);
}

}  // namespace fl
