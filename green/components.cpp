#include "green/components.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "green/registration.h"

namespace fl {

namespace {

constexpr TextView kPlainReason = u"普通库，没有注册入口";
constexpr TextView k64On32Reason = u"64位组件，32位Windows上无法注册";
constexpr TextView kNotListedReason = u"不在注册列表中";

Text Number(size_t n) { return ToText(static_cast<long long>(n)); }

// The last quoted part of a command line: the file of a registration command.
Text QuotedFile(TextView line) {
  const size_t end = line.rfind(u'"');
  if (end == TextView::npos || end == 0) return Text();
  const size_t start = line.rfind(u'"', end - 1);
  if (start == TextView::npos) return Text();
  return Text(line.substr(start + 1, end - start - 1));
}

}  // namespace

namespace {

// Each tool: its name as the record keeps it, and the script whose lines it runs.
struct ToolRow {
  RegTool tool;
  TextView name;
  Script script;
};
constexpr ToolRow kTools[] = {
    {RegTool::Gacutil, u"gacutil", Script::Gacutil},
    {RegTool::RegAsm32, u"regasm32", Script::RegAsm},
    {RegTool::RegAsm64, u"regasm64", Script::RegAsm},
    {RegTool::TRegSvr32, u"tregsvr32", Script::RegSvr},
    {RegTool::TRegSvr64, u"tregsvr64", Script::RegSvr},
    {RegTool::RegSvr32, u"regsvr32", Script::RegSvr},
};

const ToolRow& RowOf(RegTool tool) {
  for (const ToolRow& row : kTools)
    if (row.tool == tool) return row;
  return kTools[std::size(kTools) - 1];  // regsvr32
}

}  // namespace

TextView ToolName(RegTool tool) { return RowOf(tool).name; }

std::optional<RegTool> ToolFromName(TextView name) {
  for (const ToolRow& row : kTools)
    if (EqualsNoCase(name, row.name)) return row.tool;
  return std::nullopt;
}

Script ScriptOf(RegTool tool) { return RowOf(tool).script; }

std::vector<Text> ListedFiles(const TemplateStore& store) {
  std::vector<Text> files;
  for (const Text& line : SplitLines(store.Get(u"RegSvr"))) {
    const Text file = QuotedFile(line);
    if (!file.empty() && !EqualsNoCase(Trim(line), u"@echo OFF") &&
        !EqualsNoCase(file, u"bin\\tregsvr.exe"))
      files.push_back(file);
  }
  return files;
}

namespace {

std::vector<std::vector<Text>> AllScripts(const ProcedureContext& ctx, RegisterMode mode) {
  return {ScriptCommandsFor(ctx, Script::Gacutil, mode),
          ScriptCommandsFor(ctx, Script::RegSvr, mode),
          ScriptCommandsFor(ctx, Script::RegAsm, mode)};
}

size_t IndexOf(Script s) { return static_cast<size_t>(s); }

}  // namespace

void ComponentPlan::Add(const ProcedureContext& ctx, size_t file, RegTool tool,
                        const std::vector<std::vector<Text>>& scripts, size_t line) {
  const std::vector<Text>& script = scripts[IndexOf(ScriptOf(tool))];
  File& f = files_[file];
  if (line >= script.size()) {
    f.state = State::Skipped;
    f.skip_reason = Text(kNotListedReason);
    return;
  }
  Text command = script[line];
  switch (tool) {
    case RegTool::RegAsm64:
      command = ReplaceAllNoCase(command, u"\\Microsoft.NET\\Framework\\",
                                 u"\\Microsoft.NET\\Framework64\\");
      break;
    case RegTool::TRegSvr64:
      command = ReplaceAllNoCase(command, u"\"bin\\tregsvr.exe\"", u"\"bin64\\tregsvr.exe\"");
      break;
    case RegTool::RegSvr32:
      // The system's 64-bit regsvr32: a 32-bit process reaches it through Sysnative.
      command = u"\"" + ctx.sv.env.WindowsFolder() + u"\\Sysnative\\regsvr32.exe\" " +
                (mode_ == RegisterMode::Register ? u"/s \"" : u"/u /s \"") + f.path + u"\"";
      break;
    default:
      break;
  }
  f.state = State::Registering;
  ++f.commands;
  commands_.push_back({file, tool, command});
  exit_codes_.push_back(0);
  const Text arrow = f.note.find(u" → ") == Text::npos ? u" → " : u"、";
  f.note += arrow + Text(ToolName(tool));
}

ComponentPlan ComponentPlan::ByKind(const ProcedureContext& ctx, RegisterMode mode, bool gacutil) {
  ComponentPlan plan;
  plan.mode_ = mode;
  const auto scripts = AllScripts(ctx, mode);
  const std::vector<Text> listed = ListedFiles(ctx.store);
  const bool tregsvr64 = ctx.sv.files.FileExists(ctx.program_folder + u"\\bin64\\tregsvr.exe");
  for (size_t i = 0; i < listed.size(); ++i) {
    File& f = plan.files_.emplace_back();
    f.path = listed[i];
    f.note = u"组件：" + listed[i] + u"：";
    const Text full = ctx.program_folder + u"\\" + listed[i];
    if (!ctx.sv.files.FileExists(full)) {
      f.state = State::Missing;
      f.note += u"文件不存在";
      continue;
    }
    ComponentInfo info;
    try {
      info = ClassifyComponentFile(ctx.sv.files, full);
    } catch (const SystemError& e) {
      f.state = State::Unreadable;
      f.note += u"无法读取（" + e.Message() + u"）";
      continue;
    }
    f.note += Describe(info);
    auto skip = [&](TextView reason) {
      f.state = State::Skipped;
      f.skip_reason = Text(reason);
      f.note += u"，不注册";
    };
    switch (info.kind) {
      case ComponentKind::Assembly:
        if (info.is64 && !ctx.is64) {
          skip(k64On32Reason);
          break;
        }
        if (gacutil && info.strong_named) plan.Add(ctx, i, RegTool::Gacutil, scripts, i);
        plan.Add(ctx, i, info.is64 ? RegTool::RegAsm64 : RegTool::RegAsm32, scripts, i);
        break;
      case ComponentKind::ComServer:
        if (!info.is64)
          plan.Add(ctx, i, RegTool::TRegSvr32, scripts, i);
        else if (!ctx.is64)
          skip(k64On32Reason);
        else
          plan.Add(ctx, i, tregsvr64 ? RegTool::TRegSvr64 : RegTool::RegSvr32, scripts, i);
        break;
      case ComponentKind::TypeLibrary:
        plan.Add(ctx, i, RegTool::TRegSvr32, scripts, i);
        break;
      case ComponentKind::PlainLibrary:
        skip(kPlainReason);
        break;
    }
  }
  return plan;
}

ComponentPlan ComponentPlan::Recorded(const ProcedureContext& ctx,
                                      const std::vector<RecordedRegistration>& registrations) {
  ComponentPlan plan;
  plan.mode_ = RegisterMode::Unregister;
  const auto scripts = AllScripts(ctx, RegisterMode::Unregister);
  const std::vector<Text> listed = ListedFiles(ctx.store);
  auto line_of = [&](TextView file) {
    for (size_t i = 0; i < listed.size(); ++i)
      if (EqualsNoCase(listed[i], file)) return i;
    return listed.size();
  };
  // In the order of the list, so that the commands run as greening ran them.
  std::vector<RecordedRegistration> ordered = registrations;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const RecordedRegistration& a, const RecordedRegistration& b) {
                     return line_of(a.file) < line_of(b.file);
                   });
  std::map<Text, size_t> index;
  std::vector<std::vector<Text>> recorded_tools;
  for (const RecordedRegistration& r : ordered) {
    Text key;
    for (char16_t c : r.file)
      key.push_back(AsciiLower(c));
    auto [at, fresh] = index.try_emplace(key, plan.files_.size());
    if (fresh) plan.files_.emplace_back().path = r.file;
    File& f = plan.files_[at->second];
    recorded_tools.resize(plan.files_.size());
    recorded_tools[at->second].push_back(r.tool);
    const std::optional<RegTool> tool = ToolFromName(r.tool);
    if (!tool) {
      if (f.commands == 0) {
        f.state = State::Skipped;
        f.skip_reason = u"未知的注册工具";
      }
      continue;
    }
    // The assembly cache removes by name; every other tool needs the file.
    if (!ctx.sv.files.FileExists(ctx.program_folder + u"\\" + r.file)) {
      f.gone = true;
      if (*tool != RegTool::Gacutil) continue;
    }
    plan.Add(ctx, at->second, *tool, scripts, line_of(r.file));
  }
  // Each file's line: the tools that registered it, those that unregister it now.
  for (size_t i = 0; i < plan.files_.size(); ++i) {
    File& f = plan.files_[i];
    f.note = u"组件：" + f.path + u"：由";
    for (size_t t = 0; t < recorded_tools[i].size(); ++t)
      f.note += (t ? u"、" : u"") + recorded_tools[i][t];
    f.note += u"注册";
    Text now;
    for (const Command& c : plan.commands_)
      if (c.file == i) now += (now.empty() ? u" → " : u"、") + Text(ToolName(c.tool));
    f.note += now;
    if (!f.gone) continue;
    if (f.commands == 0) {
      f.state = State::Missing;
      f.note += u"，文件已不存在，无法注销";
    } else {
      f.note += u"，文件已不存在，只按名称从程序集缓存中删除";
    }
  }
  return plan;
}

