#include "record/targets.h"

namespace fl {
namespace {

bool RootFromName(TextView name, RegRoot& root) {
  if (EqualsNoCase(name, u"HKEY_LOCAL_MACHINE") || EqualsNoCase(name, u"HKLM")) {
    root = RegRoot::LocalMachine;
  } else if (EqualsNoCase(name, u"HKEY_CURRENT_USER") || EqualsNoCase(name, u"HKCU")) {
    root = RegRoot::CurrentUser;
  } else if (EqualsNoCase(name, u"HKEY_CLASSES_ROOT") || EqualsNoCase(name, u"HKCR")) {
    root = RegRoot::ClassesRoot;
  } else {
    return false;
  }
  return true;
}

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

// The quoted text starting at text[at] (a double quote), unescaped; end is set behind the
// closing quote.
Text Unquote(TextView text, size_t at, size_t& end) {
  Text out;
  size_t i = at + 1;
  for (; i < text.size() && text[i] != u'"'; ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  end = i < text.size() ? i + 1 : i;
  return out;
}

bool SameKey(const RegKeyRef& a, RegRoot root, TextView path) {
  return a.root == root && EqualsNoCase(a.path, path);
}

// Calls back for every entry with the lines it stands on (continuations joined) and the
// key line of its section.
void WalkRegText(
    TextView text,
    const std::function<void(const RegTextEntry&, TextView raw, TextView key_line)>& found) {
  const std::vector<Text> lines = SplitLines(text);
  bool in_key = false;
  RegRoot root = RegRoot::LocalMachine;
  Text path, key_line;
  for (size_t i = 0; i < lines.size(); ++i) {
    Text line = Trim(lines[i]);
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      in_key = false;
      if (line.back() != u']') continue;
      const bool del = line.size() > 1 && line[1] == u'-';
      const TextView inner = TextView(line).substr(del ? 2 : 1, line.size() - (del ? 3 : 2));
      const size_t slash = inner.find(u'\\');
      RegRoot r;
      if (!RootFromName(inner.substr(0, slash), r)) continue;
      const Text p = slash == TextView::npos ? Text() : CleanPath(inner.substr(slash + 1));
      RegTextEntry e;
      e.kind = del ? RegTextEntry::DeleteTree : RegTextEntry::Key;
      e.root = r;
      e.path = p;
      found(e, line, line);
      if (!del) {
        in_key = true;
        root = r;
        path = p;
        key_line = line;
      }
      continue;
    }
    Text raw = lines[i];
    // Continuation lines belong to the value line before them.
    while (!line.empty() && line.back() == u'\\' && i + 1 < lines.size()) {
      line.pop_back();
      line += Trim(lines[++i]);
      raw += u"\r\n" + lines[i];
    }
    if (!in_key) continue;
    RegTextEntry e;
    e.root = root;
    e.path = path;
    size_t after_name = 0;
    if (line[0] == u'@') {
      after_name = 1;
    } else if (line[0] == u'"') {
      e.name = Unquote(line, 0, after_name);
    } else {
      continue;
    }
    while (after_name < line.size() && (line[after_name] == u' ' || line[after_name] == u'\t'))
      ++after_name;
    if (after_name >= line.size() || line[after_name] != u'=') continue;
    e.data = Trim(TextView(line).substr(after_name + 1));
    e.kind = e.data == u"-" ? RegTextEntry::DeleteValue : RegTextEntry::SetValue;
    if (!e.data.empty() && e.data[0] == u'"') {
      size_t end = 0;
      e.is_string = true;
      e.string = Unquote(e.data, 0, end);
    }
    found(e, raw, key_line);
  }
}

}  // namespace

std::vector<RegTextEntry> ParseRegText(TextView text) {
  std::vector<RegTextEntry> entries;
  WalkRegText(text, [&](const RegTextEntry& e, TextView, TextView) { entries.push_back(e); });
  return entries;
}

Text FilterRegText(TextView text, const std::function<bool(const RegTextEntry&)>& keep) {
  std::vector<Text> out;
  for (const Text& line : SplitLines(text)) {
    if (Trim(line).empty()) continue;
    if (ContainsNoCase(line, u"Windows Registry Editor Version") || Trim(line) == u"REGEDIT4")
      out.push_back(Trim(line));
    break;
  }
  Text last_key_line;
  WalkRegText(text, [&](const RegTextEntry& e, TextView raw, TextView key_line) {
    if (e.kind == RegTextEntry::Key || e.kind == RegTextEntry::SetValue || !keep(e)) return;
    if (e.kind == RegTextEntry::DeleteTree) {
      out.emplace_back();
      out.emplace_back(raw);
      last_key_line.clear();
      return;
    }
    if (last_key_line != key_line) {
      out.emplace_back();
      out.emplace_back(key_line);
      last_key_line = Text(key_line);
    }
    out.emplace_back(raw);
  });
  return JoinLinesCrLf(out);
}

bool KeyWithin(TextView path, TextView key) {
  if (path.size() < key.size() || !EqualsNoCase(path.substr(0, key.size()), key)) return false;
  return path.size() == key.size() || key.empty() || path[key.size()] == u'\\';
}

void Targets::AddRegText(TextView text) {
  for (const RegTextEntry& e : ParseRegText(text)) {
    switch (e.kind) {
      case RegTextEntry::Key:
        AddKey(e.root, e.path);
        break;
      case RegTextEntry::DeleteTree:
        AddTree(e.root, e.path);
        break;
      case RegTextEntry::SetValue:
      case RegTextEntry::DeleteValue:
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
