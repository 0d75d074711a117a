#include "record/record_file.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace fl {
namespace {

constexpr char kMagic[] = "Fernlight prior state 1";

// The characters a field cannot hold as they are, each with the letter behind its "\\".
constexpr std::pair<char, char> kEscapes[] = {
    {'\\', '\\'}, {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'\0', '0'}};

void AppendEscaped(std::string& out, TextView field) {
  for (char c : ToUtf8(field)) {
    const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                 [c](const auto& p) { return p.first == c; });
    if (e == std::end(kEscapes)) {
      out.push_back(c);
    } else {
      out.push_back('\\');
      out.push_back(e->second);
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
    const char letter = field[i];
    const auto* e = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                 [letter](const auto& p) { return p.second == letter; });
    if (e == std::end(kEscapes)) return false;
    bytes.push_back(e->first);
  }
  out = FromUtf8(bytes);
  return true;
}

void AppendHex(std::string& out, const Bytes& data) {
  for (uint8_t b : data)
    AppendHexByte(out, b, false);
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

std::string HexNumber(uint32_t value) { return ToUtf8(HexText(value, 8, false)); }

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
  upper = WithoutTrailingBackslashes(upper);
  const std::string utf8 = ToUtf8(upper);
  return FromUtf8(HexNumber(Fnv1a(utf8)) + HexNumber(Fnv1a(utf8, 0x811c9dc5u ^ 0x5bd1e995u)));
}

// The root, existed and path fields that a key line and a branch line both begin with.
template <typename Item>
bool ParseWhere(const std::vector<std::string_view>& f, Item& item) {
  return ParseRoot(f[1], item.root) && ParseFlag(f[2], item.existed) && Unescape(f[3], item.path);
}

}  // namespace

std::string SerializeState(const PriorState& state) {
  std::string body;
  body += Line("folder").Field(state.folder).Done();
  for (const RecordedKey& k : state.keys)
    body += Line("K").Raw(RootCode(k.root)).Raw(k.existed ? "1" : "0").Field(k.path).Done();
  for (const RecordedValue& v : state.values)
    body += Line("V")
                .Raw(RootCode(v.root))
                .Raw(v.existed ? "1" : "0")
                .Raw(ToUtf8(ToText(v.type)))
                .Hex(v.data)
                .Field(v.path)
                .Field(v.name)
                .Done();
  for (const RecordedTree& t : state.trees) {
    body += Line("T").Raw(RootCode(t.root)).Raw(t.existed ? "1" : "0").Field(t.path).Done();
    for (const RecordedTree::Key& k : t.keys) {
      body += Line("t").Field(k.relative).Done();
      for (const RegValue& v : k.values)
        body += Line("v").Raw(ToUtf8(ToText(v.type))).Hex(v.data).Field(v.name).Done();
    }
  }
  for (const RecordedFile& f : state.files)
    body += Line("F").Raw(f.existed ? "1" : "0").Hex(f.data).Field(f.path).Done();
  for (const RecordedDirectory& d : state.dirs)
    body += Line("D").Raw(d.existed ? "1" : "0").Field(d.path).Done();
  if (state.registrations_listed) body += Line("registrations").Done();
  for (const RecordedRegistration& r : state.registrations)
    body += Line("R").Field(r.tool).Field(r.file).Done();
  for (const RecordedSecurity& s : state.securities)
    body += Line("S").Field(s.descriptor).Field(s.path).Done();
  const size_t lines = size_t(std::count(body.begin(), body.end(), '\n'));
  std::string out = std::string(kMagic) + "\n" + body;
  out += "end\t" + ToUtf8(ToText(lines)) + "\t" + HexNumber(Fnv1a(body)) + "\n";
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
      if (!ParseWhere(f, k)) return false;
      state.keys.push_back(std::move(k));
    } else if (tag == "V" && f.size() == 7) {
      RecordedValue v;
      if (!ParseRoot(f[1], v.root) || !ParseFlag(f[2], v.existed) || !ParseNumber(f[3], v.type) ||
          !ParseHex(f[4], v.data) || !Unescape(f[5], v.path) || !Unescape(f[6], v.name))
        return false;
      state.values.push_back(std::move(v));
    } else if (tag == "T" && f.size() == 4) {
      RecordedTree t;
      if (!ParseWhere(f, t)) return false;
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
    } else if (tag == "registrations" && f.size() == 1) {
      state.registrations_listed = true;
    } else if (tag == "R" && f.size() == 3 && state.registrations_listed) {
      RecordedRegistration r;
      if (!Unescape(f[1], r.tool) || !Unescape(f[2], r.file)) return false;
      state.registrations.push_back(std::move(r));
    } else if (tag == "S" && f.size() == 3) {
      RecordedSecurity r;
      if (!Unescape(f[1], r.descriptor) || !Unescape(f[2], r.path)) return false;
      state.securities.push_back(std::move(r));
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
  base = WithoutTrailingBackslashes(base);
  return base + u"\\Fernlight\\" + FolderKey(folder) + u".state";
}

Text RecordsFolder(TextView protected_folder) { return Text(protected_folder) + u"\\records"; }

Text NewRecordName(FileSystem& files, TextView records_folder, TextView folder,
                   const LocalTime& now) {
  // The date and the time of day apart: name-YYYYMMDD-HHMMSS.
  Text stamp = TimeStampText(now);
  stamp.insert(8, u"-");
  const Text stem = FolderKey(folder) + u"-" + stamp;
  Text name = stem + u".state";
  for (uint32_t n = 2; files.FileExists(Text(records_folder) + u"\\" + name); ++n)
    name = stem + u"-" + ToText(n) + u".state";
  return name;
}

void SaveState(FileSystem& files, TextView path, const PriorState& state) {
  const Text folder = FolderOf(path);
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
  const Text part = Text(path) + u".part";
  const bool gone = (!files.FileExists(part) || files.RemoveFile(part)) &&
                    (!files.FileExists(path) || files.RemoveFile(path));
  const Text folder = FolderOf(path);
  if (gone && files.DirectoryExists(folder) && FolderIsEmpty(files, folder))
    return files.RemoveEmptyDirectory(folder);
  return gone;
}

}  // namespace fl
