#include "green/context.h"

#include <stdexcept>

#include "green/registration.h"
#include "system/protected_folder.h"
#include "system/run_lock.h"

namespace fl {

void ProcedureContext::Advance() const {
  ++advanced;
  progress.SetPosition(progress.Position() + 1);
  sv.ui.Repaint();
  sv.ui.ProcessMessages();
}

void ProcedureContext::StepProgress() const {
  ++advanced;
  progress.SetPosition(progress.Position() + 1);
}

void ProcedureContext::Expect(int32_t exit_code, TextView what) const {
  if (log != nullptr) log->Expect(exit_code, what);
}

void ProcedureContext::Failed(TextView what) const {
  if (log != nullptr) log->Failed(what);
}

void RunTool(const ProcedureContext& ctx, TextView tool, TextView arguments, TextView what) {
  const Text program = FindTool(ctx.sv.files, ctx.sv.env, ctx.program_folder, tool);
  if (program.empty()) {
    ctx.Failed(Text(what) + u"（找不到" + Text(tool) + u"）");
    return;
  }
  ctx.Expect(RunHidden(ctx.Program(), QuotePath(program) + Text(arguments)), what);
}

bool FolderFitsAnsi(const ProcedureContext& ctx, TextView action) {
  const TextView path = ctx.program_folder;
  for (size_t i = 0; i < path.size();) {
    // A high surrogate is taken with the unit after it, so the character is tested and shown
    // whole.
    const bool pair = i + 1 < path.size() && path[i] >= 0xD800 && path[i] < 0xDC00;
    const TextView c = path.substr(i, pair ? 2 : 1);
    i += c.size();
    // A character fits when converting it to ANSI and back gives the same text.
    if (ctx.sv.env.FromAnsi(ctx.sv.env.ToAnsi(c)) == c) continue;
    // Joins the surrogate halves: D840 DC00 gives 0x10000 + (0x40 << 10) + 0 = 0x20000.
    const unsigned value =
        pair ? 0x10000u + ((unsigned(c[0]) - 0xD800u) << 10) + (unsigned(c[1]) - 0xDC00u)
             : unsigned(c[0]);
    ctx.sv.ui.ShowMessage(
        u"程序所在的路径“" + Text(path) + u"”中有字符“" + Text(c) + u"”（" + CodePointText(value) +
            u"），它不在本系统的ANSI代码页中。注册组件的批处理脚本和编译器的.cfg"
            u"配置文件只能使用ANSI编码，这个字符在其中会变成“?”，注册和编译器"
            u"路径都会出错，所以无法进行" +
            Text(action) + u"。请把RAD Studio放到只含本系统代码页字符的路径下再运行本程序。",
        MessageIcon::Error);
    return false;
  }
  return true;
}

ProcedureContext LoggedContext(const ProcedureContext& ctx, RunLog& log) {
  // Filled by position, so the order must match the members' declaration. The counter restarts at
  // 0 and temp becomes a new object.
  ProcedureContext out{log.Sv(),           ctx.progress, ctx.store,   ctx.texts,
                       ctx.program_folder, ctx.reg_path, ctx.win_dir, ctx.bat_header,
                       ctx.bds_version,    ctx.is64};
  out.log = &log;
  out.log_file = ctx.log_file;
  return out;
}

namespace {

constexpr TextView kGeneralAdvice =
    u"请确认程序目录可以写入、没有被其他程序占用，并以管理员身份运行本程序后再试一次。";

}  // namespace

bool RunSteps(const ProcedureContext& ctx, const std::vector<ProcedureStep>& steps) {
  int max = 0;
  for (const ProcedureStep& step : steps)
    max += step.advances;
  ctx.progress.SetMax(max);
  for (const ProcedureStep& step : steps) {
    const int before = ctx.advanced;
    if (ctx.log != nullptr) ctx.log->StepStarted(step.name);
    try {
      step.run();
    } catch (const Error& e) {
      if (ctx.log == nullptr) throw;
      const TextView advice = !e.Advice().empty()   ? TextView(e.Advice())
                              : step.advice.empty() ? kGeneralAdvice
                                                    : step.advice;
      ctx.log->Fatal(step.name, e.Message(), advice);
      return false;
    }
    if (ctx.advanced - before != step.advances)
      throw std::logic_error("a step moved the progress bar other than it declared: " +
                             ToUtf8(step.name));
    if (ctx.log != nullptr) ctx.log->StepEnded(step.name);
  }
  return true;
}

Outcome RunProcedure(const ProcedureContext& outer, TextView title, ProcedureBody& body) {
  Outcome refused;
  // Held until the run's end: a second run meanwhile changes nothing.
  const auto lock = TakeRunLock(outer.sv, outer.program_folder, refused.refusal);
  if (!lock) return refused;
  refused.refusal = RunRefusal::Precondition;
  if (!body.Check(outer, refused.refusal)) return refused;

  InitReg(outer.store, outer.reg_path, outer.is64, outer.texts);
  body.Prepared(outer);
  outer.progress.SetMax(0);
  outer.progress.SetPosition(0);
  WindowBusy busy(outer.sv.ui);
  RunLog log(outer.sv, title, outer.log_file);
  const ProcedureContext ctx = LoggedContext(outer, log);
  body.Begin(ctx, log);
  ClosingSteps closing(
      [&] {
        body.Release();
        busy.End();
      },
      [&log](TextView text) { log.Line(text); });
  log.Result().completed = RunSteps(ctx, body.Steps());
  closing.Run();
  log.Result().success = body.SuccessText();
  log.EndLines();
  return log.Result();
}

ClosingSteps::~ClosingSteps() noexcept(false) {
  if (done_) return;
  done_ = true;
  if (std::uncaught_exceptions() <= unwinding_) {
    steps_();
    return;
  }
  try {
    steps_();
  } catch (const Error& e) {
    if (note_) note_(u"收尾时又出错：" + e.Message());
  } catch (const std::exception& e) {
    if (note_) note_(u"收尾时又出错：" + FromUtf8(e.what()));
  }
}

void ClosingSteps::Run() {
  // Set before the call: if the steps throw, the destructor does not run them again.
  done_ = true;
  steps_();
}

}  // namespace fl
