#include "templates/main_image.h"

#include "system/reg_text.h"
#include "system/utf16.h"

namespace fl {

namespace {

constexpr TextView kRootDirLine =
    u"\"RootDir\"=\"C:\\\\Program Files (x86)\\\\Embarcadero\\\\Studio\\\\22.0\\\\\"";

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The end of a quoted text starting at `from` (which holds the opening quote), after the
// closing quote; npos when it is not closed on the line.
size_t QuotedEnd(TextView line, size_t from) {
  for (size_t i = from + 1; i < line.size(); ++i) {
    if (line[i] == u'\\') {
      ++i;
    } else if (line[i] == u'"') {
      return i + 1;
    }
  }
  return TextView::npos;
}

// Hex bytes separated by commas, maybe ending in a backslash (more on the next line).
bool IsHexList(TextView data, bool& continued) {
  continued = !data.empty() && data.back() == u'\\';
  if (continued) data.remove_suffix(1);
  size_t i = 0;
  while (i < data.size() && data[i] == u' ')
    ++i;
  while (i < data.size()) {
    if (i + 1 >= data.size() || !IsHex(data[i]) || !IsHex(data[i + 1])) return false;
    i += 2;
    if (i == data.size()) break;
    if (data[i] != u',') return false;
    ++i;
  }
  return true;
}

// A value line: "name" or @, "=", then a string, dword:, hex: or hex(N):.
bool IsValueLine(TextView line, bool& continued) {
  continued = false;
  size_t at;
  if (!line.empty() && line[0] == u'@') {
    at = 1;
  } else if (!line.empty() && line[0] == u'"') {
    at = QuotedEnd(line, 0);
    if (at == TextView::npos) return false;
  } else {
    return false;
  }
  if (at >= line.size() || line[at] != u'=') return false;
  const TextView data = line.substr(at + 1);
  if (!data.empty() && data[0] == u'"') return QuotedEnd(data, 0) == data.size();
  if (StartsWith(data, u"dword:")) {
    if (data.size() != 14) return false;
    for (char16_t c : data.substr(6))
      if (!IsHex(c)) return false;
    return true;
  }
  size_t colon = TextView::npos;
  if (StartsWith(data, u"hex:")) {
    colon = 3;
  } else if (StartsWith(data, u"hex(")) {
    const size_t close = data.find(u"):");
    if (close == TextView::npos || close == 4) return false;
    for (char16_t c : data.substr(4, close - 4))
      if (!IsHex(c)) return false;
    colon = close + 1;
  } else {
    return false;
  }
  return IsHexList(data.substr(colon + 1), continued);
}

Text LineNumber(size_t index) { return u"第 " + ToText(uint32_t(index + 1)) + u" 行"; }

}  // namespace

Text DecodeMainImage(const Bytes& file) { return DecodeUtf16(file, 2); }

std::vector<Text> MainImageProblems(const Bytes& file) {
  std::vector<Text> problems;
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xFE || file.size() % 2 != 0) {
    problems.push_back(u"UTF-16LE 编码（文件开头的 FF FE 标记）");
    return problems;
  }
  const Text text = DecodeMainImage(file);
  // Lines at CR LF; a lone CR or LF is a fault of its own.
  std::vector<TextView> lines;
  size_t bad_break = TextView::npos;
  for (size_t start = 0;;) {
    const size_t at = text.find_first_of(u"\r\n", start);
    if (at == Text::npos) {
      lines.push_back(TextView(text).substr(start));
      break;
    }
    if (text[at] != u'\r' || at + 1 >= text.size() || text[at + 1] != u'\n') {
      if (bad_break == TextView::npos) bad_break = lines.size();
      lines.push_back(TextView(text).substr(start, at - start));
      start = at + 1;
      continue;
    }
    lines.push_back(TextView(text).substr(start, at - start));
    start = at + 2;
  }
  if (lines.empty() || lines[0] != kRegHeader)
    problems.push_back(u"第一行 \"Windows Registry Editor Version 5.00\"");
  if (bad_break != TextView::npos)
    problems.push_back(u"CR LF 换行（" + LineNumber(bad_break) + u"的换行不是 CR LF）");

