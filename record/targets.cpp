#include "record/targets.h"

namespace fl {
namespace {

// A key path without leading, trailing or doubled backslashes.
Text CleanPath(TextView path) {
  Text out;
  for (char16_t c : path) {
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == u'\\')
    out.pop_back();
  return out;
}

bool SameKey(const RegKeyRef& a, RegRoot root, TextView path) {
  return a.root == root && EqualsNoCase(a.path, path);
}

// The script's entries; its first refused line is an error, as the program writes these
// texts itself.
RegScript ReadCertain(TextView text) {
  RegScript script = ReadRegScript(text);
  if (script.Refused()) throw SystemError(13, RefusalText(script.refusal));
  return script;
}

}  // namespace

std::vector<RegScriptEntry> ParseRegText(TextView text) {
  std::vector<RegScriptEntry> entries;
  for (RegScriptEntry& e : ReadCertain(text).entries)
    if (e.known_root) entries.push_back(std::move(e));
  return entries;
}

Text FilterRegText(TextView text, const std::function<bool(const RegScriptEntry&)>& keep) {
  const RegScript script = ReadCertain(text);
  const std::vector<Text> lines = SplitLines(text);
  std::vector<Text> out;
  if (script.header_line != 0) out.push_back(Trim(lines[script.header_line - 1]));
  size_t key_line = 0, last_key_line = 0;
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind == RegScriptEntry::Key) key_line = e.line;
    if (!e.known_root || e.kind == RegScriptEntry::Key || e.kind == RegScriptEntry::Value ||
        !keep(e))
      continue;
    if (e.kind == RegScriptEntry::DeleteKey) {
      out.emplace_back();
      out.push_back(Trim(lines[e.line - 1]));
      last_key_line = 0;
      continue;
    }
    if (last_key_line != key_line) {
      out.emplace_back();
      out.push_back(Trim(lines[key_line - 1]));
      last_key_line = key_line;
    }
    for (size_t i = e.line; i <= e.last_line; ++i)
      out.push_back(lines[i - 1]);
  }
  return JoinLinesCrLf(out);
}

// ---------------------------------------------------------------- targets

bool KeyWithin(TextView path, TextView key) {
  if (path.size() < key.size() || !EqualsNoCase(path.substr(0, key.size()), key)) return false;
  return path.size() == key.size() || key.empty() || path[key.size()] == u'\\';
}

void Targets::AddRegText(TextView text) {
  for (const RegScriptEntry& e : ParseRegText(text)) {
    switch (e.kind) {
      case RegScriptEntry::Key:
        AddKey(e.root, e.path);
        break;
      case RegScriptEntry::DeleteKey:
        AddTree(e.root, e.path);
        break;
      case RegScriptEntry::Value:
      case RegScriptEntry::DeleteValue:
        AddValue(e.root, e.path, e.name);
        break;
    }
  }
}

void Targets::AddKey(RegRoot root, TextView path) {
  const Text p = CleanPath(path);
  // Parents first, so that a key greening created is removed after its children.
  for (size_t at = p.find(u'\\'); at != Text::npos; at = p.find(u'\\', at + 1))
    AddKey(root, TextView(p).substr(0, at));
  if (p.empty()) return;
  for (const RegKeyRef& k : keys_)
    if (SameKey(k, root, p)) return;
  keys_.push_back({root, p});
}

void Targets::AddValue(RegRoot root, TextView path, TextView name) {
  AddKey(root, path);
  const Text p = CleanPath(path);
  for (const RegValueRef& v : values_)
    if (v.root == root && EqualsNoCase(v.path, p) && EqualsNoCase(v.name, name)) return;
  values_.push_back({root, p, Text(name)});
}

void Targets::AddTree(RegRoot root, TextView path) {
  const Text p = CleanPath(path);
  if (p.empty()) return;
  const size_t slash = p.find_last_of(u'\\');
  if (slash != Text::npos) AddKey(root, TextView(p).substr(0, slash));
  for (const RegKeyRef& t : trees_)
    if (SameKey(t, root, p)) return;
  trees_.push_back({root, p});
}

void Targets::AddFile(TextView path) {
  for (const Text& f : files_)
    if (EqualsNoCase(f, path)) return;
  files_.emplace_back(path);
}

void Targets::AddDirectory(TextView path) {
  for (const Text& d : dirs_)
    if (EqualsNoCase(d, path)) return;
  dirs_.emplace_back(path);
}

bool Targets::InTree(RegRoot root, TextView path) const {
  for (const RegKeyRef& t : trees_)
    if (t.root == root && KeyWithin(path, t.path)) return true;
  return false;
}

std::vector<RegKeyRef> Targets::Keys() const {
  std::vector<RegKeyRef> out;
  for (const RegKeyRef& k : keys_)
    if (!InTree(k.root, k.path)) out.push_back(k);
  return out;
}

std::vector<RegValueRef> Targets::Values() const {
  std::vector<RegValueRef> out;
  for (const RegValueRef& v : values_)
    if (!InTree(v.root, v.path)) out.push_back(v);
  return out;
}

std::vector<RegKeyRef> Targets::Trees() const {
  std::vector<RegKeyRef> out;
  for (const RegKeyRef& t : trees_) {
    bool inner = false;
    for (const RegKeyRef& o : trees_)
      inner = inner || (&o != &t && o.root == t.root && KeyWithin(t.path, o.path) &&
                        !EqualsNoCase(t.path, o.path));
    if (!inner) out.push_back(t);
  }
  return out;
}

}  // namespace fl
