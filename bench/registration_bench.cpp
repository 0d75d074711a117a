// Registration speed: the commands of a green run's scripts (RegSvr and RegAsm, 350 in all)
// run by the program's runner, as many at a time as it chooses, against the serial floor:
// the same stand-in runs one after another. Every stand-in takes a fixed time (100 ms
// unless given in milliseconds as the first argument). Run under Wine with
// bench/registration.sh; it prints the figures and the target, and times nothing else.
#include "system/win32/win32_services.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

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

int Main(int argc, wchar_t** argv) {
  const int ms = argc > 1 ? _wtoi(argv[1]) : 100;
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
  if (failed != 0) std::printf("commands that failed: %d\n", failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace fl

int wmain(int argc, wchar_t** argv) { return fl::Main(argc, argv); }
