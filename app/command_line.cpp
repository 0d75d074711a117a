#include "app/command_line.h"

#include <initializer_list>

namespace fl {

namespace {

enum class Kind { Command, CommandWithFile, OnOff, Path, Name, Mode, Assoc, Versions, Flag };

struct SwitchInfo {
  TextView name;
  Kind kind;
  Command command;  // for the commands: which one; otherwise unused
  std::initializer_list<Command> with;
};

constexpr Command G = Command::Green, U = Command::UnGreen, B = Command::Backup,
                  R = Command::Restore, C = Command::Capture;

// clang-format off
const SwitchInfo kSwitches[] = {
    {u"green", Kind::Command, Command::Green, {}},
    {u"ungreen", Kind::Command, Command::UnGreen, {}},
    {u"backup", Kind::Command, Command::Backup, {}},
    {u"restore", Kind::CommandWithFile, Command::Restore, {}},
    {u"capture", Kind::Command, Command::Capture, {}},
    {u"status", Kind::Command, Command::Status, {}},
    {u"?", Kind::Command, Command::Usage, {}},
    {u"assoc", Kind::Assoc, {}, {G}},
    {u"cpp", Kind::OnOff, {}, {G}},
    {u"help", Kind::OnOff, {}, {G, U}},
    {u"idefixpack", Kind::OnOff, {}, {G}},
    {u"speedpack", Kind::OnOff, {}, {G}},
    {u"shortcuts", Kind::OnOff, {}, {G}},
    {u"checkandroid", Kind::OnOff, {}, {G}},
    {u"android", Kind::OnOff, {}, {G}},
    {u"jdk", Kind::Path, {}, {G}},
    {u"sdk", Kind::Path, {}, {G}},
    {u"ndk", Kind::Path, {}, {G}},
    {u"mode", Kind::Mode, {}, {G}},
    {u"owner", Kind::Name, {}, {G}},
    {u"company", Kind::Name, {}, {G}},
    {u"securefolder", Kind::OnOff, {}, {G, U}},
    {u"versions", Kind::Versions, {}, {B}},
    {u"env", Kind::OnOff, {}, {B}},
    {u"to", Kind::Path, {}, {B}},
    {u"fresh", Kind::Flag, {}, {R}},
    {u"log", Kind::Path, {}, {G, U, B, R, C}},
    {u"yes", Kind::Flag, {}, {G, U, B, R, C}},
};
// clang-format on

const SwitchInfo* FindSwitch(TextView name) {
  for (const SwitchInfo& s : kSwitches)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

Text Slash(TextView name) { return u"/" + Text(name); }

// The name an association item is known by: the text before its bracket.
Text ItemName(TextView item) { return Text(item.substr(0, item.find(u'('))); }

std::vector<Text> SplitCommas(TextView text) {
  std::vector<Text> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(u',', start);
    parts.emplace_back(
        text.substr(start, comma == TextView::npos ? TextView::npos : comma - start));
    if (comma == TextView::npos) return parts;
    start = comma + 1;
  }
}

class Parser {
 public:
  explicit Parser(const CommandLineFacts& facts) : facts_(facts) {}

  ParsedCommandLine Run(const std::vector<Text>& args) {
    ParsedCommandLine result;
    for (const Text& arg : args)
      if (!Take(arg)) return Refused();
    if (!args.empty() && !Finish()) return Refused();
    result.valid = true;
    result.line = std::move(line_);
    return result;
  }

 private:
  ParsedCommandLine Refused() {
    ParsedCommandLine result;
    result.error = std::move(error_);
    return result;
  }

  bool Fail(Text why) {
    error_ = std::move(why);
    return false;
  }

  bool Take(const Text& arg) {
    if (arg.size() < 2 || (arg[0] != u'/' && arg[0] != u'-'))
      return Fail(u"无法识别的参数：" + arg + u"（开关以 / 或 - 开头）");
    const size_t colon = arg.find(u':');
    const TextView name = TextView(arg).substr(1, colon == Text::npos ? Text::npos : colon - 1);
    const bool has_value = colon != Text::npos;
    const Text value = has_value ? arg.substr(colon + 1) : Text();
    const SwitchInfo* s = FindSwitch(name);
    if (s == nullptr) return Fail(u"无法识别的开关：" + arg);
    for (const SwitchInfo* seen : seen_)
      if (seen == s) return Fail(u"开关重复：" + Slash(s->name));
    seen_.push_back(s);
    return Value(*s, has_value, value);
  }

  bool NoValue(const SwitchInfo& s, bool has_value) {
    if (has_value) return Fail(Slash(s.name) + u" 不带值");
    return true;
  }

