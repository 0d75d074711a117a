#include "capture/capture.h"

#include <algorithm>

#include "record/mark.h"
#include "system/folders.h"
#include "system/reg_script.h"
#include "system/reg_text.h"
#include "system/reg_writer.h"
#include "system/utf16.h"
#include "system/versions.h"
#include "templates/main_image.h"
#include "templates/store.h"

namespace fl {

namespace {

// The 32-bit view, which a 32-bit process sees on either bitness.
constexpr TextView kEmbarcadero = u"SOFTWARE\\Embarcadero";
// What is captured is the installation of the version greening writes keys for.
const VersionInfo& Captured() { return GreenedVersion(); }
// Its product key, and the same below SOFTWARE\Embarcadero ("\BDS\<n>").
Text VersionPath() { return ProductKey(Captured()); }
Text VersionBelowEmbarcadero() { return VersionPath().substr(kEmbarcadero.size()); }
Text Product() { return Text(Captured().product); }

bool IsWordChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What may follow a folder for the match to be the whole folder.
bool EndsFolder(TextView text, size_t at) {
  if (at >= text.size()) return true;
  switch (text[at]) {
    case u'\\':
    case u'/':
    case u';':
    case u'"':
    case u'\'':
    case u',':
    case u'\0':
    case u'\r':
    case u'\n':
    case u'\t':
      return true;
    default:
      return false;
  }
}

bool MatchesAt(TextView text, size_t at, TextView folder) {
  if (folder.size() > text.size() - at) return false;
  for (size_t k = 0; k < folder.size(); ++k)
    if (AsciiLower(text[at + k]) != AsciiLower(folder[k])) return false;
  return true;
}

// The package folders below a catalogue take the names of the build the Android defaults
// of the program point to.
Text RenameAndroidPackages(Text text) {
  const Text number = Text(BdsNumber(Captured())) + u".";
  for (const Text& package : {u"\\CatalogRepository\\AndroidSDK-2525-" + number,
                              u"\\CatalogRepository\\AndroidNDK-21-" + number}) {
    for (size_t at = FindNoCase(text, package); at != Text::npos;
         at = FindNoCase(text, package, at + 1)) {
      const size_t from = at + package.size() - number.size();  // at the branch's number
      size_t end = at + package.size();
      while (end < text.size() && ((text[end] >= u'0' && text[end] <= u'9') || text[end] == u'.'))
        ++end;
      text.replace(from, end - from, Captured().build);
    }
  }
  return text;
}

Text Folder(Environment& env, TextView variable) {
  return NormalizeDirPath(env.Variable(variable), false);
}

Text FirstSet(Environment& env, TextView a, TextView b) {
  Text value = Folder(env, a);
  return value.empty() ? Folder(env, b) : value;
}

// Bytes of a string value with its text in default-location forms; other types and
// values that need no change keep their bytes.
Bytes ValueData(uint32_t type, const Bytes& data, const std::vector<FolderForm>& folders) {
  if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz) return data;
  const Text units = DecodeUtf16(data);
  const Text text = ToDefaultLocations(units, folders);
  if (text == units) return data;
  Bytes out = Utf16Bytes(text);
  if (data.size() % 2 != 0) out.push_back(data.back());
  return out;
}

Bytes EmptyString() { return Bytes{0, 0}; }

class ImageWriter {
 public:
  ImageWriter(Registry& registry, const std::vector<FolderForm>& folders)
      : registry_(registry), folders_(folders) {
    lines_.push_back(Text(kRegHeader));
  }

  // The key line alone, for a parent whose own values are not part of the image.
  void KeyLine(TextView relative) {
    lines_.emplace_back();
    lines_.push_back(u"[" + Text(kImageRootKey) + Text(relative) + u"]");
    ++keys_;
  }