std::vector<const ComponentPlan::Command*> ComponentPlan::CommandsOf(Script script) const {
  std::vector<const Command*> out;
  for (const Command& c : commands_)
    if (ScriptOf(c.tool) == script) out.push_back(&c);
  return out;
}

void ComponentPlan::Run(const ProcedureContext& ctx, Script script) {
  std::vector<size_t> picked;
  std::vector<Text> lines;
  for (size_t i = 0; i < commands_.size(); ++i)
    if (ScriptOf(commands_[i].tool) == script) {
      picked.push_back(i);
      lines.push_back(commands_[i].command_line);
    }
  static constexpr TextView kNames[] = {u"Gacutil", u"RegSvr", u"RegAsm"};
  const TextView name = kNames[IndexOf(script)];
  RunCommands(ctx.sv.processes, ctx.sv.files, ctx.sv.env, lines, ctx.program_folder,
              CommandsAtOnce(ctx.sv.processes.LogicalProcessors()),
              [&](size_t i, int32_t exit_code) {
                const size_t c = picked[i];
                exit_codes_[c] = exit_code;
                File& f = files_[commands_[c].file];
                if (exit_code == 0)
                  ++f.succeeded;
                else
                  ++f.failed;
                ctx.Expect(exit_code, Text(name) + u"：" + lines[i]);
                ctx.StepProgress();
              });
}