  bool NeedValue(const SwitchInfo& s, bool has_value, const Text& value, TextView what) {
    if (!has_value || value.empty()) return Fail(Slash(s.name) + u" 缺少值（" + Text(what) + u"）");
    return true;
  }

  bool Value(const SwitchInfo& s, bool has_value, const Text& value) {
    switch (s.kind) {
      case Kind::Command:
        if (!NoValue(s, has_value)) return false;
        return SetCommand(s);
      case Kind::CommandWithFile:
        if (!NeedValue(s, has_value, value, u"备份文件")) return false;
        line_.restore_file = value;
        return SetCommand(s);
      case Kind::Flag:
        if (!NoValue(s, has_value)) return false;
        if (s.name == u"yes") line_.yes = true;
        if (s.name == u"fresh") line_.fresh = true;
        return true;
      case Kind::OnOff:
        return OnOff(s, has_value, value);
      case Kind::Path:
        if (!NeedValue(s, has_value, value, u"路径")) return false;
        if (s.name == u"log" || s.name == u"to") {
          // What the program writes there is written only on a full path, walked from its
          // drive or share (a relative one would hang on the folder it happens to start in).
          const Text path = ReplaceAllNoCase(value, u"/", u"\\");
          if (FullPathRoot(path).empty())
            return Fail(Slash(s.name) + u" 需要完整路径（以盘符或 \\\\服务器\\共享 开头）：" +
                        value);
          PathOf(s.name) = path;
          return true;
        }
        PathOf(s.name) = value;
        return true;
      case Kind::Name:
        if (!has_value)
          return Fail(Slash(s.name) + u" 缺少值（名称，可为空：" + Slash(s.name) + u":）");
        (s.name == u"owner" ? line_.owner : line_.company) = value;
        return true;
      case Kind::Mode:
        if (!NeedValue(s, has_value, value, u"enhanced 或 original")) return false;
        if (EqualsNoCase(value, u"enhanced")) {
          line_.original_mode = false;
        } else if (EqualsNoCase(value, u"original")) {
          line_.original_mode = true;
        } else {
          return Fail(u"/mode 的值只能是 enhanced 或 original：" + value);
        }
        return true;
      case Kind::Assoc:
        if (!NeedValue(s, has_value, value, u"all、none 或扩展名列表")) return false;
        return Assoc(value);
      case Kind::Versions:
        if (!NeedValue(s, has_value, value, u"all 或版本列表")) return false;
        return Versions(value);
    }
    return Fail(u"无法识别的开关：" + Slash(s.name));
  }

  bool SetCommand(const SwitchInfo& s) {
    if (command_ != nullptr)
      return Fail(u"一次只能给一个命令：" + Slash(command_->name) + u" 和 " + Slash(s.name));
    command_ = &s;
    line_.command = s.command;
    return true;
  }

  bool OnOff(const SwitchInfo& s, bool has_value, const Text& value) {
    if (!NeedValue(s, has_value, value, u"on 或 off")) return false;
    bool on = false;
    if (EqualsNoCase(value, u"on")) {
      on = true;
    } else if (!EqualsNoCase(value, u"off")) {
      return Fail(Slash(s.name) + u" 的值只能是 on 或 off：" + value);
    }
    const TextView n = s.name;
    std::optional<bool>& target = n == u"cpp"            ? line_.cpp
                                  : n == u"help"         ? line_.help
                                  : n == u"idefixpack"   ? line_.idefixpack
                                  : n == u"speedpack"    ? line_.speedpack
                                  : n == u"shortcuts"    ? line_.shortcuts
                                  : n == u"android"      ? line_.android
                                  : n == u"env"          ? line_.env
                                  : n == u"securefolder" ? line_.secure_folder
                                                         : line_.check_android;
    target = on;
    return true;
  }

  std::optional<Text>& PathOf(TextView n) {
    return n == u"jdk"   ? line_.jdk
           : n == u"sdk" ? line_.sdk
           : n == u"ndk" ? line_.ndk
           : n == u"to"  ? line_.to
                         : line_.log;
  }

  bool Assoc(const Text& value) {
    AssocChoice choice;
    if (EqualsNoCase(value, u"all")) {
      choice.kind = AssocChoice::Kind::All;
    } else if (EqualsNoCase(value, u"none")) {
      choice.kind = AssocChoice::Kind::None;
    } else {
      choice.kind = AssocChoice::Kind::List;
      for (const Text& part : SplitCommas(value)) {
        const Text ext = part.empty() || part[0] == u'.' ? part : u"." + part;
        const Text found = FindItem(ext);
        if (part.empty() || found.empty())
          return Fail(u"/assoc 中无法识别的扩展名：" + (part.empty() ? Text(u"（空）") : part));
        for (const Text& e : choice.extensions)
          if (e == found) return Fail(u"/assoc 中扩展名重复：" + part);
        choice.extensions.push_back(found);
      }
    }
    line_.assoc = std::move(choice);
    return true;
  }

