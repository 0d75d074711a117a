#include "system/running_programs.h"

namespace fl {
namespace {

bool IsInFolder(TextView path, TextView folder) {
  Text prefix(folder);
  if (prefix.empty()) return false;
  if (prefix.back() != u'\\') prefix.push_back(u'\\');
  return path.size() > prefix.size() && EqualsNoCase(path.substr(0, prefix.size()), prefix);
}

}  // namespace

std::vector<RunningProgram> ProgramsUnder(const std::vector<RunningProgram>& programs,
                                          TextView folder, TextView windows_folder) {
  std::vector<RunningProgram> found;
  for (const RunningProgram& p : programs)
    if (IsInFolder(p.image, folder) && !IsInFolder(p.image, windows_folder)) found.push_back(p);
  return found;
}

std::vector<RunningProgram> ProgramsNamed(const std::vector<RunningProgram>& programs,
                                          TextView file_name) {
  std::vector<RunningProgram> found;
  for (const RunningProgram& p : programs)
    if (EqualsNoCase(FileNameOf(p.image), file_name)) found.push_back(p);
  return found;
}

bool WaitUntilEnded(Services& sv, const std::function<std::vector<RunningProgram>()>& find,
                    TextView action) {
  for (;;) {
    const std::vector<RunningProgram> running = find();
    if (running.empty()) return true;
    Text text = u"以下程序正在运行，" + Text(action) + u"前请先关闭：";
    for (const RunningProgram& p : running)
      text += u"\n" + p.image + u"（进程号" + ToText(p.id) + u"）";
    text += u"\n关闭后请点“重试”；点“取消”则不做任何更改。";
    if (!sv.ui.Ask(text, Question::RetryCancel)) return false;
  }
}

bool FolderProgramsEnded(Services& sv, TextView folder, TextView action) {
  const Text windows = sv.env.WindowsFolder();
  return WaitUntilEnded(
      sv, [&] { return ProgramsUnder(sv.processes.RunningPrograms(), folder, windows); }, action);
}

bool IdeEnded(Services& sv, TextView action) {
  return WaitUntilEnded(
      sv, [&] { return ProgramsNamed(sv.processes.RunningPrograms(), u"bds.exe"); }, action);
}

}  // namespace fl
