#include "system/commands.h"

#include "system/text_files.h"

namespace fl {
namespace {

constexpr uint16_t kSwHide = 0;
constexpr uint32_t kPollMs = 50;
constexpr char16_t kCaspolBelowWindows[] = u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe";

Text BatchCommand(const ProgramContext& ctx, TextView batch) {
  // /S takes the outer quotes off whatever is between, so the quoted path survives
  // parentheses, ampersands and blanks in the folder name.
  return QuotePath(CommandInterpreterPath(ctx)) + u" /D /S /C \"" + QuotePath(batch) + u"\"";
}

// Size of the file, 0 while it is missing or cannot be read.
size_t SizeOf(FileSystem& files, const Text& path) {
  try {
    return files.FileExists(path) ? files.ReadFile(path).size() : 0;
  } catch (const SystemError&) {
    return 0;
  }
}

}  // namespace

const char16_t kBatHeader[] =
    u"echo off\r"
    u"cls\r"
    u"set binPath=%cd%\\bin\r"
    u"set bin64Path=%cd%\\bin64\r"
    u"set DevJet=%cd%\\DevJet\r"
    u"set CommonFiles=%cd%\\Common Files\r"
    u"set dotNetPath=%WINDIR%\\Microsoft.NET\\Framework\\v2.0.50727\r";

Text TempFilePath(const ProgramContext& ctx, TextView name) {
  return ctx.temp->Path() + u"\\" + Text(name);
}

Text QuotePath(TextView path) { return u"\"" + Text(path) + u"\""; }

Text RegistryEditorPath(const ProgramContext& ctx) {
  Text in_system = ctx.sv.env.SystemFolder() + u"\\regedit.exe";
  if (ctx.sv.files.FileExists(in_system)) return in_system;
  return ctx.sv.env.WindowsFolder() + u"\\regedit.exe";
}

Text CommandInterpreterPath(const ProgramContext& ctx) {
  return ctx.sv.env.SystemFolder() + u"\\cmd.exe";
}

RunResult RunHidden(const ProgramContext& ctx, TextView command_line) {
  constexpr TextView kCmd = u"cmd ";
  if (StartsWith(command_line, kCmd)) {
    // /D: the AutoRun command the account sets for cmd would run elevated otherwise.
    const Text line =
        QuotePath(CommandInterpreterPath(ctx)) + u" /D " + Text(command_line.substr(kCmd.size()));
    return ctx.sv.processes.RunAndWait(line, ctx.program_folder, kSwHide, ctx.pump_messages);
  }
  return ctx.sv.processes.RunAndWait(command_line, ctx.program_folder, kSwHide, ctx.pump_messages);
}

RunResult ApplyRegText(const ProgramContext& ctx, TextView reg_text) {
  // An empty text would leave temp.reg as it was and import that again.
  if (reg_text.empty()) return RunResult{true, 0, 0};
  const Text file = TempFilePath(ctx, u"temp.reg");
  SaveUnicodeText(ctx.sv.files, file, reg_text);
  return ImportRegFile(ctx, file);
}

void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text) {
  std::string bytes;
  for (const Text& line : SplitLines(batch_text)) {
    bytes += ctx.sv.env.ToAnsi(line);
    bytes += "\r\n";
  }
  ctx.sv.files.WriteFile(path, Bytes(bytes.begin(), bytes.end()));
}

RunResult RunBatchText(const ProgramContext& ctx, TextView batch_text) {
  const Text file = TempFilePath(ctx, u"temp.bat");
  WriteBatchFile(ctx, file, batch_text);
  return RunHidden(ctx, BatchCommand(ctx, file));
}

RunResult ImportRegFile(const ProgramContext& ctx, TextView path) {
  return RunHidden(ctx, QuotePath(RegistryEditorPath(ctx)) + u" -s " + QuotePath(path));
}

bool RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step,
                        uint32_t limit_ms) {
  // Code-access security policy belongs to the .NET 2.0 runtime; without it there is none
  // to switch off (the .NET 4 tools apply none), so the step runs as it is.
  const Text caspol = ctx.sv.env.WindowsFolder() + kCaspolBelowWindows;
  if (!ctx.sv.files.FileExists(caspol)) {
    step();
    return true;
  }
  const Text output = TempFilePath(ctx, u"security.txt");
  // caspol keeps security off only while it runs: end it, by its own handle, however the
  // step ends, then remove its output. One that cannot be ended is an error of its own;
  // while the step's error unwinds, that error is the one that goes on.
  struct Restore {
    const ProgramContext& ctx;
    const Text& output;
    std::unique_ptr<StartedProcess> caspol;
    // True when caspol has ended (or never ran).
    bool End() {
      const bool ended = !caspol || caspol->End();
      caspol.reset();
      ctx.sv.files.RemoveFile(output);
      return ended;
    }
    ~Restore() { End(); }
  } restore{ctx, output, nullptr};
  const auto ended = [&](bool stepped) {
    if (!restore.End())
      throw Error(u"无法结束 " + caspol + u"：在本程序退出之前，.NET 的代码访问安全检查仍然关闭。");
    return stepped;
  };
  restore.caspol = ctx.sv.processes.Start(caspol, QuotePath(caspol) + u" -security off",
                                          ctx.program_folder, output);
  if (!restore.caspol) return false;

  size_t seen = 0;
  uint32_t settled = 0;
  for (uint32_t waited = 0; settled < kSecurityOffSettleMs; waited += kPollMs) {
    if (waited >= limit_ms || !restore.caspol->Running(kPollMs)) return ended(false);
    const size_t size = SizeOf(ctx.sv.files, output);
    settled = size > 0 && size == seen ? settled + kPollMs : 0;
    seen = size;
  }
  step();
  return ended(true);
}

}  // namespace fl
