#include "record/prior_state.h"

#include <algorithm>

namespace fl {
namespace {

constexpr char kMagic[] = "Fernlight prior state 1";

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

const char* RootCode(RegRoot root) {
  switch (root) {
    case RegRoot::CurrentUser:
      return "HKCU";
    case RegRoot::ClassesRoot:
      return "HKCR";
    default:
      return "HKLM";
  }
}

Text RootLabel(RegRoot root) { return FromUtf8(RootCode(root)); }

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

size_t Depth(TextView path) { return size_t(std::count(path.begin(), path.end(), u'\\')); }

bool SameKey(const RegKeyRef& a, RegRoot root, TextView path) {
  return a.root == root && EqualsNoCase(a.path, path);
}

Text Describe(RegRoot root, TextView path) { return RootLabel(root) + u"\\" + Text(path); }

Text DescribeValue(RegRoot root, TextView path, TextView name) {
  return Describe(root, path) + u" \"" + Text(name) + u"\"";
}

bool SameBytes(const Bytes& a, const Bytes& b) { return a == b; }

// ---- reading the present state

std::vector<RecordedTree::Key> Snapshot(Registry& registry, RegRoot root, TextView path) {
  std::vector<RecordedTree::Key> keys;
  std::vector<Text> pending{Text()};
  while (!pending.empty()) {
    const Text relative = pending.front();
    pending.erase(pending.begin());
    const Text full = relative.empty() ? Text(path) : Text(path) + u"\\" + relative;
    auto key = registry.Open(root, full, RegAccess::ReadOnly);
    if (!key) {
      if (relative.empty()) return keys;
      throw SystemError(5, u"Cannot read " + Describe(root, full));
    }
    keys.push_back({relative, key->ReadValues()});
    std::vector<Text> subs = key->SubKeyNames();
    for (size_t i = 0; i < subs.size(); ++i)
      pending.insert(pending.begin() + i, relative.empty() ? subs[i] : relative + u"\\" + subs[i]);
  }
  return keys;
}

bool ReadValue(Registry& registry, RegRoot root, TextView path, TextView name, uint32_t& type,
               Bytes& data) {
  auto key = registry.Open(root, path, RegAccess::ReadOnly);
  if (!key) return false;
  uint32_t size = 0;
  if (!key->QueryValue(name, type, size)) return false;
  data = key->ReadBytes(name, size);
  return true;
}

const RegValue* FindValue(const std::vector<RegValue>& values, TextView name) {
  for (const RegValue& v : values)
    if (EqualsNoCase(v.name, name)) return &v;
  return nullptr;
}

// Same keys with the same values, whatever order the registry lists them in.
bool SameTree(const std::vector<RecordedTree::Key>& a, const std::vector<RecordedTree::Key>& b,
              Text& first_difference) {
  auto find = [](const std::vector<RecordedTree::Key>& keys, TextView rel) {
    for (const auto& k : keys)
      if (EqualsNoCase(k.relative, rel)) return &k;
    return static_cast<const RecordedTree::Key*>(nullptr);
  };
  for (const auto* side : {&a, &b}) {
    const auto& other = side == &a ? b : a;
    for (const auto& k : *side) {
      const auto* o = find(other, k.relative);
      if (o == nullptr || o->values.size() != k.values.size()) {
        first_difference = k.relative;
        return false;
      }
      for (const RegValue& v : k.values) {
        const RegValue* ov = FindValue(o->values, v.name);
        if (ov == nullptr || ov->type != v.type || !SameBytes(ov->data, v.data)) {
          first_difference = k.relative + u" \"" + v.name + u"\"";
          return false;
        }
      }
    }
  }
  return true;
}

bool KeyIsEmpty(RegistryKey& key) { return key.ValueNames().empty() && !key.HasSubKeys(); }

Text ParentFolder(TextView path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == TextView::npos ? Text() : Text(path.substr(0, slash));
}

bool FolderIsEmpty(FileSystem& files, TextView path) {
  try {
    return files.ListDirectory(path).empty();
  } catch (const SystemError&) {
    return false;
  }
}

// ---- the text form

void AppendEscaped(std::string& out, TextView field) {
  for (char c : ToUtf8(field)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        out.push_back(c);
    }
  }
}

bool Unescape(std::string_view field, Text& out) {
  std::string bytes;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes.push_back(field[i]);
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        bytes.push_back('\\');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 'r':
        bytes.push_back('\r');
        break;
      case '0':
        bytes.push_back('\0');
        break;
      default:
        return false;
    }
  }
  out = FromUtf8(bytes);
  return true;
}

