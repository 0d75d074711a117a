#include "templates/main_image.h"

#include "system/reg_script.h"
#include "system/utf16.h"

namespace fl {

namespace {

// Line positions are kept from 0 in the checks below and shown from 1.
Text LineNumber(size_t index) { return u"第 " + ToText(uint32_t(index + 1)) + u" 行"; }

}  // namespace

Text CapturedImageFile(const VersionInfo& version) {
  return u"Extra\\ConfigOrg\\Captured BDS " + Text(BdsNumber(version)) + u" registry.reg";
}

Text ImageVersionKey(const VersionInfo& version) {
  return u"HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\" + Text(version.branch);
}

Text DecodeMainImage(const Bytes& file) { return DecodeUtf16(file, 2); }

std::vector<Text> MainImageProblems(const Bytes& file, const VersionInfo& v) {
  // The RootDir greening rewrites: a quoted string in the default-location form.
  const Text root_dir = DefaultInstallFolder(v) + u"\\";
  const Text version_key = ImageVersionKey(v);
  std::vector<Text> problems;
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xFE || file.size() % 2 != 0) {
    problems.push_back(u"UTF-16LE 编码（文件开头的 FF FE 标记）");
    return problems;
  }
  const Text text = DecodeMainImage(file);
  // Lines at CR LF; a lone CR or LF is a fault of its own.
  size_t bad_break = TextView::npos, line = 0;
  for (size_t at = 0; at < text.size() && bad_break == TextView::npos; ++at) {
    if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n') {
      ++at;
      ++line;
    } else if (text[at] == u'\r' || text[at] == u'\n') {
      bad_break = line;
    }
  }
  const RegScript script = ReadRegScript(text);
  if (script.format != RegScriptFormat::Version5 || script.header_line != 1)
    problems.push_back(u"第一行 \"" + Text(kRegHeader) + u"\"");
  if (bad_break != TextView::npos)
    problems.push_back(u"CR LF 换行（" + LineNumber(bad_break) + u"的换行不是 CR LF）");

  const Text root = Text(kImageRootKey);
  bool version = false, rootdir = false, owner = false, company = false, update = false;
  size_t damaged = script.Refused() && script.format != RegScriptFormat::None
                       ? script.refusal.line - 1
                       : TextView::npos;
  size_t outside = TextView::npos;
  for (const RegScriptEntry& e : script.entries) {
    const bool in_version = EqualsNoCase(e.key, version_key);
    const bool in_updates = EqualsNoCase(e.key, version_key + u"\\InstalledUpdates");
    switch (e.kind) {
      case RegScriptEntry::DeleteKey:
        if (outside == TextView::npos) outside = e.line - 1;
        continue;
      case RegScriptEntry::DeleteValue:
        if (damaged == TextView::npos || e.line - 1 < damaged) damaged = e.line - 1;
        continue;
      case RegScriptEntry::Key:
        if (!EqualsNoCase(e.key, root) &&
            !(e.key.size() > root.size() &&
              EqualsNoCase(TextView(e.key).substr(0, root.size() + 1), root + u"\\")))
          if (outside == TextView::npos) outside = e.line - 1;
        version = version || in_version;
        continue;
      case RegScriptEntry::Value:
        break;
    }
    if (!e.quoted) continue;
    if (in_version) {
      rootdir = rootdir || (EqualsNoCase(e.name, u"RootDir") && EqualsNoCase(e.string, root_dir));
      owner = owner || EqualsNoCase(e.name, u"RegOwner");
      company = company || (EqualsNoCase(e.name, u"RegCompany") && e.string.empty());
    }
    if (in_updates)
      update = update || (EqualsNoCase(e.name, u"Main Product Update") && e.string.empty());
  }
  if (damaged != TextView::npos)
    problems.push_back(u"完整的键和值（" + LineNumber(damaged) + u"不是键、值或其续行）");
  if (outside != TextView::npos)
    problems.push_back(u"只写 " + root + u" 下的键（" + LineNumber(outside) + u"不是）");
  if (!version) problems.push_back(u"版本键 [" + version_key + u"]");
  if (version && !rootdir)
    problems.push_back(u"版本键中的 \"RootDir\"=\"" + EscapeRegString(root_dir) + u"\"");
  if (version && !owner) problems.push_back(u"版本键中的 \"RegOwner\" 一行");
  if (version && !company) problems.push_back(u"版本键中的 \"RegCompany\"=\"\"");
  if (!update) problems.push_back(u"InstalledUpdates 键中的 \"Main Product Update\"=\"\"");
  return problems;
}

Text MainImage::Describe() const {
  return Captured() ? u"捕获的映像 " + source : Text(kBuiltInMainImage);
}

void UseMainImage(const MainImage& image, TextView reg_path, bool is64, PreparedRegTexts& texts,
                  const VersionInfo& version) {
  if (!image.Captured()) return;
  texts.bds_add = PrepareMainImage(image.text, reg_path, is64, version);
  texts.main_image = image.Describe();
}

bool ChooseMainImage(FileSystem& files, UserInterface& ui, TextView program_folder,
                     MainImage& image, const VersionInfo& version) {
  image = MainImage{};
  const Text path = Text(program_folder) + u"\\" + CapturedImageFile(version);
  if (!files.FileExists(path)) return true;
  const Bytes bytes = files.ReadFile(path);
  const std::vector<Text> problems = MainImageProblems(bytes, version);
  if (!problems.empty()) {
    Text message = u"捕获的注册表映像不能使用：\n" + path + u"\n\n它缺少：";
    for (const Text& p : problems)
      message += u"\n- " + p;
    message += u"\n\n没有做任何更改。请在已安装的 " + Text(version.product) +
               u" 中重新运行 fernlight.exe /capture，"
               u"或删除这个文件以使用内置的映像。";
    ui.ShowMessage(message, MessageIcon::Error);
    return false;
  }
  image.source = path;
  image.text = DecodeMainImage(bytes);
  return true;
}

}  // namespace fl
