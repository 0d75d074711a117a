#include "green/run_log.h"

#include <map>

namespace fl {

class RunLog::Files final : public FileSystem {
 public:
  Files(FileSystem& inner, RunLog& log) : inner_(inner), log_(log) {}
  bool FileExists(TextView path) override { return inner_.FileExists(path); }
  bool DirectoryExists(TextView path) override { return inner_.DirectoryExists(path); }
  Bytes ReadFile(TextView path) override { return inner_.ReadFile(path); }
  Bytes ReadFilePart(TextView path, uint64_t offset, size_t size) override {
    return inner_.ReadFilePart(path, offset, size);
  }
  void WriteFile(TextView path, const Bytes& data) override {
    try {
      inner_.WriteFile(path, data);
    } catch (const SystemError& e) {
      log_.Line(u"  无法写入文件：" + Text(path) + u"（" + e.Message() + u"）");
      throw;
    }
    log_.Line(u"  写入文件：" + Text(path));
    log_.outcome_.files_written.emplace_back(path);
  }
  bool CopyFileTo(TextView from, TextView to, bool fail_if_exists) override {
    const bool ok = inner_.CopyFileTo(from, to, fail_if_exists);
    log_.Line(Text(ok ? u"  复制文件：" : u"  复制文件失败：") + Text(from) + u" → " + Text(to));
    if (ok) log_.outcome_.files_written.emplace_back(to);
    return ok;
  }
  bool RemoveFile(TextView path) override {
    const bool ok = inner_.RemoveFile(path);
    if (ok) log_.Line(u"  删除文件：" + Text(path));
    return ok;
  }
  std::vector<DirEntry> ListDirectory(TextView dir) override { return inner_.ListDirectory(dir); }
  bool MakeDirectory(TextView path) override { return inner_.MakeDirectory(path); }
  std::unique_ptr<HeldFolders> HoldFolders(TextView root, TextView folder, bool create) override {
    return inner_.HoldFolders(root, folder, create);
  }
  bool RemoveEmptyDirectory(TextView path) override {
    const bool ok = inner_.RemoveEmptyDirectory(path);
    if (ok) log_.Line(u"  删除空文件夹：" + Text(path));
    return ok;
  }
  bool RenameFile(TextView from, TextView to) override {
    const bool ok = inner_.RenameFile(from, to);
    log_.Line(Text(ok ? u"  改名：" : u"  改名失败：") + Text(from) + u" → " + Text(to));
    if (ok) log_.outcome_.files_written.emplace_back(to);
    return ok;
  }
  void AppendFile(TextView path, const Bytes& data) override { inner_.AppendFile(path, data); }
  bool FileSize(TextView path, uint64_t& size) override { return inner_.FileSize(path, size); }
  PathSecurity ReadSecurity(TextView path) override { return inner_.ReadSecurity(path); }
  bool CreateFolderWithSecurity(TextView path, TextView descriptor) override {
    const bool made = inner_.CreateFolderWithSecurity(path, descriptor);
    if (made) log_.Line(u"  建立受保护的文件夹：" + Text(path));
    return made;
  }
  void WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor) override {
    try {
      inner_.WriteFileWithSecurity(path, data, descriptor);
    } catch (const SystemError& e) {
      log_.Line(u"  无法写入文件：" + Text(path) + u"（" + e.Message() + u"）");
      throw;
    }
    log_.Line(u"  写入文件：" + Text(path));
    log_.outcome_.files_written.emplace_back(path);
  }
  void WriteSecurity(TextView path, TextView descriptor) override {
    try {
      inner_.WriteSecurity(path, descriptor);
    } catch (const SystemError& e) {
      log_.Line(u"  无法更改权限：" + Text(path) + u"（" + e.Message() + u"）");
      throw;
    }
    log_.Line(u"  更改权限：" + Text(path) + u" → " + Text(descriptor));
  }
  bool KeepsAccessRights(TextView path) override { return inner_.KeepsAccessRights(path); }
  std::unique_ptr<HeldFile> HoldFile(TextView path, TextView descriptor, const Bytes& content,
                                     Bytes& holder) override {
    return inner_.HoldFile(path, descriptor, content, holder);
  }