void ComponentPlan::NotRun(const ProcedureContext& ctx, Script script) {
  for (size_t i = 0; i < commands_.size(); ++i)
    if (ScriptOf(commands_[i].tool) == script) {
      exit_codes_[i] = -1;
      ++files_[commands_[i].file].failed;
      ctx.StepProgress();
    }
}

std::vector<RecordedRegistration> ComponentPlan::Succeeded() const {
  std::vector<RecordedRegistration> out;
  for (size_t i = 0; i < commands_.size(); ++i)
    if (exit_codes_[i] == 0)
      out.push_back({Text(ToolName(commands_[i].tool)), files_[commands_[i].file].path});
  return out;
}

Text ComponentPlan::Summary() const {
  size_t done = 0, skipped = 0, missing = 0, failed = 0;
  std::vector<std::pair<Text, size_t>> reasons;
  for (const File& f : files_) {
    switch (f.state) {
      case State::Registering:
        if (f.failed > 0)
          ++failed;
        else if (f.gone)
          ++missing;
        else if (f.succeeded == f.commands)
          ++done;
        break;
      case State::Skipped: {
        ++skipped;
        auto at = std::find_if(reasons.begin(), reasons.end(),
                               [&](const auto& r) { return r.first == f.skip_reason; });
        if (at == reasons.end())
          reasons.emplace_back(f.skip_reason, 1);
        else
          ++at->second;
        break;
      }
      case State::Missing:
        ++missing;
        break;
      case State::Unreadable:
        ++failed;
        break;
    }
  }
  const bool reg = mode_ == RegisterMode::Register;
  Text out = reg ? u"组件注册：注册" : u"组件注销：注销";
  out += Number(done) + u"个，跳过" + Number(skipped) + u"个";
  if (!reasons.empty()) {
    out += u"（";
    for (size_t i = 0; i < reasons.size(); ++i)
      out += (i ? u"；" : u"") + reasons[i].first + u"：" + Number(reasons[i].second) + u"个";
    out += u"）";
  }
  out += u"，缺少" + Number(missing) + u"个，失败" + Number(failed) + u"个";
  return out;
}

void ComponentPlan::Announce(const ProcedureContext& ctx) const {
  for (const File& f : files_) {
    if (ctx.log != nullptr) ctx.log->Line(u"  " + f.note);
    if (f.state == State::Unreadable) ctx.Failed(f.note);
  }
}

void ComponentPlan::Conclude(const ProcedureContext& ctx) const {
  if (ctx.log == nullptr) return;
  ctx.log->Line(u"  " + Summary());
  ctx.log->Result().components.push_back(Summary());
}

namespace {

void RunOne(const ProcedureContext& ctx, Script script, RegisterMode mode) {
  ComponentPlan plan = ComponentPlan::ByKind(ctx, mode, true);
  plan.Announce(ctx);
  plan.Run(ctx, script);
  plan.Conclude(ctx);
}

}  // namespace

void Gacutil(const ProcedureContext& ctx, RegisterMode mode) { RunOne(ctx, Script::Gacutil, mode); }
void RegSvr(const ProcedureContext& ctx, RegisterMode mode) { RunOne(ctx, Script::RegSvr, mode); }
void RegAsm(const ProcedureContext& ctx, RegisterMode mode) { RunOne(ctx, Script::RegAsm, mode); }

void RegAsmWithSecurityOff(const ProcedureContext& ctx, ComponentPlan& plan) {
  if (plan.CommandsOf(Script::RegAsm).empty()) return;
  if (RunWithSecurityOff(ctx.Program(), [&] { plan.Run(ctx, Script::RegAsm); })) return;
  ctx.Failed(u"RegAsm：.NET代码访问安全没有关闭（caspol），" +
             Number(plan.CommandsOf(Script::RegAsm).size()) + u"个注册命令没有运行");
  plan.NotRun(ctx, Script::RegAsm);
}

void RunPlan(const ProcedureContext& ctx, ComponentPlan& plan) {
  plan.Announce(ctx);
  plan.Run(ctx, Script::Gacutil);
  plan.Run(ctx, Script::RegSvr);
  RegAsmWithSecurityOff(ctx, plan);
  plan.Conclude(ctx);
}

}  // namespace fl
