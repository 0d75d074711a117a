#include "system/reg_script.h"

#include "system/char_scan.h"
#include "system/utf16.h"

namespace fl {
namespace {

struct LineSpan {
  size_t start = 0, end = 0;  // the line without its break
  bool nul = false;           // a NUL stands in it
};

// The first position from k on where a or b stands (the size when neither does).
size_t SkipOthers(TextView t, size_t k, char16_t a, char16_t b) {
  CharStops stops;
  stops.any[0] = a;
  stops.any[1] = b;
  stops.count = 2;
  return NextStop(stops, t.data(), k, t.size());
}

// The line that starts at start (< the text's size), and where the next one starts: past
// its break, or the text's size when it is the last.
LineSpan SpanAt(TextView text, size_t start, size_t& next) {
  // CR, LF and NUL are below 14.
  static constexpr CharStops kControls{14, 0, {}, 0};
  const size_t n = text.size();
  size_t at = start;
  bool nul = false;
  for (;; ++at) {
    at = NextStop(kControls, text.data(), at, n);
    if (at == n) break;
    const char16_t c = text[at];
    if (c == u'\r' || c == u'\n') break;
    nul = nul || c == 0;
  }
  next = at == n ? n : at + (text[at] == u'\r' && at + 1 < n && text[at + 1] == u'\n' ? 2 : 1);
  return {start, at, nul};
}

std::vector<LineSpan> SplitSpans(TextView text) {
  std::vector<LineSpan> lines;
  lines.reserve(text.size() / 48 + 16);  // about the length of a line in a registry export
  for (size_t start = 0; start < text.size();)
    lines.push_back(SpanAt(text, start, start));
  return lines;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

TextView SkipBlanks(TextView t) {
  while (!t.empty() && IsBlank(t.front()))
    t.remove_prefix(1);
  return t;
}

TextView TrimBlanks(TextView t) {
  t = SkipBlanks(t);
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

// Nothing but blanks, or blanks and a comment.
bool EndsLine(TextView t) {
  t = SkipBlanks(t);
  return t.empty() || t.front() == u';';
}

// 1 to 8 hex digits as a number; the rest of t is left behind them.
bool ReadHexNumber(TextView& t, uint32_t& value) {
  size_t n = 0;
  value = 0;
  while (n < t.size() && HexDigit(t[n]) >= 0) {
    if (n == 8) return false;
    value = value << 4 | uint32_t(HexDigit(t[n]));
    ++n;
  }
  t.remove_prefix(n);
  return n > 0;
}

struct RootName {
  TextView name;
  bool known;
  RegRoot root;
};
constexpr RootName kRoots[] = {
    {u"HKEY_LOCAL_MACHINE", true, RegRoot::LocalMachine},
    {u"HKEY_CURRENT_USER", true, RegRoot::CurrentUser},
    {u"HKEY_CLASSES_ROOT", true, RegRoot::ClassesRoot},
    {u"HKEY_USERS", false, RegRoot::LocalMachine},
    {u"HKEY_CURRENT_CONFIG", false, RegRoot::LocalMachine},
    {u"HKEY_DYN_DATA", false, RegRoot::LocalMachine},
};

class Reader {
 public:
  Reader(TextView text, RegScriptKeep keep) : text_(text), keep_(keep) {}

  RegScript Read() {
    while (!script_.Refused() && NextLine()) {
      const TextView raw = Line();
      if (line_.nul) {
        Refuse(u"不含空字符（NUL）的一行");
        break;
      }
      const TextView t = TrimBlanks(raw);
      if (t.empty()) continue;
      if (t.front() == u'\u00A0' || t.front() == u'\u3000' || t.front() == u'\uFEFF') {
        Refuse(u"行首没有不换行空格、全角空格或字节顺序标记（注册表编辑器不把它们当作空白）");
        break;
      }
      if (script_.format == RegScriptFormat::None) {
        ReadHeader(t);
        continue;
      }
      if (t.front() == u';' || t.front() == u'#') continue;
      if (t.front() == u'[') {
        ReadKey(t);
      } else if (t.front() == u'@' || t.front() == u'"') {
        ReadValue(t);
      } else {
        Refuse(u"项行（[...]）、值行（\"名称\"=... 或 @=...）或注释（; 或 # 开头）");
      }
    }
    return std::move(script_);
  }

 private:
  // The offset in the text of a view into it.
  size_t At(TextView t) const { return size_t(t.data() - text_.data()); }

  // Lines are split as they are read, while they are at hand.
  bool NextLine() {
    if (next_ >= text_.size()) return false;
    line_ = SpanAt(text_, next_, next_);
    ++number_;
    return true;
  }

  TextView Line() const { return text_.substr(line_.start, line_.end - line_.start); }

  void Refuse(TextView expected) {
    if (script_.Refused()) return;
    // A NUL is shown, so that the message does not end at it.
    script_.refusal = {number_, ReplaceAllNoCase(TrimBlanks(Line()), TextView(u"\0", 1), u"<NUL>"),
                       Text(expected)};
  }

  void ReadHeader(TextView t) {
    if (t == kRegHeader) {
      script_.format = RegScriptFormat::Version5;
    } else if (t == kRegedit4Header) {
      script_.format = RegScriptFormat::Regedit4;
    } else {
      Refuse(u"文件头 \"" + Text(kRegHeader) + u"\" 或 \"" + Text(kRegedit4Header) + u"\"");
      return;
    }
    script_.header_line = number_;
  }

  void ReadKey(TextView t) {
    if (t.size() < 2 || t.back() != u']') {
      Refuse(u"以 ] 结束的项行");
      return;
    }
    TextView body = t.substr(1, t.size() - 2);
    RegScriptEntry::Kind kind = RegScriptEntry::Key;
    if (!body.empty() && body.front() == u'-') {
      kind = RegScriptEntry::DeleteKey;
      body.remove_prefix(1);
    }
    if (!body.empty() && body.back() == u'\\') body.remove_suffix(1);
    // One pass for the second ']', the first backslash and a doubled one.
    size_t slash = TextView::npos;
    bool bracket = false, doubled = false;
    for (size_t k = 0; k < body.size(); ++k) {
      k = SkipOthers(body, k, u']', u'\\');
      if (k >= body.size()) break;
      if (body[k] == u']') {
        bracket = true;
      } else if (body[k] == u'\\') {
        if (slash == TextView::npos) slash = k;
        doubled = doubled || (k + 1 < body.size() && body[k + 1] == u'\\');
      }
    }
    if (bracket) {
      Refuse(u"只有一个 ] 的项行");
      return;
    }
    const TextView root = body.substr(0, slash);
    const RootName* found = nullptr;
    for (const RootName& r : kRoots)
      if (EqualsNoCase(root, r.name)) found = &r;
    if (found == nullptr) {
      Refuse(
          u"以 HKEY_LOCAL_MACHINE、HKEY_CURRENT_USER、HKEY_CLASSES_ROOT、HKEY_USERS 或 "
          u"HKEY_CURRENT_CONFIG 开头的项名");
      return;
    }
    const TextView path = slash == TextView::npos ? TextView() : body.substr(slash + 1);
    if ((slash != TextView::npos && path.empty()) || doubled) {
      Refuse(u"没有连续反斜杠的项名");
      return;
    }
    // Views into the text: a reading that keeps no keys makes no copies of them.
    key_ = body;
    path_ = path;
    known_root_ = found->known;
    root_ = found->root;
    has_key_ = kind == RegScriptEntry::Key;
    if (!(has_key_ ? keep_.keys : keep_.deletions)) return;
    RegScriptEntry e;
    e.kind = kind;
    e.line = e.last_line = number_;
    e.begin = line_.start;
    e.end = line_.end;
    SetKey(e);
    script_.entries.push_back(std::move(e));
  }

  void SetKey(RegScriptEntry& e) const {
    if (!keep_.entry_keys) return;
    e.key = Text(key_);
    e.known_root = known_root_;
    e.root = root_;
    e.path = Text(path_);
  }

  // A quoted text from its opening quote on: raw is what stands between the quotes, escapes
  // and all, rest what follows the closing one.
  bool ReadQuoted(TextView t, TextView& raw, TextView& rest) {
    for (size_t k = 1; k < t.size(); ++k) {
      k = SkipOthers(t, k, u'"', u'\\');
      if (k >= t.size()) break;
      if (t[k] == u'"') {
        raw = t.substr(1, k - 1);
        rest = t.substr(k + 1);
        return true;
      }
      if (t[k] != u'\\') continue;
      if (k + 1 >= t.size() || (t[k + 1] != u'\\' && t[k + 1] != u'"')) {
        Refuse(u"引号内只用 \\\\ 和 \\\" 两种转义");
        return false;
      }
      ++k;  // the escaped character
    }
    Refuse(u"在本行闭合的引号");
    return false;
  }

  // The text of a quoted string ReadQuoted accepted.
  static Text Unescaped(TextView raw) {
    Text out;
    out.reserve(raw.size());
    for (size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == u'\\') ++k;
      out.push_back(raw[k]);
    }
    return out;
  }

  void ReadValue(TextView t) {
    RegScriptEntry e;
    TextView rest;
    TextView name, string;
    if (t.front() == u'@') {
      rest = t.substr(1);
    } else if (!ReadQuoted(t, name, rest)) {
      return;
    }
    rest = SkipBlanks(rest);
    if (rest.empty() || rest.front() != u'=') {
      Refuse(u"名称后的 =");
      return;
    }
    rest = SkipBlanks(rest.substr(1));
    if (!has_key_) {
      Refuse(u"值行之前的项行（[...]）");
      return;
    }
    e.line = number_;
    e.begin = line_.start;
    e.kind = RegScriptEntry::Value;
    e.data_begin = e.data_end = At(rest);
    bool as_dword = false;
    if (!rest.empty() && rest.front() == u'"') {
      TextView after;
      if (!ReadQuoted(rest, string, after)) return;
      e.data_end = At(after);
      if (!EndsLine(after)) {
        Refuse(u"字符串之后只有空白或注释");
        return;
      }
      e.quoted = true;
      e.type = kRegSz;
    } else if (!rest.empty() && rest.front() == u'-' && EndsLine(rest.substr(1))) {
      e.kind = RegScriptEntry::DeleteValue;
    } else if (StartsWith(rest, u"dword:")) {
      rest = SkipBlanks(rest.substr(6));
      e.data_begin = At(rest);
      uint32_t v = 0;
      if (!ReadHexNumber(rest, v) || !EndsLine(rest)) {
        Refuse(u"dword: 之后 1 到 8 位十六进制数字");
        return;
      }
      e.data_end = At(rest);
      e.type = kRegDword;
      as_dword = true;
      data_ = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    } else if (StartsWith(rest, u"hex:")) {
      e.type = kRegBinary;
      if (!ReadHexList(rest.substr(4), e)) return;
    } else if (StartsWith(rest, u"hex(")) {
      rest.remove_prefix(4);
      if (!ReadHexNumber(rest, e.type) || !StartsWith(rest, u"):")) {
        Refuse(u"hex( 之后 1 到 8 位十六进制数字和 ):");
        return;
      }
      if (!ReadHexList(rest.substr(2), e)) return;
    } else {
      Refuse(u"= 之后的 \"字符串\"、-、dword:、hex: 或 hex(类型):");
      return;
    }
    e.last_line = number_;
    e.end = line_.end;
    // What is not kept costs no copy.
    if (e.kind == RegScriptEntry::DeleteValue ? !keep_.deletions
        : e.quoted                            ? !keep_.quoted_values
        : as_dword                            ? !keep_.dword_values
                                              : !keep_.hex_values)
      return;
    e.name = Unescaped(name);
    if (e.quoted) {
      e.string = Unescaped(string);
      e.data = Utf16Bytes(e.string);
      e.data.insert(e.data.end(), {0, 0});
    } else if (e.kind == RegScriptEntry::Value) {
      e.data = data_;
    }
    SetKey(e);
    script_.entries.push_back(std::move(e));
  }

  // Bytes as pairs of hex digits between commas, blanks around them; ",\" at the end of a
  // line goes on at the next. A refusal names the line where the list breaks off.
  bool ReadHexList(TextView t, RegScriptEntry& e) {
    constexpr TextView kExpected = u"以逗号分隔的两位十六进制数，续行前以 ,\\ 结束";
    Bytes& out = data_;
    out.clear();
    e.data_begin = e.data_end = At(t);
    bool after_comma = true;  // a byte may come, or a continuation
    for (;;) {
      t = SkipBlanks(t);
      if (after_comma && !t.empty() && t.front() == u'\\' && TrimBlanks(t.substr(1)).empty()) {
        const LineSpan before = line_;
        const size_t before_next = next_;
        if (!NextLine()) {
          Refuse(u"续行");
          return false;
        }
        t = Line();
        if (TrimBlanks(t).empty()) {  // the list is cut short
          line_ = before;
          next_ = before_next;
          --number_;
          Refuse(u"续行");
          return false;
        }
        if (line_.nul) {
          Refuse(u"不含空字符（NUL）的一行");
          return false;
        }
        continue;
      }
      if (EndsLine(t)) {
        if (after_comma && !out.empty()) break;  // a comma with no byte behind it
        return true;
      }
      if (!after_comma || t.size() < 2 || HexDigit(t[0]) < 0 || HexDigit(t[1]) < 0 ||
          (t.size() > 2 && HexDigit(t[2]) >= 0))
        break;
      out.push_back(uint8_t(HexDigit(t[0]) << 4 | HexDigit(t[1])));
      e.data_end = At(t) + 2;
      t = SkipBlanks(t.substr(2));
      after_comma = !t.empty() && t.front() == u',';
      if (after_comma) t.remove_prefix(1);
    }
    Refuse(kExpected);
    return false;
  }

  TextView text_;
  LineSpan line_;      // the line being read
  size_t next_ = 0;    // where the next one starts
  size_t number_ = 0;  // of line_, 1-based; 0 before the first
  RegScriptKeep keep_;
  RegScript script_;
  bool has_key_ = false;
  // The last key line's.
  TextView key_, path_;
  bool known_root_ = false;
  RegRoot root_ = RegRoot::LocalMachine;
  Bytes data_;  // of the value being read
};

}  // namespace

RegScript ReadRegScript(TextView text, RegScriptKeep keep) { return Reader(text, keep).Read(); }

Text RefusalText(const RegScriptRefusal& refusal) {
  return u"第" + ToText(uint32_t(refusal.line)) + u"行无法识别：" + refusal.found;
}

Text EditStringValues(TextView text,
                      const std::function<std::optional<Text>(const RegScriptEntry&)>& edit) {
  const RegScript script = ReadRegScript(text);
  Text out;
  size_t copied = 0;
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind != RegScriptEntry::Value || !e.quoted) continue;
    const std::optional<Text> value = edit(e);
    if (!value) continue;
    out.append(text.substr(copied, e.begin - copied));
    out += u"\"" + EscapeRegString(e.name) + u"\"=\"" + EscapeRegString(*value) + u"\"";
    copied = e.end;
  }
  out.append(text.substr(copied));
  return out;
}