void AppendHex(std::string& out, const Bytes& data) {
  constexpr char digits[] = "0123456789abcdef";
  for (uint8_t b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
}

bool ParseHex(std::string_view text, Bytes& out) {
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = uint32_t(v);
  return true;
}

uint32_t Fnv1a(std::string_view bytes, uint32_t hash = 2166136261u) {
  for (char c : bytes) {
    hash ^= uint8_t(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string HexNumber(uint32_t value) {
  constexpr char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    out[size_t(i)] = digits[value & 15];
  return out;
}

class Line {
 public:
  explicit Line(std::string_view tag) { text_ = std::string(tag); }
  Line& Field(TextView t) {
    text_.push_back('\t');
    AppendEscaped(text_, t);
    return *this;
  }
  Line& Raw(std::string_view t) {
    text_.push_back('\t');
    text_ += t;
    return *this;
  }
  Line& Hex(const Bytes& data) {
    text_.push_back('\t');
    AppendHex(text_, data);
    return *this;
  }
  std::string Done() { return text_ + "\n"; }

 private:
  std::string text_;
};

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t from = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? tab : tab - from));
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  return fields;
}

bool ParseRoot(std::string_view code, RegRoot& root) {
  if (code == "HKLM") {
    root = RegRoot::LocalMachine;
  } else if (code == "HKCU") {
    root = RegRoot::CurrentUser;
  } else if (code == "HKCR") {
    root = RegRoot::ClassesRoot;
  } else {
    return false;
  }
  return true;
}

bool ParseFlag(std::string_view text, bool& flag) {
  if (text != "0" && text != "1") return false;
  flag = text == "1";
  return true;
}

// The record's file name: a hash of the folder as the system compares names.
Text FolderKey(TextView folder) {
  Text upper;
  for (char16_t c : folder)
    upper.push_back(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
  while (!upper.empty() && upper.back() == u'\\')
    upper.pop_back();
  const std::string utf8 = ToUtf8(upper);
  return FromUtf8(HexNumber(Fnv1a(utf8)) + HexNumber(Fnv1a(utf8, 0x811c9dc5u ^ 0x5bd1e995u)));
}

}  // namespace

// ---------------------------------------------------------------- registry texts

namespace {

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

// ---------------------------------------------------------------- targets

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

// ---------------------------------------------------------------- the record

PriorState CaptureState(Services& sv, TextView folder, const Targets& targets) {
  PriorState state;
  state.folder = Text(folder);
  for (const RegKeyRef& k : targets.Keys())
    state.keys.push_back(
        {k.root, k.path, sv.registry.Open(k.root, k.path, RegAccess::ReadOnly) != nullptr});
  for (const RegValueRef& v : targets.Values()) {
    RecordedValue r{v.root, v.path, v.name, false, 0, {}};
    r.existed = ReadValue(sv.registry, v.root, v.path, v.name, r.type, r.data);
    state.values.push_back(std::move(r));
  }
  for (const RegKeyRef& t : targets.Trees()) {
    RecordedTree r{t.root, t.path, false, Snapshot(sv.registry, t.root, t.path)};
    r.existed = !r.keys.empty();
    state.trees.push_back(std::move(r));
  }
  for (const Text& f : targets.Files()) {
    RecordedFile r{f, sv.files.FileExists(f), {}};
    if (r.existed) r.data = sv.files.ReadFile(f);
    state.files.push_back(std::move(r));
  }
  for (const Text& d : targets.Directories())
    state.dirs.push_back({d, sv.files.DirectoryExists(d)});
  return state;
}

std::vector<Text> RestoreState(Services& sv, const PriorState& state) {
  std::vector<Text> problems;
  Registry& reg = sv.registry;
  auto attempt = [&problems](const Text& what, const auto& step) {
    try {
      if (!step()) problems.push_back(what);
    } catch (const SystemError& e) {
      problems.push_back(what + u": " + e.Message());
    }
  };

  for (const RecordedTree& t : state.trees) {
    attempt(Describe(t.root, t.path), [&] {
      if (!reg.DeleteTree(t.root, t.path)) return false;
      for (const RecordedTree::Key& k : t.keys) {
        auto key = reg.Create(t.root, k.relative.empty() ? t.path : t.path + u"\\" + k.relative);
        for (const RegValue& v : k.values)
          key->WriteValue(v.name, v.type, v.data);
      }
      return true;
    });
  }

  for (const RecordedValue& v : state.values) {
    attempt(DescribeValue(v.root, v.path, v.name), [&] {
      if (v.existed) {
        reg.Create(v.root, v.path)->WriteValue(v.name, v.type, v.data);
        return true;
      }
      auto key = reg.Open(v.root, v.path, RegAccess::Full);
      return !key || key->DeleteValue(v.name);
    });
  }

  // Children before parents, so that a parent greening created is empty when its turn comes.
  std::vector<const RecordedKey*> keys;
  for (const RecordedKey& k : state.keys)
    keys.push_back(&k);
  std::stable_sort(keys.begin(), keys.end(), [](const RecordedKey* a, const RecordedKey* b) {
    return Depth(a->path) > Depth(b->path);
  });
  for (const RecordedKey* k : keys) {
    attempt(Describe(k->root, k->path), [&] {
      if (k->existed) {
        if (!reg.Open(k->root, k->path, RegAccess::ReadOnly)) reg.Create(k->root, k->path);
        return true;
      }
      auto key = reg.Open(k->root, k->path, RegAccess::ReadOnly);
      if (!key || !KeyIsEmpty(*key)) return true;
      key.reset();
      return reg.DeleteTree(k->root, k->path);
    });
  }

  for (const RecordedFile& f : state.files) {
    attempt(f.path, [&] {
      if (!f.existed) return !sv.files.FileExists(f.path) || sv.files.RemoveFile(f.path);
      if (sv.files.FileExists(f.path) && sv.files.ReadFile(f.path) == f.data) return true;
      const Text parent = ParentFolder(f.path);
      if (!parent.empty() && !sv.files.MakeDirectory(parent)) return false;
      sv.files.WriteFile(f.path, f.data);
      return true;
    });
  }

  std::vector<const RecordedDirectory*> dirs;
  for (const RecordedDirectory& d : state.dirs)
    dirs.push_back(&d);
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const RecordedDirectory* a, const RecordedDirectory* b) {
                     return Depth(a->path) > Depth(b->path);
                   });
  for (const RecordedDirectory* d : dirs) {
    attempt(d->path, [&] {
      if (d->existed) return sv.files.MakeDirectory(d->path);
      if (!sv.files.DirectoryExists(d->path) || !FolderIsEmpty(sv.files, d->path)) return true;
      return sv.files.RemoveEmptyDirectory(d->path);
    });
  }
  return problems;
}