  Text FindItem(TextView ext) const {
    for (const auto* list : {&facts_.delphi_items, &facts_.cbuilder_items})
      for (const Text& item : *list)
        if (EqualsNoCase(ItemName(item), ext)) return ItemName(item);
    return Text();
  }

  bool IsCBuilderExtension(TextView ext) const {
    for (const Text& item : facts_.cbuilder_items)
      if (ItemName(item) == ext) return true;
    return false;
  }

  bool Versions(const Text& value) {
    if (EqualsNoCase(value, u"all")) {
      line_.all_versions = true;
      return true;
    }
    for (const Text& part : SplitCommas(value)) {
      Text label;
      for (const Text& known : facts_.version_labels)
        if (EqualsNoCase(known, part)) label = known;
      if (part.empty() || label.empty())
        return Fail(u"/versions 中无法识别的版本：" + (part.empty() ? Text(u"（空）") : part));
      for (const Text& v : line_.versions)
        if (v == label) return Fail(u"/versions 中版本重复：" + part);
      line_.versions.push_back(label);
    }
    return true;
  }

  bool Finish() {
    if (command_ == nullptr)
      return Fail(u"缺少命令：/green、/ungreen、/backup、/restore:文件、/capture、/status 或 /?");
    for (const SwitchInfo* s : seen_) {
      if (s->kind == Kind::Command || s->kind == Kind::CommandWithFile) continue;
      bool allowed = false;
      for (Command c : s->with)
        allowed = allowed || c == line_.command;
      if (!allowed)
        return Fail(Slash(s->name) + u" 不能与 " + Slash(command_->name) + u" 一起使用");
    }
    if (line_.android == false && (line_.jdk || line_.sdk || line_.ndk))
      return Fail(u"/android:off 时不能给 /jdk、/sdk 或 /ndk");
    if (line_.cpp == false && line_.assoc && line_.assoc->kind == AssocChoice::Kind::List)
      for (const Text& ext : line_.assoc->extensions)
        if (IsCBuilderExtension(ext))
          return Fail(u"/cpp:off 时不能关联 C++Builder 文件类型：" + ext);
    return true;
  }

  const CommandLineFacts& facts_;
  CommandLine line_;
  const SwitchInfo* command_ = nullptr;
  std::vector<const SwitchInfo*> seen_;
  Text error_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<Text>& args, const CommandLineFacts& facts) {
  return Parser(facts).Run(args);
}

Text UsageText() {
  return u"用法：fernlight.exe 命令 [开关...]    （不带参数时打开窗口）\n"
         u"\n"
         u"命令：\n"
         u"  /green       绿化本程序所在的 RAD Studio 文件夹\n"
         u"  /ungreen     卸载（命令本身即为确认）\n"
         u"  /backup      备份当前用户的设置\n"
         u"  /restore:文件  恢复一个备份文件\n"
         u"  /capture     从已安装的 RAD Studio 捕获注册表映像\n"
         u"  /status      是否已绿化：已绿化退出码 0，未绿化 1\n"
         u"  /?           显示本说明\n"
         u"\n"
         u"/green 的开关（不给时取窗口的默认值）：\n"
         u"  /assoc:all|none|扩展名,扩展名...   文件关联（如 /assoc:dpr,pas,cpp）\n"
         u"  /cpp:on|off  /help:on|off  /idefixpack:on|off  /speedpack:on|off\n"
         u"  /shortcuts:on|off  /android:on|off  /checkandroid:on|off\n"
         u"  /jdk:路径  /sdk:路径  /ndk:路径  /mode:enhanced|original\n"
         u"  /owner:名称  /company:名称\n"
         u"/green 和 /ungreen：/securefolder:on|off（其他用户能更改本文件夹时：on 先保护再继续，\n"
         u"  off 照原样继续；不给时拒绝，退出码 2）\n"
         u"/ungreen 的开关：/help:on|off\n"
         u"/backup 的开关：/versions:all|版本,版本...（如 11,10.4,XE8,7）  /env:on|off  "
         u"/to:文件夹\n"
         u"/restore 的开关：/fresh（全新恢复：先删除该版本的设置）\n"
         u"任何命令（/status 和 /? 除外）：/log:路径（追加写入的日志）  "
         u"/yes（对情况的提问回答“是”）\n"
         u"\n"
         u"开关不分大小写，以 / 或 - 开头，值跟在 : 之后。\n"
         u"\n"
         u"退出码：0 完成；1 完成但有失败；2 未做任何更改即拒绝；1603 中途出现致命错误；\n"
         u"1618 另一个 Fernlight 正在运行；1639 命令行无效。\n";
}

}  // namespace fl