Text EditEntries(TextView text, const std::function<RegEntryEdit(const RegScriptEntry&)>& edit) {
  const RegScript script = ReadRegScript(text);
  const std::vector<LineSpan> spans = SplitSpans(text);
  // The start of a 1-based line, or the text's end past the last one.
  auto line_start = [&](size_t line) {
    return line <= spans.size() ? spans[line - 1].start : text.size();
  };
  Text out;
  size_t copied = 0;
  for (size_t i = 0; i < script.entries.size(); ++i) {
    const RegScriptEntry& e = script.entries[i];
    if (e.kind != RegScriptEntry::Key && e.kind != RegScriptEntry::Value) continue;
    const RegEntryEdit change = edit(e);
    if (change.kind == RegEntryEdit::Keep) continue;
    if (change.kind == RegEntryEdit::SetString && (e.kind != RegScriptEntry::Value || !e.quoted))
      continue;
    const size_t first = spans[e.line - 1].start;
    out.append(text.substr(copied, first - copied));
    if (change.kind == RegEntryEdit::SetString) {
      out += u"\"" + EscapeRegString(e.name) + u"\"=\"" + EscapeRegString(change.value) + u"\"";
      copied = spans[e.last_line - 1].end;
    } else if (e.kind == RegScriptEntry::Key) {
      // The whole block: its values go with it, and the blank lines up to the next key.
      size_t next = i + 1;
      while (next < script.entries.size() && script.entries[next].kind != RegScriptEntry::Key &&
             script.entries[next].kind != RegScriptEntry::DeleteKey)
        ++next;
      copied = next < script.entries.size() ? line_start(script.entries[next].line)
                                            : line_start(script.entries[next - 1].last_line + 1);
      i = next - 1;
    } else {
      copied = line_start(e.last_line + 1);
    }
  }
  out.append(text.substr(copied));
  return out;
}

Text SetStringValues(TextView text, TextView name, TextView value,
                     bool (*keep)(const RegScriptEntry&)) {
  return EditStringValues(text, [&](const RegScriptEntry& e) -> std::optional<Text> {
    if (!EqualsNoCase(e.name, name) || (keep != nullptr && !keep(e))) return std::nullopt;
    return Text(value);
  });
}

}  // namespace fl
