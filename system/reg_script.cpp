#include "system/reg_script.h"

#include "system/utf16.h"

namespace fl {
namespace {

struct LineSpan {
  size_t start = 0, end = 0;  // the line without its break
};

std::vector<LineSpan> SplitSpans(TextView text) {
  std::vector<LineSpan> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t at = text.find_first_of(u"\r\n", start);
    if (at == TextView::npos) {
      lines.push_back({start, text.size()});
      break;
    }
    lines.push_back({start, at});
    start = at + (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1);
  }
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
  explicit Reader(TextView text) : text_(text), spans_(SplitSpans(text)) {}

  RegScript Read() {
    for (i_ = 0; i_ < spans_.size() && !script_.Refused(); ++i_) {
      const TextView raw = Line(i_);
      if (raw.find(u'\0') != TextView::npos) {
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
  TextView Line(size_t i) const {
    return text_.substr(spans_[i].start, spans_[i].end - spans_[i].start);
  }

  void Refuse(TextView expected) {
    if (script_.Refused()) return;
    // A NUL is shown, so that the message does not end at it.
    script_.refusal = {i_ + 1, ReplaceAllNoCase(TrimBlanks(Line(i_)), TextView(u"\0", 1), u"<NUL>"),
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
    script_.header_line = i_ + 1;
  }

  void ReadKey(TextView t) {
    if (t.size() < 2 || t.back() != u']') {
      Refuse(u"以 ] 结束的项行");
      return;
    }
    TextView body = t.substr(1, t.size() - 2);
    RegScriptEntry e;
    e.kind = RegScriptEntry::Key;
    if (!body.empty() && body.front() == u'-') {
      e.kind = RegScriptEntry::DeleteKey;
      body.remove_prefix(1);
    }
    if (body.find(u']') != TextView::npos) {
      Refuse(u"只有一个 ] 的项行");
      return;
    }
    if (!body.empty() && body.back() == u'\\') body.remove_suffix(1);
    const size_t slash = body.find(u'\\');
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
    if ((slash != TextView::npos && path.empty()) || StartsWith(path, u"\\") ||
        path.find(u"\\\\") != TextView::npos) {
      Refuse(u"没有连续反斜杠的项名");
      return;
    }
    e.line = e.last_line = i_ + 1;
    e.key = Text(body);
    e.known_root = found->known;
    e.root = found->root;
    e.path = Text(path);
    has_key_ = e.kind == RegScriptEntry::Key;
    script_.entries.push_back(std::move(e));
    key_index_ = script_.entries.size() - 1;
  }

  // A quoted text from its opening quote on; rest is what follows the closing quote.
  bool ReadQuoted(TextView t, Text& out, TextView& rest) {
    out.clear();
    for (size_t k = 1; k < t.size(); ++k) {
      const char16_t c = t[k];
      if (c == u'"') {
        rest = t.substr(k + 1);
        return true;
      }
      if (c == u'\\') {
        if (k + 1 >= t.size() || (t[k + 1] != u'\\' && t[k + 1] != u'"')) {
          Refuse(u"引号内只用 \\\\ 和 \\\" 两种转义");
          return false;
        }
        ++k;
      }
      out.push_back(t[k]);
    }
    Refuse(u"在本行闭合的引号");
    return false;
  }

  void ReadValue(TextView t) {
    RegScriptEntry e;
    TextView rest;
    if (t.front() == u'@') {
      rest = t.substr(1);
    } else if (!ReadQuoted(t, e.name, rest)) {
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
    e.line = i_ + 1;
    e.kind = RegScriptEntry::Value;
    if (!rest.empty() && rest.front() == u'"') {
      TextView after;
      if (!ReadQuoted(rest, e.string, after)) return;
      if (!EndsLine(after)) {
        Refuse(u"字符串之后只有空白或注释");
        return;
      }
      e.quoted = true;
      e.type = kRegSz;
      e.data = Utf16Bytes(e.string);
      e.data.insert(e.data.end(), {0, 0});
    } else if (!rest.empty() && rest.front() == u'-' && EndsLine(rest.substr(1))) {
      e.kind = RegScriptEntry::DeleteValue;
    } else if (StartsWith(rest, u"dword:")) {
      rest = SkipBlanks(rest.substr(6));
      uint32_t v = 0;
      if (!ReadHexNumber(rest, v) || !EndsLine(rest)) {
        Refuse(u"dword: 之后 1 到 8 位十六进制数字");
        return;
      }
      e.type = kRegDword;
      e.data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    } else if (StartsWith(rest, u"hex:")) {
      e.type = kRegBinary;
      if (!ReadHexList(rest.substr(4), e.data)) return;
    } else if (StartsWith(rest, u"hex(")) {
      rest.remove_prefix(4);
      if (!ReadHexNumber(rest, e.type) || !StartsWith(rest, u"):")) {
        Refuse(u"hex( 之后 1 到 8 位十六进制数字和 ):");
        return;
      }
      if (!ReadHexList(rest.substr(2), e.data)) return;
    } else {
      Refuse(u"= 之后的 \"字符串\"、-、dword:、hex: 或 hex(类型):");
      return;
    }
    e.last_line = i_ + 1;
    e.key = script_.entries[key_index_].key;
    e.known_root = script_.entries[key_index_].known_root;
    e.root = script_.entries[key_index_].root;
    e.path = script_.entries[key_index_].path;
    script_.entries.push_back(std::move(e));
  }

  // Bytes as pairs of hex digits between commas, blanks around them; ",\" at the end of a
  // line goes on at the next. A refusal names the line where the list breaks off.
  bool ReadHexList(TextView t, Bytes& out) {
    constexpr TextView kExpected = u"以逗号分隔的两位十六进制数，续行前以 ,\\ 结束";
    out.clear();
    bool after_comma = true;  // a byte may come, or a continuation
    for (;;) {
      t = SkipBlanks(t);
      if (after_comma && !t.empty() && t.front() == u'\\' && TrimBlanks(t.substr(1)).empty()) {
        if (i_ + 1 >= spans_.size()) {
          Refuse(u"续行");
          return false;
        }
        ++i_;
        t = Line(i_);
        if (TrimBlanks(t).empty()) {  // the list is cut short
          --i_;
          Refuse(u"续行");
          return false;
        }
        if (t.find(u'\0') != TextView::npos) {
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
      t = SkipBlanks(t.substr(2));
      after_comma = !t.empty() && t.front() == u',';
      if (after_comma) t.remove_prefix(1);
    }
    Refuse(kExpected);
    return false;
  }

  TextView text_;
  std::vector<LineSpan> spans_;
  size_t i_ = 0;
  RegScript script_;
  bool has_key_ = false;
  size_t key_index_ = 0;
};

}  // namespace

RegScript ReadRegScript(TextView text) { return Reader(text).Read(); }

Text RefusalText(const RegScriptRefusal& refusal) {
  return u"第" + ToText(uint32_t(refusal.line)) + u"行无法识别：" + refusal.found;
}

Text EditStringValues(TextView text,
                      const std::function<std::optional<Text>(const RegScriptEntry&)>& edit) {
  const RegScript script = ReadRegScript(text);
  const std::vector<LineSpan> spans = SplitSpans(text);
  Text out;
  size_t copied = 0;
  for (const RegScriptEntry& e : script.entries) {
    if (e.kind != RegScriptEntry::Value || !e.quoted) continue;
    const std::optional<Text> value = edit(e);
    if (!value) continue;
    const LineSpan& first = spans[e.line - 1];
    const LineSpan& last = spans[e.last_line - 1];
    out.append(text.substr(copied, first.start - copied));
    out += u"\"" + EscapeRegString(e.name) + u"\"=\"" + EscapeRegString(*value) + u"\"";
    copied = last.end;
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
