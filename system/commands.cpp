#include "system/commands.h"

#include "system/text_files.h"

namespace fl {
namespace {

constexpr uint16_t kSwHide = 0;

}  // namespace

int32_t RunHidden(const ProgramContext& ctx, TextView command_line) {
  return ctx.sv.processes.RunAndWait(command_line, kSwHide, false);
}

int32_t ApplyRegText(const ProgramContext& ctx, TextView reg_text) {
  // An empty text would leave temp.reg as it was and import that again.
  if (reg_text.empty()) return 0;
  SaveUnicodeText(ctx.sv.files, ctx.FPath + u"\\temp.reg", reg_text);
  return RunHidden(ctx, u"regedit -s temp.reg");
}

void WriteBatchFile(const ProgramContext& ctx, TextView path, TextView batch_text) {
  std::string bytes;
  for (const Text& line : SplitLines(batch_text)) {
    bytes += ctx.sv.env.ToAnsi(line);
    bytes += "\r\n";
  }
  ctx.sv.files.WriteFile(path, Bytes(bytes.begin(), bytes.end()));
}

int32_t RunBatchText(const ProgramContext& ctx, TextView batch_text) {
  WriteBatchFile(ctx, ctx.FPath + u"\\temp.bat", batch_text);
  return RunHidden(ctx, u"temp.bat");
}

int32_t ImportRegFile(const ProgramContext& ctx, TextView path) {
  return RunHidden(ctx, u"regedit -s \"" + Text(path) + u"\"");
}

void RunWithSecurityOff(const ProgramContext& ctx, const std::function<void()>& step) {
  ctx.sv.processes.EnableDebugPrivilege(true);
  const Text bat = ctx.FPath + u"\\security.bat";
  WriteBatchFile(ctx, bat, ctx.FBatHeader + u"\"%dotNetPath%\\caspol.exe\" -security off");
  ctx.sv.processes.ShellOpen(bat, kSwHide);
  ctx.sv.processes.Sleep(1);
  // caspol keeps security off only while it runs; stop it and its batch however the step
  // ends.
  struct Restore {
    const ProgramContext& ctx;
    const Text& bat;
    ~Restore() {
      ctx.sv.processes.KillProcessByName(u"caspol.exe");
      // While the command interpreter still holds the batch, it goes when that lets go.
      ctx.sv.files.RemoveFile(bat);
    }
  } restore{ctx, bat};
  step();
}

}  // namespace fl