  // The key and its values; with `below`, every key beneath it too. False when it does
  // not exist.
  bool Branch(TextView relative, bool below) {
    auto key = registry_.Open(RegRoot::LocalMachine, Text(kEmbarcadero) + Text(relative),
                              RegAccess::ReadOnly);
    if (!key) return false;
    KeyLine(relative);
    const bool version = EqualsNoCase(relative, VersionBelowEmbarcadero());
    const bool updates = EqualsNoCase(relative, VersionBelowEmbarcadero() + u"\\InstalledUpdates");
    std::vector<RegValue> values = key->ReadValues();
    if (version) {
      // The owner and organisation are the user's, filled in at greening; a machine's own
      // are not carried.
      Set(values, u"RegOwner", EmptyString());
      Set(values, u"RegCompany", EmptyString());
    }
    if (updates) Set(values, u"Main Product Update", EmptyString());
    for (const RegValue& v : values) {
      AppendValueLine(lines_, ToDefaultLocations(v.name, folders_), v.type,
                      ValueData(v.type, v.data, folders_));
      ++values_;
    }
    if (!below) return true;
    bool has_updates = false;
    for (const Text& sub : key->SubKeyNames()) {
      has_updates = has_updates || (version && EqualsNoCase(sub, u"InstalledUpdates"));
      Branch(Text(relative) + u"\\" + sub, true);
    }
    if (version && !has_updates) {
      KeyLine(Text(relative) + u"\\InstalledUpdates");
      lines_.push_back(u"\"Main Product Update\"=\"\"");
      ++values_;
    }
    return true;
  }

  // CR LF throughout, hex continuations included; no line break after the last line.
  Text Joined() const {
    Text out = JoinLinesCrLf(lines_);
    out.resize(out.size() - 2);
    return out;
  }
  size_t Keys() const { return keys_; }
  size_t Values() const { return values_; }

 private:
  static void Set(std::vector<RegValue>& values, TextView name, Bytes data) {
    for (RegValue& v : values) {
      if (EqualsNoCase(v.name, name)) {
        v.type = kRegSz;
        v.data = std::move(data);
        return;
      }
    }
    values.push_back(RegValue{Text(name), kRegSz, std::move(data)});
  }

