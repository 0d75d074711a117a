// Registration speed. First the runner: the 350 commands of a green run's former scripts
// (RegSvr and RegAsm, every listed file) run as many at a time as the runner chooses,
// against their serial floor, one after another. Then the registration of a green run as it
// is now: the component files of a sample folder classified from their headers and only
// the commands that fit them run, against that same serial floor of 350 tool starts. Every
// stand-in takes a fixed time (100 ms unless given in milliseconds). Run under Wine with
// bench/registration.sh, which lays out the sample; it prints the figures and times
// nothing else.
#include "system/win32/win32_services.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "green/components.h"
#include "green/registration.h"
#include "green/scripts.h"
#include "templates/store.h"

namespace fl {
namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

Text Folder(const Text& path) { return path.substr(0, path.find_last_of(u'\\')); }

void CopyOrExit(FileSystem& files, const Text& from, const Text& to) {
  // Each folder on the way, from the drive on; those that exist stay as they are.
  for (size_t at = to.find(u'\\', 3); at != Text::npos; at = to.find(u'\\', at + 1))
    CreateDirectoryW(ToWide(to.substr(0, at)).c_str(), nullptr);
  if (!files.CopyFileTo(from, to, false)) {
    std::fprintf(stderr, "cannot copy the stand-in to %s\n", ToUtf8(to).c_str());
    std::exit(2);
  }
}

// The bar of a run without a window: a number.
class BenchProgress final : public ProgressView {
 public:
  int Position() override { return position_; }
  void SetPosition(int position) override { position_ = position; }
  void SetMax(int) override {}

 private:
  int position_ = 0;
};

class NoUserInterface final : public WindowlessInterface {
 public:
  void ShowMessage(TextView, MessageIcon) override {}
  bool SaveFileDialog(const FileDialogRequest&, Text&) override { return false; }
  bool OpenFileDialog(const FileDialogRequest&, Text&) override { return false; }
};

int Main(int argc, wchar_t** argv) {
  const int ms = argc > 1 ? _wtoi(argv[1]) : 100;
  // The sample folder with the component files, laid out by the e2e sample.
  const Text sample = argc > 2 ? FromWide(argv[2]) : Text();
  Win32FileSystem files;
  Win32Processes processes;
  Win32Environment env;
  const Text exe_dir = Folder(env.ExecutablePath());
  const Text recorder = exe_dir + u"\\fl_recorder.exe";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const Text root = FromWide(temp) + u"fl-registration-bench";
  CreateDirectoryW(ToWide(root).c_str(), nullptr);

  const TemplateStore store;
  const bool regasm4 = true;
  std::vector<Text> commands = ScriptCommands(env, RegSvrScript(store, RegisterMode::Register));
  const std::vector<Text> regasm =
      ScriptCommands(env, RegAsmScript(store, root, regasm4, RegisterMode::Register));
  commands.insert(commands.end(), regasm.begin(), regasm.end());
  // The stand-in under each program's name, where the commands look for it.
  for (const Text& command : {commands.front(), regasm.front()}) {
    const Text program = ProgramOf(files, env, command, root);
    CopyOrExit(files, recorder, program);
  }
  SetEnvironmentVariableW(L"FL_TOOL_MS", std::to_wstring(ms).c_str());
  // Each stand-in would otherwise wait its turn at one shared log.
  SetEnvironmentVariableW(L"FL_TOOL_LOG", L"NUL");

  const unsigned at_once = CommandsAtOnce(processes.LogicalProcessors());
  int failed = 0;
  const double t0 = Now();
  for (const Text& command : commands) {
    const Text program = ProgramOf(files, env, command, root);
    const uint32_t id = processes.StartHidden(program, command, root);
    if (id == 0 || processes.WaitForAny({id}).exit_code != 0) ++failed;
  }
  const double serial = Now() - t0;
  const double t1 = Now();
  RunCommands(processes, files, env, commands, root, at_once, [&](size_t, int32_t code) {
    if (code != 0) ++failed;
  });
  const double runner = Now() - t1;

  const double floor = serial / at_once;
  std::printf("commands: %zu, stand-in time: %d ms, processors: %u, at once (N): %u\n",
              commands.size(), ms, processes.LogicalProcessors(), at_once);
  std::printf("serial floor: %.0f ms, runner: %.0f ms, floor / N: %.0f ms\n", serial, runner,
              floor);
  std::printf("runner / (floor / N): %.2f (target at most 1.25)\n", runner / floor);

  if (!sample.empty()) {
    // The stand-in where the sample's commands look for their tools.
    CopyOrExit(files, recorder, sample + u"\\bin\\tregsvr.exe");
    Win32Registry registry;
    Win32Shell shell;
    NoUserInterface ui;
    Services sv{registry, files, processes, shell, env, ui};
    BenchProgress progress;
    PreparedRegTexts texts;
    const Text windows = env.Variable(u"WINDIR");
    ProcedureContext ctx{
        sv,     progress, store,  texts,  sample,
        Text(), windows,  Text(), Text(), files.DirectoryExists(windows + u"\\SysWOW64")};
    const double t2 = Now();
    ComponentPlan plan = ComponentPlan::ByKind(ctx, RegisterMode::Register, false);
    plan.Run(ctx, Script::RegSvr);
    plan.Run(ctx, Script::RegAsm);
    const double by_kind = Now() - t2;
    const Text summary = plan.Summary();
    std::printf("green run's registration by kind: %zu commands (%s), %.0f ms\n",
                plan.CommandCount(), ToUtf8(summary).c_str(), by_kind);
    std::printf("registration by kind / serial floor of %zu tool starts: %.3f\n", commands.size(),
                by_kind / serial);
    if (ContainsNoCase(summary, u"失败0个") == false) ++failed;
  }
  if (failed != 0) std::printf("commands that failed: %d\n", failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fl

int wmain(int argc, wchar_t** argv) { return fl::Main(argc, argv); }