 private:
  FileSystem& inner_;
  RunLog& log_;
};

class RunLog::Processes final : public fl::Processes {
  // A started program whose end is logged.
  class Ending final : public StartedProcess {
   public:
    Ending(std::unique_ptr<StartedProcess> inner, RunLog& log, Text name)
        : inner_(std::move(inner)), log_(log), name_(std::move(name)) {}
    bool Running(uint32_t wait_ms) override { return inner_->Running(wait_ms); }
    bool End() override {
      const bool ended = inner_->End();
      log_.Line((ended ? u"  结束进程：" : u"  无法结束进程：") + name_);
      return ended;
    }

   private:
    std::unique_ptr<StartedProcess> inner_;
    RunLog& log_;
    Text name_;
  };

 public:
  Processes(fl::Processes& inner, RunLog& log) : inner_(inner), log_(log) {}
  RunResult RunAndWait(TextView command_line, TextView working_folder, uint16_t show_mode,
                       bool pump_messages) override {
    const RunResult r = inner_.RunAndWait(command_line, working_folder, show_mode, pump_messages);
    log_.CommandEnded(command_line, r.started ? static_cast<int32_t>(r.exit_code) : -1);
    return r;
  }
  std::unique_ptr<StartedProcess> Start(TextView program, TextView command_line,
                                        TextView working_folder, TextView output_file) override {
    auto started = inner_.Start(program, command_line, working_folder, output_file);
    log_.Line(Text(started ? u"  启动：" : u"  无法启动：") + Text(command_line));
    if (!started) return started;
    return std::make_unique<Ending>(std::move(started), log_, Text(FileNameOf(program)));
  }
  std::vector<RunningProgram> RunningPrograms() override { return inner_.RunningPrograms(); }
  uint32_t StartHidden(TextView application, TextView command_line, TextView working_dir) override {
    const uint32_t id = inner_.StartHidden(application, command_line, working_dir);
    if (id == 0)
      log_.CommandEnded(command_line, -1);
    else
      started_[id] = Text(command_line);
    return id;
  }
  Ended WaitForAny(const std::vector<uint32_t>& ids) override {
    const Ended ended = inner_.WaitForAny(ids);
    log_.CommandEnded(started_[ended.id], ended.exit_code);
    started_.erase(ended.id);
    return ended;
  }
  unsigned LogicalProcessors() override { return inner_.LogicalProcessors(); }

 private:
  fl::Processes& inner_;
  RunLog& log_;
  std::map<uint32_t, Text> started_;
};

class RunLog::Shell final : public fl::Shell {
 public:
  Shell(fl::Shell& inner, RunLog& log) : inner_(inner), log_(log) {}
  Text DesktopFolder() override { return inner_.DesktopFolder(); }
  bool WriteShellLink(TextView link_path, const ShellLinkData& link) override {
    const bool ok = inner_.WriteShellLink(link_path, link);
    if (ok) {
      log_.Line(u"  写入快捷方式：" + Text(link_path));
      log_.outcome_.files_written.emplace_back(link_path);
    } else {
      // Counted here as a failure of the run, so CreateLink can ignore the result of the write.
      log_.Failed(u"无法写入快捷方式 " + Text(link_path));
    }
    return ok;
  }
  bool ReadShellLink(TextView link_path, ShellLinkData& link) override {
    return inner_.ReadShellLink(link_path, link);
  }
  bool PickFolder(TextView title, TextView root, Text& path) override {
    return inner_.PickFolder(title, root, path);
  }
  VersionQuery FileVersion(TextView path, uint32_t& ms, uint32_t& ls) override {
    return inner_.FileVersion(path, ms, ls);
  }

 private:
  fl::Shell& inner_;
  RunLog& log_;
};

