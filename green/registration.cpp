#include "green/registration.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace fl {

Text ExpandBatchLine(Environment& env, TextView line) {
  Text out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != u'%') {
      out.push_back(line[i]);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] >= u'0' && line[i + 1] <= u'9') {
      ++i;
      continue;
    }
    const size_t close = line.find(u'%', i + 1);
    if (close == TextView::npos) continue;
    const TextView name = line.substr(i + 1, close - i - 1);
    if (EqualsNoCase(name, u"WINDIR") || EqualsNoCase(name, u"SystemRoot"))
      out += env.WindowsFolder();
    i = close;
  }
  return out;
}

std::vector<Text> ScriptCommands(Environment& env, TextView script) {
  std::vector<Text> commands;
  for (const Text& line : SplitLines(script)) {
    // Trimming serves the test alone; the line is expanded with its leading blanks, which
    // ProgramOf skips.
    const Text trimmed = Trim(line);
    if (trimmed.empty() || EqualsNoCase(trimmed, u"@echo OFF")) continue;
    commands.push_back(ExpandBatchLine(env, line));
  }
  return commands;
}

std::vector<Text> ToolFolders(Environment& env, TextView program_folder) {
  const Text windows = env.WindowsFolder();
  return {Text(program_folder),
          Text(program_folder) + u"\\bin",
          windows,
          env.SystemFolder(),
          windows + u"\\Microsoft.NET\\Framework\\v4.0.30319",
          windows + u"\\Microsoft.NET\\Framework\\v2.0.50727"};
}

Text FindTool(FileSystem& files, Environment& env, TextView program_folder, TextView name) {
  // Fixed extensions, not PATHEXT's: a batch file would run through cmd with AutoRun.
  std::vector<TextView> extensions = {u""};
  if (name.find(u'.') == TextView::npos) extensions = {u".com", u".exe"};
  for (const Text& folder : ToolFolders(env, program_folder))
    for (TextView extension : extensions) {
      Text path = folder;
      path += u'\\';
      path += name;
      path += extension;
      if (files.FileExists(path)) return path;
    }
  return Text();
}

Text ProgramOf(FileSystem& files, Environment& env, TextView command_line, TextView working_dir) {
  size_t start = 0;
  while (start < command_line.size() &&
         (command_line[start] == u' ' || command_line[start] == u'\t'))
    ++start;
  TextView word;
  if (start < command_line.size() && command_line[start] == u'"') {
    const size_t end = command_line.find(u'"', start + 1);
    word = command_line.substr(start + 1, end == TextView::npos ? TextView::npos : end - start - 1);
  } else {
    const size_t end = command_line.find_first_of(u" \t", start);
    word = command_line.substr(start, end == TextView::npos ? TextView::npos : end - start);
  }
  // Windows runs a batch file through cmd without /D, so the account's AutoRun would run.
  const auto ends_with = [&word](TextView tail) {
    return word.size() >= tail.size() && EqualsNoCase(word.substr(word.size() - tail.size()), tail);
  };
  if (word.empty() || ends_with(u".bat") || ends_with(u".cmd")) return Text();
  const bool absolute = (word.size() > 1 && word[1] == u':') || StartsWith(word, u"\\\\");
  if (absolute) return Text(word);
  // A path from the drive's root: the working folder's drive.
  if (word[0] == u'\\') return Text(working_dir.substr(0, 2)) + Text(word);
  if (word.find(u'\\') != TextView::npos) return Text(working_dir) + u"\\" + Text(word);
  return FindTool(files, env, working_dir, word);
}

unsigned CommandsAtOnce(unsigned processors) { return std::clamp(processors, 1u, 8u); }

void RunCommands(Processes& processes, FileSystem& files, Environment& env,
                 const std::vector<Text>& commands, TextView working_dir, unsigned at_once,
                 const std::function<void(size_t, int32_t)>& on_end) {
  // With 0 nothing would ever start, and the outer loop would never end.
  at_once = std::max(at_once, 1u);
  std::vector<uint32_t> running;
  std::map<uint32_t, size_t> index;
  size_t next = 0;
  while (next < commands.size() || !running.empty()) {
    while (running.size() < at_once && next < commands.size()) {
      const size_t i = next++;
      const uint32_t id = processes.StartHidden(ProgramOf(files, env, commands[i], working_dir),
                                                commands[i], working_dir);
      // A command that did not start takes no place in running, so the next one is tried at once.
      if (id == 0) {
        on_end(i, -1);
        continue;
      }
      running.push_back(id);
      index[id] = i;
    }
    // Nothing runs here only when the last starts all failed and next has reached the end; waiting
    // on an empty list is avoided and the outer loop finishes.
    if (running.empty()) continue;
    const Processes::Ended ended = processes.WaitForAny(running);
    const auto at = std::find(running.begin(), running.end(), ended.id);
    if (at == running.end()) throw std::logic_error("WaitForAny reported a process not asked for");
    running.erase(at);
    const size_t i = index[ended.id];
    index.erase(ended.id);
    on_end(i, ended.exit_code);
  }
}

}  // namespace fl