  const Text root = Text(kImageRootKey);
  bool in_version = false, in_updates = false, continued = false;
  bool version = false, rootdir = false, owner = false, company = false, update = false;
  size_t damaged = TextView::npos, outside = TextView::npos;
  for (size_t i = 1; i < lines.size(); ++i) {
    const TextView line = lines[i];
    if (continued) {
      const size_t indent = line.find_first_not_of(u' ');
      if (indent == TextView::npos || !IsHexList(line.substr(indent), continued)) {
        if (damaged == TextView::npos) damaged = i;
        continued = false;
      }
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == u'[') {
      if (line.back() != u']' || line.size() < 3) {
        if (damaged == TextView::npos) damaged = i;
        continue;
      }
      const TextView key = line.substr(1, line.size() - 2);
      if (!EqualsNoCase(key, root) &&
          !(key.size() > root.size() && EqualsNoCase(key.substr(0, root.size() + 1), root + u"\\")))
        if (outside == TextView::npos) outside = i;
      in_version = EqualsNoCase(key, kImageVersionKey);
      in_updates = EqualsNoCase(key, Text(kImageVersionKey) + u"\\InstalledUpdates");
      version = version || in_version;
      continue;
    }
    if (!IsValueLine(line, continued)) {
      if (damaged == TextView::npos) damaged = i;
      continue;
    }
    if (in_version) {
      rootdir = rootdir || EqualsNoCase(line, kRootDirLine);
      owner = owner || StartsWith(line, u"\"RegOwner\"=\"");
      company = company || line == u"\"RegCompany\"=\"\"";
    }
    if (in_updates) update = update || line == u"\"Main Product Update\"=\"\"";
  }
  if (continued && damaged == TextView::npos) damaged = lines.size() - 1;
  if (damaged != TextView::npos)
    problems.push_back(u"完整的键和值（" + LineNumber(damaged) + u"不是键、值或其续行）");
  if (outside != TextView::npos)
    problems.push_back(u"只写 " + root + u" 下的键（" + LineNumber(outside) + u"不是）");
  if (!version) problems.push_back(u"版本键 [" + Text(kImageVersionKey) + u"]");
  if (version && !rootdir) problems.push_back(u"版本键中的 " + Text(kRootDirLine));
  if (version && !owner) problems.push_back(u"版本键中的 \"RegOwner\" 一行");
  if (version && !company) problems.push_back(u"版本键中的 \"RegCompany\"=\"\"");
  if (!update) problems.push_back(u"InstalledUpdates 键中的 \"Main Product Update\"=\"\"");
  return problems;
}

Text MainImage::Describe() const {
  return Captured() ? u"captured registry image " + source : Text(kBuiltInMainImage);
}

void UseMainImage(const MainImage& image, TextView regPath, bool is64, PreparedRegTexts& texts) {
  if (!image.Captured()) return;
  texts.FRegBDSAdd = PrepareMainImage(image.text, regPath, is64);
  texts.FMainImage = image.Describe();
}

bool ChooseMainImage(FileSystem& files, UserInterface& ui, TextView FPath, MainImage& image) {
  image = MainImage{};
  const Text path = Text(FPath) + u"\\" + Text(kCapturedImageFile);
  if (!files.FileExists(path)) return true;
  const Bytes bytes = files.ReadFile(path);
  const std::vector<Text> problems = MainImageProblems(bytes);
  if (!problems.empty()) {
    Text message = u"捕获的注册表映像不能使用：\n" + path + u"\n\n它缺少：";
    for (const Text& p : problems)
      message += u"\n- " + p;
    message +=
        u"\n\n没有做任何更改。请在已安装的 RAD Studio 11 中重新运行 fernlight.exe /capture，"
        u"或删除这个文件以使用内置的映像。";
    ui.ShowMessage(message, MessageIcon::Error);
    return false;
  }
  image.source = path;
  image.text = DecodeMainImage(bytes);
  return true;
}

}  // namespace fl