std::vector<Text> CompareState(Services& sv, const PriorState& state) {
  std::vector<Text> differences;
  Registry& reg = sv.registry;
  for (const RecordedTree& t : state.trees) {
    Text where;
    if (!SameTree(t.keys, Snapshot(reg, t.root, t.path), where))
      differences.push_back(Describe(t.root, t.path) + (where.empty() ? u"" : u"\\" + where));
  }
  for (const RecordedValue& v : state.values) {
    uint32_t type = 0;
    Bytes data;
    const bool exists = ReadValue(reg, v.root, v.path, v.name, type, data);
    if (exists != v.existed || (exists && (type != v.type || data != v.data)))
      differences.push_back(DescribeValue(v.root, v.path, v.name));
  }
  for (const RecordedKey& k : state.keys) {
    auto key = reg.Open(k.root, k.path, RegAccess::ReadOnly);
    if (k.existed ? !key : (key && KeyIsEmpty(*key)))
      differences.push_back(Describe(k.root, k.path));
  }
  for (const RecordedFile& f : state.files) {
    const bool exists = sv.files.FileExists(f.path);
    if (exists != f.existed || (exists && sv.files.ReadFile(f.path) != f.data))
      differences.push_back(f.path);
  }
  for (const RecordedDirectory& d : state.dirs) {
    const bool exists = sv.files.DirectoryExists(d.path);
    if (d.existed ? !exists : (exists && FolderIsEmpty(sv.files, d.path)))
      differences.push_back(d.path);
  }
  return differences;
}

