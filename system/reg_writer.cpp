#include "system/reg_writer.h"

namespace fl {
namespace {

// Continuation lines end in CR LF like every other line of a script.
constexpr char16_t kBreak[] = u"\\\r\n";

// A trailing break goes first, then a trailing separator, leaving the last byte bare.
void TrimHexTail(Text& out, TextView separator) {
  if (EndsWith(out, kBreak)) out.resize(out.size() - (std::size(kBreak) - 1));
  if (!separator.empty() && EndsWith(out, separator)) out.resize(out.size() - separator.size());
}

// Text ended by exactly one NUL: the form a quoted string or WideTextToRegHex gives back.
bool IsPlainText(const Bytes& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const size_t last = data.size() / 2 - 1;
  for (size_t i = 0; i <= last; ++i)
    if ((data[2 * i] == 0 && data[2 * i + 1] == 0) != (i == last)) return false;
  return true;
}

// The characters before the terminator of plain text.
Text DecodeString(const Bytes& data) {
  Text text;
  text.reserve(data.size() / 2);
  for (size_t i = 0; i + 3 < data.size(); i += 2)
    text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  return text;
}

bool CarriedInScript(TextView name) {
  return name.find_first_of(u"\r\n", 0) == TextView::npos && name.find(u'\0') == TextView::npos;
}

void NoteGap(ExportGaps* gaps, TextView what) {
  if (gaps == nullptr) return;
  if (gaps->count++ == 0) gaps->first = ShownName(what);
}

void ExportKey(Registry& registry, RegRoot root, const Text& root_name, TextView head,
               const Text& relative, std::vector<Text>& lines, ExportGaps* gaps, bool with_caches) {
  const Text path = Text(head) + relative;
  const Text key_name = root_name + u"\\" + path;
  std::unique_ptr<RegistryKey> key;
  try {
    key = registry.Open(root, path, RegAccess::ReadOnly);
  } catch (const SystemError& e) {
    if (gaps == nullptr) throw;
    gaps->unreadable.push_back(key_name + u"（错误 " + ToText(e.Code()) + u"）");
    return;
  }
  if (!key) return;
  lines.emplace_back();
  lines.push_back(u"[" + key_name + u"]");
  for (const RegValue& v : key->ReadValues()) {
    if (!CarriedInScript(v.name)) {
      NoteGap(gaps, key_name + u" / " + v.name);
      continue;
    }
    AppendValueLine(lines, v.name, v.type, v.data);
  }
  // Listing the subkeys of a key without any costs no more than asking whether
  // it has any.
  for (const Text& sub : key->SubKeyNames()) {
    // Caches are rebuilt by the IDE and would only bloat the backup.
    if (!with_caches && sub.find(u"Cache") != Text::npos) continue;
    // Unescaped in a key line, a line break would start a line of its own.
    if (!CarriedInScript(sub)) {
      NoteGap(gaps, Text(key_name).append(u"\\").append(sub));
      continue;
    }
    Text below = relative;
    below.append(u"\\").append(sub);
    ExportKey(registry, root, root_name, head, below, lines, gaps, with_caches);
  }
}

}  // namespace

Text ShownName(TextView name) {
  Text out;
  out.reserve(name.size());
  for (char16_t c : name) {
    if (c == u'\r') {
      out += u"<CR>";
    } else if (c == u'\n') {
      out += u"<LF>";
    } else if (c == 0) {
      out += u"<NUL>";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

const char16_t* RegRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot:
      return u"HKEY_CLASSES_ROOT";
    case RegRoot::CurrentUser:
      return u"HKEY_CURRENT_USER";
    default:
      return u"HKEY_LOCAL_MACHINE";
  }
}

Text RegKeyLine(RegRoot root, TextView path) {
  return u"[" + Text(RegRootName(root)) + u"\\" + Text(path) + u"]";
}

Text RegDeleteValueLine(TextView name) {
  if (name.empty()) return u"@=-";
  Text line = u"\"";
  AppendEscapedRegString(line, name);
  return line + u"\"=-";
}

Text BytesToRegHex(const uint8_t* buffer, int last_index, TextView separator) {
  Text out;
  if (last_index < 0) return out;
  const size_t count = size_t(last_index) + 1;
  out.reserve(count * (2 + separator.size()) + count / 25 * 2);
  for (size_t k = 0; k < count; ++k) {
    AppendHexByte(out, buffer[k]);
    out.append(separator);
    if (k > 0 && k % 25 == 0) out.append(kBreak);
  }
  TrimHexTail(out, separator);
  return out;
}

Text BytesToRegHex(const Bytes& buffer, TextView separator) {
  return BytesToRegHex(buffer.data(), int(buffer.size()) - 1, separator);
}

Text WideTextToRegHex(TextView text, TextView separator) {
  Text out;
  out.reserve(text.size() * 2 * (2 + separator.size()) + text.size() / 12 * 2 + 8);
  size_t c = 0;
  auto put = [&](uint8_t b) {
    AppendHexByte(out, b);
    out.append(separator);
    if (++c % 25 == 0) out.append(kBreak);
  };
  for (uint8_t b : Utf16Bytes(text))
    put(b);
  TrimHexTail(out, separator);
  if (!out.empty()) out.append(separator);
  out.append(u"00");
  out.append(separator);
  out.append(u"00");
  return out;
}

void AppendValueLine(std::vector<Text>& lines, TextView name, uint32_t type, const Bytes& data) {
  Text line;
  if (name.empty()) {
    line = u"@=";
  } else {
    line.reserve(name.size() + 16 + data.size() * 3);
    line.push_back(u'"');
    AppendEscapedRegString(line, name);
    line.append(u"\"=");
  }
  switch (type) {
    case kRegSz: {
      // A line break has no escape in this format, and a quoted string ends at its first
      // NUL; the hex form keeps such data intact.
      if (data.empty()) {
        line.append(u"\"\"");
      } else if (!IsPlainText(data)) {
        line.append(u"hex(1):");
        line.append(BytesToRegHex(data, u","));
      } else if (const Text text = DecodeString(data); text.find_first_of(u"\r\n") != Text::npos) {
        line.append(u"hex(1):");
        line.append(WideTextToRegHex(text, u","));
      } else {
        line.push_back(u'"');
        AppendEscapedRegString(line, text);
        line.push_back(u'"');
      }
      break;
    }
    case kRegExpandSz:
      line.append(u"hex(2):");
      line.append(data.empty() || IsPlainText(data) ? WideTextToRegHex(DecodeString(data), u",")
                                                    : BytesToRegHex(data, u","));
      break;
    case kRegBinary:
      line.append(u"hex:");
      line.append(BytesToRegHex(data, u","));
      break;
    default:
      if (type == kRegDword && data.size() == 4) {
        const uint32_t v = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                           uint32_t(data[3]) << 24;
        line.append(u"dword:");
        line.append(HexText(v, 8));
      } else {
        line.append(u"hex(");
        line.append(HexText(type, 0, false));
        line.append(u"):");
        line.append(BytesToRegHex(data, u","));
      }
      break;
  }
  lines.push_back(std::move(line));
}

int TraversingReg(Registry& registry, RegRoot root, TextView key, std::vector<Text>& lines,
                  TextView head_key, ExportGaps* gaps, bool with_caches) {
  ExportKey(registry, root, RegRootName(root), head_key, Text(key), lines, gaps, with_caches);
  return 1;
}

}  // namespace fl
