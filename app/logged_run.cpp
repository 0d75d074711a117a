#include "app/logged_run.h"

#include "system/program_version.h"

namespace fl {

class LoggedRun::LoggingInterface final : public UserInterface {
 public:
  LoggingInterface(UserInterface& inner, LogFile& log) : inner_(inner), log_(log) {}
  void ShowMessage(TextView text, MessageIcon icon) override {
    log_.Line((icon == MessageIcon::Error ? u"消息（错误）：" : u"消息：") + Text(text));
    inner_.ShowMessage(text, icon);
  }
  bool Ask(TextView text, Question kind) override {
    log_.Line(u"提问：" + Text(text));
    const bool yes = inner_.Ask(text, kind);
    log_.Line(Text(u"回答：") +
              (kind == Question::RetryCancel ? (yes ? u"重试" : u"取消") : (yes ? u"是" : u"否")));
    return yes;
  }
  Answer AskYesNoCancel(TextView text) override {
    log_.Line(u"提问：" + Text(text));
    const Answer answer = inner_.AskYesNoCancel(text);
    log_.Line(Text(u"回答：") + (answer == Answer::Yes  ? u"是"
                                 : answer == Answer::No ? u"否"
                                                        : u"取消"));
    return answer;
  }
  bool SaveFileDialog(const FileDialogRequest& request, Text& path) override {
    const bool chosen = inner_.SaveFileDialog(request, path);
    log_.Line(chosen ? u"保存为：" + path : Text(u"保存对话框已取消"));
    return chosen;
  }
  bool OpenFileDialog(const FileDialogRequest& request, Text& path) override {
    const bool chosen = inner_.OpenFileDialog(request, path);
    log_.Line(chosen ? u"打开：" + path : Text(u"打开对话框已取消"));
    return chosen;
  }
  void SetHourglass(bool on) override { inner_.SetHourglass(on); }
  void EnableMainWindow(bool enabled) override { inner_.EnableMainWindow(enabled); }
  void Repaint() override { inner_.Repaint(); }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void ShowBusy(TextView text) override { inner_.ShowBusy(text); }
  void HideBusy() override { inner_.HideBusy(); }
  void ShowHelp() override { inner_.ShowHelp(); }

 private:
  UserInterface& inner_;
  LogFile& log_;
};

LoggedRun::LoggedRun(Services& sv, TextView log_path, bool in_protected_folder, TextView what)
    : log_(sv.files, sv.env, Text(log_path), in_protected_folder),
      ui_(std::make_unique<LoggingInterface>(sv.ui, log_)),
      sv_{sv.registry, sv.files, sv.processes, sv.shell, sv.env, *ui_} {
  log_.Begin(what, kFernlightFileVersion);
}

LoggedRun::~LoggedRun() {
  if (!ended_) log_.End(Ending::Fatal);
}

void LoggedRun::End(Ending ending) {
  ended_ = true;
  log_.End(ending);
}

}  // namespace fl