// ---------------------------------------------------------------- its file

std::string SerializeState(const PriorState& state) {
  std::string body;
  body += Line("folder").Field(state.folder).Done();
  for (const RecordedKey& k : state.keys)
    body += Line("K").Raw(RootCode(k.root)).Raw(k.existed ? "1" : "0").Field(k.path).Done();
  for (const RecordedValue& v : state.values)
    body += Line("V")
                .Raw(RootCode(v.root))
                .Raw(v.existed ? "1" : "0")
                .Raw(std::to_string(v.type))
                .Hex(v.data)
                .Field(v.path)
                .Field(v.name)
                .Done();
  for (const RecordedTree& t : state.trees) {
    body += Line("T").Raw(RootCode(t.root)).Raw(t.existed ? "1" : "0").Field(t.path).Done();
    for (const RecordedTree::Key& k : t.keys) {
      body += Line("t").Field(k.relative).Done();
      for (const RegValue& v : k.values)
        body += Line("v").Raw(std::to_string(v.type)).Hex(v.data).Field(v.name).Done();
    }
  }
  for (const RecordedFile& f : state.files)
    body += Line("F").Raw(f.existed ? "1" : "0").Hex(f.data).Field(f.path).Done();
  for (const RecordedDirectory& d : state.dirs)
    body += Line("D").Raw(d.existed ? "1" : "0").Field(d.path).Done();
  const size_t lines = size_t(std::count(body.begin(), body.end(), '\n'));
  std::string out = std::string(kMagic) + "\n" + body;
  out += "end\t" + std::to_string(lines) + "\t" + HexNumber(Fnv1a(body)) + "\n";
  return out;
}