// The wrappers must exist before logged_, which refers to them; the order of the members in the
// class sees to that. They refer back to this object, which is why a RunLog cannot be copied.
RunLog::RunLog(Services& machine, TextView title, LogFile* file)
    : file_(file),
      files_(std::make_unique<Files>(machine.files, *this)),
      processes_(std::make_unique<Processes>(machine.processes, *this)),
      shell_(std::make_unique<Shell>(machine.shell, *this)),
      logged_{machine.registry, *files_, *processes_, *shell_, machine.env, machine.ui} {
  if (file_ != nullptr) outcome_.log_path = file_->Path();
  // Set even without a log file: from here on EndingOf no longer takes the run for a refused one.
  outcome_.started = true;
  Line(title);
}

// Defined here because the unique_ptr members need the complete wrapper classes to delete them,
// and the header only declares those.
RunLog::~RunLog() = default;

void RunLog::Line(TextView text) {
  lines_.emplace_back(text);
  if (file_ != nullptr) file_->Line(text);
}

void RunLog::StepStarted(TextView name) { Line(u"步骤：" + Text(name)); }

void RunLog::StepEnded(TextView name) { Line(u"  完成：" + Text(name)); }

void RunLog::Failed(TextView what) {
  Line(u"  没有成功：" + Text(what));
  outcome_.failures.emplace_back(what);
}

// Judges an exit code that CommandEnded has only recorded: 0 adds nothing, -1 is counted as not
// started, and 5, for example, is counted with its code in the text.
void RunLog::Expect(int32_t exit_code, TextView what) {
  if (exit_code == -1)
    Failed(Text(what) + u"（无法启动）");
  else if (exit_code != 0)
    Failed(Text(what) + u"（退出码 " + ToText(exit_code) + u"）");
}

// The step's name must not be empty, because Outcome::Fatal() tests that text alone.
void RunLog::Fatal(TextView step, TextView detail, TextView advice) {
  outcome_.fatal_step = Text(step);
  outcome_.fatal_detail = Text(detail);
  outcome_.fatal_advice = Text(advice);
  Line(u"  失败：" + Text(detail));
}

void RunLog::CommandEnded(TextView command_line, int32_t exit_code) {
  outcome_.commands.push_back({Text(command_line), exit_code});
  Line(u"  命令：" + Text(command_line) +
       (exit_code == -1 ? Text(u" → 无法启动") : u" → 退出码 " + ToText(exit_code)));
}

void RunLog::EndLines() {
  const Outcome& o = outcome_;
  if (o.Fatal())
    Line(u"结果：失败，在步骤“" + o.fatal_step + u"”结束。" + o.fatal_advice);
  else if (!o.completed)
    Line(u"结果：没有完成。");
  else if (o.failures.empty())
    Line(u"结果：成功。");
  else
    Line(u"结果：成功，其中" + ToText(o.failures.size()) + u"项没有成功：");
  if (!o.Fatal() && o.completed)
    for (const Text& f : std::vector<Text>(o.failures))
      Line(u"  " + f);
  Line(u"外部命令：" + ToText(o.commands.size()) + u"个，写入文件：" +
       ToText(o.files_written.size()) + u"个");
  outcome_.log_written = file_ != nullptr && file_->Ok();
  outcome_.message = FinalMessage(outcome_);
  outcome_.message_icon = outcome_.Fatal() ? MessageIcon::Error : MessageIcon::Information;
}

// Needs EndLines to have run: until then log_written is false and the text says that the log could
// not be written.
Text FinalMessage(const Outcome& o) {
  const Text log = o.log_written ? u"运行记录：" + o.log_path : u"运行记录无法写入：" + o.log_path;
  if (o.Fatal())
    return u"“" + o.fatal_step + u"”这一步没有成功：" + o.fatal_detail + u"\n\n" + o.fatal_advice +
           u"\n\n" + log;
  Text head = o.success;
  for (const Text& c : o.components)
    head += u"\n" + c;
  if (o.failures.empty()) return head + u"\n\n" + log;
  return head + u"\n\n其中有" + ToText(o.failures.size()) + u"项操作没有成功，详情见" + log;
}

}  // namespace fl