  Registry& registry_;
  const std::vector<FolderForm>& folders_;
  std::vector<Text> lines_;
  size_t keys_ = 0, values_ = 0;
};

constexpr TextView kNoFileWritten = u"没有写入任何文件。";

// The keys below the version key that the built-in templates write, relative to it and in
// lower case.
std::vector<Text> BuiltInVersionKeys() {
  Text version = VersionPath();
  for (char16_t& c : version)
    c = AsciiLower(c);
  std::vector<Text> keys;
  const TemplateStore store;
  for (size_t i = 0; i < store.Count(); ++i) {
    if (store.Name(i).empty() || store.Name(i).back() != u'+') continue;
    for (const RegScriptEntry& e : ReadRegScript(store.Get(store.Name(i))).entries) {
      if (e.kind != RegScriptEntry::Key || e.root != RegRoot::LocalMachine) continue;
      Text path = ReplaceAllNoCase(e.path, u"\\WOW6432Node", u"");
      for (char16_t& c : path)
        c = AsciiLower(c);
      if (path.size() > version.size() && StartsWith(path, version) &&
          path[version.size()] == u'\\')
        keys.push_back(path.substr(version.size()));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// True when no key below the version key's `relative` lies outside the built-in keys.
bool NoKeyBeyond(Registry& registry, const Text& relative, const std::vector<Text>& built_in) {
  auto key = registry.Open(RegRoot::LocalMachine, VersionPath() + relative, RegAccess::ReadOnly);
  if (!key) return true;
  for (const Text& sub : key->SubKeyNames()) {
    Text path = relative;
    path.append(u"\\").append(sub);
    for (char16_t& c : path)
      c = AsciiLower(c);
    if (!std::binary_search(built_in.begin(), built_in.end(), path) ||
        !NoKeyBeyond(registry, path, built_in))
      return false;
  }
  return true;
}

// A folder greened without a mark (by an earlier version) holds the built-in image in its
// version key and nothing beyond it; an installation holds thousands of keys the built-in
// image lacks (the package catalogue, the update level's settings).
bool HoldsOnlyTheBuiltInImage(Registry& registry) {
  return registry.Open(RegRoot::LocalMachine, VersionPath(), RegAccess::ReadOnly) &&
         NoKeyBeyond(registry, Text(), BuiltInVersionKeys());
}

// Why a greened folder is refused: who greened it, and how that shows.
Text GreenedMessage(TextView program_folder, TextView who) {
  return u"这个文件夹是" + Text(who) + u"，不是安装程序安装的 " + Product() + u"：\n" +
         Text(program_folder) +
         u"\n它的注册表是绿化时写入的，捕获只会把本程序内置的草图当作安装的映像复制回来。\n"
         u"请在用安装程序安装的 " +
         Product() + u" 的根目录中运行 fernlight.exe /capture。" + Text(kNoFileWritten);
}

}  // namespace

std::vector<FolderForm> MachineFolderForms(Environment& env, TextView program_folder) {
  std::vector<FolderForm> forms;
  auto add = [&forms](const Text& real, TextView suffix, TextView default_form) {
    if (real.empty()) return;
    forms.push_back({real + Text(suffix), Text(default_form)});
  };
  // The shared folders as the system names them: PUBLIC and ALLUSERSPROFILE are the user's
  // to set, and the image goes into the machine's keys.
  Text documents, data;
  try {
    documents = NormalizeDirPath(env.PublicDocumentsFolder(), false);
    data = NormalizeDirPath(env.ProgramDataFolder(), false);
  } catch (const SystemError&) {
    // a system that does not name them: their paths stay as they are
  }
  const Text install = DefaultInstallFolder(Captured());
  add(NormalizeDirPath(program_folder, false), u"", install);
  if (!documents.empty()) {
    add(documents, u"\\" + StudioFolder(Captured()) + u"\\CatalogRepository",
        install + u"\\CatalogRepository");
    add(documents, u"", u"C:\\Users\\Public\\Documents");
  }
  add(data, u"", u"C:\\ProgramData");
  add(FirstSet(env, u"CommonProgramFiles(x86)", u"CommonProgramFiles"), u"\\Borland Shared",
      u"C:\\Program Files (x86)\\Common Files\\Borland Shared");
  add(FirstSet(env, u"ProgramW6432", u"ProgramFiles"), u"\\Eclipse Adoptium",
      u"C:\\Program Files\\Eclipse Adoptium");
  // The longest first, so that a folder inside another one is taken whole.
  std::stable_sort(forms.begin(), forms.end(), [](const FolderForm& a, const FolderForm& b) {
    return a.real.size() > b.real.size();
  });
  return forms;
}

Text ToDefaultLocations(TextView text, const std::vector<FolderForm>& folders) {
  Text out;
  size_t copied = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0 && IsWordChar(text[i - 1])) continue;
    for (const FolderForm& f : folders) {
      if (f.real.empty() || !MatchesAt(text, i, f.real) || !EndsFolder(text, i + f.real.size()))
        continue;
      out.append(text.substr(copied, i - copied));
      out.append(f.default_form);
      copied = i + f.real.size();
      i = copied - 1;
      break;
    }
  }
  if (copied == 0) return RenameAndroidPackages(Text(text));
  out.append(text.substr(copied));
  return RenameAndroidPackages(std::move(out));
}

Outcome CaptureInstalledImage(Services& sv, CaptureCounts* counts) {
  Outcome result;
  const Text exe = sv.env.ExecutablePath();
  const Text program_folder = FolderOf(exe);
  const auto lock = TakeRunLock(sv, program_folder, result.refusal);
  if (!lock) return result;
  result.refusal = RunRefusal::Precondition;
  // Nothing written, and the message says why.
  const auto refused = [&result](Text message) {
    result.message = std::move(message);
    result.message_icon = MessageIcon::Error;
    return result;
  };

  GreenMark mark;
  if (ReadMark(sv.registry, program_folder, mark)) {
    return refused(GreenedMessage(program_folder, u"本程序绿化的（注册表中有它的绿化标记）"));
  }

  auto version = sv.registry.Open(RegRoot::LocalMachine, VersionPath(), RegAccess::ReadOnly);
  const Text root = version ? NormalizeDirPath(version->ReadString(u"RootDir"), false) : Text();
  version.reset();
  if (root.empty()) {
    return refused(u"没有找到已安装的 " + Product() + u"：注册表中没有 HKEY_LOCAL_MACHINE\\" +
                   VersionPath() + u" 及其 RootDir。\n请把本程序放在已安装的 " + Product() +
                   u" 的根目录中，再运行 fernlight.exe /capture。" + Text(kNoFileWritten));
  }
  if (!EqualsNoCase(root, program_folder)) {
    return refused(u"本程序所在的文件夹不是已安装的 " + Product() + u"：\n" + program_folder +
                   u"\n已安装的 " + Product() + u" 在：\n" + root +
                   u"\n请把本程序放到那个文件夹中，再运行 fernlight.exe /capture。" +
                   Text(kNoFileWritten));
  }
  if (HoldsOnlyTheBuiltInImage(sv.registry)) {
    return refused(
        GreenedMessage(program_folder, u"本程序的早期版本绿化的（版本键 HKEY_LOCAL_MACHINE\\" +
                                           VersionPath() + u" 中只有内置映像的键）"));
  }

  const std::vector<FolderForm> folders = MachineFolderForms(sv.env, program_folder);
  ImageWriter writer(sv.registry, folders);
  writer.KeyLine(u"");
  writer.KeyLine(u"\\BDS");
  writer.Branch(VersionBelowEmbarcadero(), true);
  writer.Branch(u"\\Borland Shared", true);
  writer.Branch(u"\\FireDAC", true);
  // Of InterBase only the instance the IDE installs, with the keys above it.
  if (sv.registry.Open(RegRoot::LocalMachine, Text(kEmbarcadero) + u"\\InterBase\\Servers\\gds_db",
                       RegAccess::ReadOnly)) {
    writer.KeyLine(u"\\InterBase");
    writer.Branch(u"\\InterBase\\Servers", false);
    writer.Branch(u"\\InterBase\\Servers\\gds_db", true);
  }
  writer.Branch(u"\\Locales", true);
  const Text text = writer.Joined();

  // What greening will check, checked before anything is written.
  Bytes bytes{0xFF, 0xFE};
  AppendUtf16(bytes, text + u"\r\n");
  const std::vector<Text> problems = MainImageProblems(bytes);
  if (!problems.empty()) {
    Text message = u"捕获的注册表映像不完整，缺少：";
    for (const Text& p : problems)
      message += u"\n- " + p;
    return refused(message + u"\n" + Text(kNoFileWritten));
  }

  const Text path = program_folder + u"\\" + CapturedImageFile();
  // The folder may be one that other users can write: the file goes there through no link,
  // its folders made or found and held while it is written.
  const auto held =
      sv.files.HoldFolders(program_folder, program_folder + u"\\Extra\\ConfigOrg", true);
  sv.files.WriteFile(path, bytes);
  result = CompletedOutcome();
  result.files_written = {path};
  if (counts != nullptr) *counts = {writer.Keys(), writer.Values()};
  result.message = u"已从已安装的 " + Product() + u" 捕获注册表映像：\n" + path + u"\n共 " +
                   ToText(uint32_t(writer.Keys())) + u" 个键、" +
                   ToText(uint32_t(writer.Values())) +
                   u" 个值。\n把 RAD Studio 文件夹连同这个文件一起复制；"
                   u"绿化时会用它代替内置的映像。";
  result.message_icon = MessageIcon::Information;
  return result;
}

}  // namespace fl