bool ParseState(std::string_view text, PriorState& state) {
  state = PriorState{};
  const std::string magic = std::string(kMagic) + "\n";
  if (text.substr(0, magic.size()) != magic) return false;
  std::string_view rest = text.substr(magic.size());
  const size_t end_at = rest.rfind("end\t");
  if (end_at == std::string_view::npos || (end_at > 0 && rest[end_at - 1] != '\n')) return false;
  const std::string_view body = rest.substr(0, end_at);
  std::string_view trailer = rest.substr(end_at);
  if (trailer.empty() || trailer.back() != '\n') return false;
  trailer.remove_suffix(1);
  const auto end_fields = SplitTabs(trailer);
  uint32_t count = 0;
  if (end_fields.size() != 3 || !ParseNumber(end_fields[1], count) ||
      count != size_t(std::count(body.begin(), body.end(), '\n')) ||
      end_fields[2] != HexNumber(Fnv1a(body)))
    return false;

  RecordedTree* tree = nullptr;
  RecordedTree::Key* tree_key = nullptr;
  bool have_folder = false;
  size_t from = 0;
  while (from < body.size()) {
    const size_t nl = body.find('\n', from);
    const auto f = SplitTabs(body.substr(from, nl - from));
    from = nl + 1;
    const std::string_view tag = f[0];
    if (tag == "folder" && f.size() == 2) {
      if (!Unescape(f[1], state.folder)) return false;
      have_folder = true;
    } else if (tag == "K" && f.size() == 4) {
      RecordedKey k;
      if (!ParseRoot(f[1], k.root) || !ParseFlag(f[2], k.existed) || !Unescape(f[3], k.path))
        return false;
      state.keys.push_back(std::move(k));
    } else if (tag == "V" && f.size() == 7) {
      RecordedValue v;
      if (!ParseRoot(f[1], v.root) || !ParseFlag(f[2], v.existed) || !ParseNumber(f[3], v.type) ||
          !ParseHex(f[4], v.data) || !Unescape(f[5], v.path) || !Unescape(f[6], v.name))
        return false;
      state.values.push_back(std::move(v));
    } else if (tag == "T" && f.size() == 4) {
      RecordedTree t;
      if (!ParseRoot(f[1], t.root) || !ParseFlag(f[2], t.existed) || !Unescape(f[3], t.path))
        return false;
      state.trees.push_back(std::move(t));
      tree = &state.trees.back();
      tree_key = nullptr;
    } else if (tag == "t" && f.size() == 2 && tree != nullptr) {
      RecordedTree::Key k;
      if (!Unescape(f[1], k.relative)) return false;
      tree->keys.push_back(std::move(k));
      tree_key = &tree->keys.back();
    } else if (tag == "v" && f.size() == 4 && tree_key != nullptr) {
      RegValue v;
      if (!ParseNumber(f[1], v.type) || !ParseHex(f[2], v.data) || !Unescape(f[3], v.name))
        return false;
      tree_key->values.push_back(std::move(v));
    } else if (tag == "F" && f.size() == 4) {
      RecordedFile r;
      if (!ParseFlag(f[1], r.existed) || !ParseHex(f[2], r.data) || !Unescape(f[3], r.path))
        return false;
      state.files.push_back(std::move(r));
    } else if (tag == "D" && f.size() == 3) {
      RecordedDirectory d;
      if (!ParseFlag(f[1], d.existed) || !Unescape(f[2], d.path)) return false;
      state.dirs.push_back(std::move(d));
    } else {
      return false;
    }
  }
  return have_folder;
}

Text RecordPath(Environment& env, TextView folder) {
  Text base = env.Variable(u"ProgramData");
  if (base.empty()) base = env.Variable(u"ALLUSERSPROFILE");
  if (base.empty()) throw SystemError(203, u"The system could not find the ProgramData folder.");
  while (!base.empty() && base.back() == u'\\')
    base.pop_back();
  return base + u"\\Fernlight\\" + FolderKey(folder) + u".state";
}

void SaveState(FileSystem& files, TextView path, const PriorState& state) {
  const Text folder = ParentFolder(path);
  if (!files.MakeDirectory(folder))
    throw SystemError(3, u"Cannot create the folder \"" + folder + u"\".");
  const std::string text = SerializeState(state);
  const Text part = Text(path) + u".part";
  files.WriteFile(part, Bytes(text.begin(), text.end()));
  if (!files.RenameFile(part, path)) {
    files.RemoveFile(part);
    throw SystemError(5, u"Cannot write \"" + Text(path) + u"\".");
  }
}

bool LoadState(FileSystem& files, TextView path, TextView folder, PriorState& state) {
  if (!files.FileExists(path)) return false;
  const Bytes data = files.ReadFile(path);
  return ParseState(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                    state) &&
         EqualsNoCase(state.folder, folder);
}

bool RemoveState(FileSystem& files, TextView path) {
  files.RemoveFile(Text(path) + u".part");
  const bool gone = !files.FileExists(path) || files.RemoveFile(path);
  const Text folder = ParentFolder(path);
  if (gone && files.DirectoryExists(folder) && FolderIsEmpty(files, folder))
    files.RemoveEmptyDirectory(folder);
  return gone;
}

// ---------------------------------------------------------------- without a record

FileAction WithoutRecord(FileSystem& files, TextView installed, TextView shipped) {
  if (!files.FileExists(installed) || !files.FileExists(shipped)) return FileAction::Keep;
  return files.ReadFile(installed) == files.ReadFile(shipped) ? FileAction::Delete
                                                              : FileAction::Keep;
}

}  // namespace fl
