#include "app/unattended.h"

#include "app/logged_run.h"
#include "backup/restore_journal.h"
#include "capture/capture.h"
#include "green/associations.h"
#include "record/mark.h"
#include "record/record_file.h"
#include "system/lookup.h"
#include "system/protected_folder.h"
#include "system/versions.h"

namespace fl {

// The exit code of a run by its ending.
constexpr std::pair<Ending, int> kExitCodes[] = {
    {Ending::Done, kExitDone},       {Ending::DoneWithFailures, kExitFailures},
    {Ending::Refused, kExitRefused}, {Ending::Fatal, kExitFatal},
    {Ending::Busy, kExitBusy},
};

// An ending missing from the table counts as fatal, so a new one is not reported as success by
// accident.
int ExitCodeOf(Ending ending) { return Lookup(kExitCodes, ending, kExitFatal); }

int ExitCodeOf(const Outcome& outcome) { return ExitCodeOf(EndingOf(outcome)); }

// Takes the names from the same tables that fill the window's lists and version boxes, so the
// facts agree with the controls without a form having to exist.
CommandLineFacts WindowFacts() {
  CommandLineFacts facts;
  facts.delphi_items.assign(std::begin(kDelphiAssociations), std::end(kDelphiAssociations));
  facts.cbuilder_items.assign(std::begin(kCBuilderAssociations), std::end(kCBuilderAssociations));
  for (const VersionInfo& v : kVersions)
    facts.version_labels.emplace_back(v.label);
  return facts;
}

void UnattendedInterface::Say(TextView text) {
  Text line(text);
  // Ends each text with a line break but does not double one that is there; an empty text becomes
  // a blank line.
  if (line.empty() || line.back() != u'\n') line += u'\n';
  out_(line);
}

void UnattendedInterface::ShowMessage(TextView text, MessageIcon) { Say(text); }

// Never waits. The question is printed together with the answer given, so the output shows what
// was decided.
bool UnattendedInterface::Ask(TextView text, Question kind) {
  switch (kind) {
    case Question::Confirm:
      Say(Text(text) + u"\n是（命令行的命令即为确认）");
      return true;
    case Question::YesNo:
      Say(Text(text) + (yes_ ? u"\n是（/yes）" : u"\n否（没有给 /yes；给出 /yes 即回答“是”）"));
      return yes_;
    // Answered with cancel, as nobody is there to remove the cause and a retry could repeat
    // without end.
    case Question::RetryCancel:
      break;
  }
  Say(Text(text) + u"\n取消（无人值守时不等待）");
  return false;
}

Answer UnattendedInterface::AskYesNoCancel(TextView text) {
  if (!secure_folder_) {
    Say(Text(text) + u"\n取消（没有给 /securefolder:on 或 /securefolder:off）");
    return Answer::Cancel;
  }
  Say(Text(text) + (*secure_folder_ ? u"\n是（/securefolder:on）" : u"\n否（/securefolder:off）"));
  return *secure_folder_ ? Answer::Yes : Answer::No;
}

// Stands in for a user who accepts the proposed name. The chosen folder wins over the dialog's
// own: "D:\Bak" and "a.reg" give "D:\Bak\a.reg". Nothing is checked here, which is why RunCommand
// tests the folder first.
bool UnattendedInterface::SaveFileDialog(const FileDialogRequest& request, Text& path) {
  Text folder = save_folder_.empty() ? request.initial_dir : save_folder_;
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  path = folder + request.file_name;
  return true;
}

bool UnattendedInterface::OpenFileDialog(const FileDialogRequest&, Text& path) {
  // With no file set this acts like a cancelled dialog and leaves path alone.
  if (open_file_.empty()) return false;
  path = open_file_;
  return true;
}

namespace {

// List items may carry a description in brackets: ".abc(Some file)" gives ".abc". Without a
// bracket find returns npos and the whole item is the name.
Text ItemName(TextView item) { return Text(item.substr(0, item.find(u'('))); }

bool Named(const std::vector<Text>& names, TextView item) {
  for (const Text& n : names)
    if (n == ItemName(item)) return true;
  return false;
}

// A box the user could tick; asking for a disabled one is refused with why it is disabled.
bool SetBox(TCheckBox& box, const std::optional<bool>& on, TextView why_disabled, Text& refusal) {
  // A switch that was not given leaves the box as FormCreate set it.
  if (!on) return true;
  // Only switching on is refused; "off" for a disabled box is accepted, since it asks for nothing
  // that is missing.
  if (*on && !box.Enabled()) {
    refusal = Text(why_disabled);
    return false;
  }
  box.SetChecked(*on);
  return true;
}

// The choice replaces the ticks in both lists instead of adding to them: an extension not named is
// unticked, and a kind other than All or List clears everything.
bool SetAssociations(TMainForm& f, const AssocChoice& choice, Text& refusal) {
  // Read from the list's state, so the C++Builder switch has to be applied before this is called.
  const bool cb_usable = f.CheckListBoxFileCB.Enabled();
  for (size_t i = 0; i < f.CheckListBoxFile.Count(); ++i) {
    const Text& item = f.CheckListBoxFile.Item(i);
    f.CheckListBoxFile.SetItemChecked(
        i, choice.kind == AssocChoice::Kind::All ||
               (choice.kind == AssocChoice::Kind::List && Named(choice.extensions, item)));
  }
  for (size_t i = 0; i < f.CheckListBoxFileCB.Count(); ++i) {
    const Text& item = f.CheckListBoxFileCB.Item(i);
    const bool named = choice.kind == AssocChoice::Kind::List && Named(choice.extensions, item);
    // Only an extension asked for by name is refused. With All, the C++Builder items are quietly
    // left unticked when they cannot be used.
    if (named && !cb_usable) {
      refusal =
          u"C++Builder 不可用（本文件夹中没有 bin\\bcc32.exe 和 bin\\cpp32.exe，或给了 "
          u"/cpp:off），不能关联 " +
          ItemName(item) + u"：/assoc";
      return false;
    }
    f.CheckListBoxFileCB.SetItemChecked(
        i, cb_usable && (choice.kind == AssocChoice::Kind::All || named));
  }
  return true;
}

// The pointer leads into the static version table, so it stays valid after the return; null means
// an unknown label.
const VersionRow* RowOfLabel(TextView label) {
  for (const VersionRow& row : VersionTable())
    if (label == row.label) return &row;
  return nullptr;
}

// What a greened folder shows of itself: greening leaves a complete record of the prior
// state, which a finished ungreening removes.
// From the mark greening writes where no ordinary user can: a record file any user could
// put in place says nothing.
// A restore of this user cut off after it removed settings is mentioned; the exit code
// still says only whether the folder is greened.
// A folder that is not greened is a status with a failure: exit code 1.
Outcome StatusOf(Services& sv, TextView folder) {
  GreenMark mark;
  const bool greened = ReadMark(sv.registry, folder, mark);
  Outcome status = CompletedOutcome();
  if (greened) {
    status.message = u"已绿化：" + Text(folder) + u"\n由 Fernlight " + mark.version + u" 于 " +
                     mark.time + u" 绿化\n绿化标记：HKEY_LOCAL_MACHINE\\" + Text(kMarkKey) +
                     u"，值名：" + Text(folder);
  } else {
    status.message = u"未绿化：" + Text(folder);
    status.failures.emplace_back(u"未绿化");
  }
  for (const RestoreJournal& r : PendingRestores(sv.files, sv.env, sv.env.UserSid()))
    status.message += u"\n上次恢复" + r.version +
                      u"设置时被中断，原有设置尚未还原。恢复前的备份：" + r.safety +
                      u"（打开本程序的窗口即可选择还原）";
  return status;
}

int ShowStatus(Services& sv, TextView folder, UnattendedInterface& ui) {
  const Outcome status = StatusOf(sv, folder);
  ShowOutcome(ui, status);
  return ExitCodeOf(status);
}

// What the log calls a run of the command; every other command is a capture.
constexpr std::pair<Command, TextView> kCommandNames[] = {
    {Command::Green, u"绿化"},
    {Command::UnGreen, u"卸载"},
    {Command::Backup, u"备份"},
    {Command::Restore, u"恢复"},
};

TextView CommandName(Command c) { return Lookup(kCommandNames, c, u"捕获注册表映像"); }

}  // namespace

// The order of the steps counts: the C++Builder switch decides whether its associations may be
// chosen, and the Android switch whether the path edits are enabled. The first refusal stops the
// work with earlier controls already changed, so the caller must not start the run after false.
bool ApplyGreenSwitches(TMainForm& f, const CommandLine& l, Text& refusal) {
  if (!SetBox(f.CheckBoxGreenCB, l.cpp,
              u"本文件夹中没有 C++Builder 的编译器（bin\\bcc32.exe 和 bin\\cpp32.exe），不能绿化 "
              u"C++Builder：/cpp:on",
              refusal))
    return false;
  if (l.assoc && !SetAssociations(f, *l.assoc, refusal)) return false;
  if (!SetBox(f.CheckBoxHelp, l.help,
              u"帮助文档不可用（需要安装 Microsoft Windows Document Explorer，并且本文件夹中有 "
              u"Help\\Doc\\H2Reg.exe）：/help:on",
              refusal) ||
      !SetBox(f.CheckBoxExportIDEFixPack, l.idefixpack,
              u"本文件夹中没有 IDEFixPack 插件（Extra\\Experts\\IDEFixPack\\IDEFixPack.dll 和 "
              u"IDEFixPackStartup.bpl）：/idefixpack:on",
              refusal) ||
      !SetBox(f.CheckBoxExportCompiler, l.speedpack,
              u"本文件夹中没有 Compiler Speed Pack 插件（Extra\\Experts\\IDEFixPack\\"
              u"CompilerSpeedPack32.dll）：/speedpack:on",
              refusal) ||
      !SetBox(f.CheckBoxCreateLink, l.shortcuts, u"不能生成快捷方式：/shortcuts:on", refusal) ||
      !SetBox(f.CheckBoxGreenAndroid, l.android, u"不能绿化 Android 环境：/android:on", refusal) ||
      !SetBox(f.CheckBoxCheckAndroid, l.check_android, u"不能检测 Android 环境：/checkandroid:on",
              refusal))
    return false;
  const std::pair<TEdit*, const std::optional<Text>*> paths[] = {
      {&f.EditJDKPath, &l.jdk}, {&f.EditSDKPath, &l.sdk}, {&f.EditNDKPath, &l.ndk}};
  for (const auto& [edit, value] : paths) {
    // The outer pointer is never null; what is tested is whether the switch was given.
    if (!*value) continue;
    if (!edit->Enabled()) {
      refusal = u"没有选择绿化 Android 环境，不能给 Android 路径";
      return false;
    }
    edit->SetText(**value);
  }
  if (l.original_mode) f.ComboBoxType.SetItemIndex(*l.original_mode ? 1 : 0);
  if (l.owner) f.EditRegOwner.SetText(*l.owner);
  if (l.company) f.EditRegCompany.SetText(*l.company);
  return true;
}

bool ApplyBackupSwitches(TMainForm& f, const CommandLine& l, Text& refusal) {
  // Without the switch the box stays as InitControls ticked it.
  if (l.env) f.CheckBoxBackupSystemVar.SetChecked(*l.env);
  // Selecting all versions takes those whose key was found and passes over the others without a
  // refusal, whereas a version named below must be installed.
  if (l.all_versions) {
    for (const VersionRow& row : VersionTable()) {
      TCheckBox& box = f.BackupBox(row.box_id);
      box.SetChecked(box.Enabled());
    }
  }
  for (const Text& label : l.versions) {
    const VersionRow* row = RowOfLabel(label);
    if (row == nullptr) {
      refusal = u"无法识别的版本：" + label;
      return false;
    }
    TCheckBox& box = f.BackupBox(row->box_id);
    if (!box.Enabled()) {
      refusal = box.Caption() + u"：本机没有安装这个版本（HKEY_LOCAL_MACHINE\\" + row->product_key +
                u" 不存在），不能备份：/versions:" + label;
      return false;
    }
    // Named versions only add ticks, so they can be combined with the choice of all versions.
    box.SetChecked(true);
  }
  return true;
}

int RunUnattended(Services& sv, UnattendedInterface& ui, const CommandLine& line) {
  if (line.command == Command::Usage || line.command == Command::Window) {
    ui.Say(UsageText());
    return kExitDone;
  }
  if (line.command == Command::Status)
    return ShowStatus(sv, ProgramFolder(sv.env.ExecutablePath()), ui);
  try {
    TMainForm form(sv);
    form.FormCreate();
    return RunCommand(form, sv, ui, line);
  } catch (const Error& e) {
    ui.Say(u"启动时出错：" + e.Message());
  } catch (const std::exception& e) {
    ui.Say(u"启动时出错：" + FromUtf8(e.what()));
  }
  return kExitFatal;
}

int RunCommand(TMainForm& f, Services& sv, UnattendedInterface& ui, const CommandLine& l) {
  Text refusal;
  // A refusal before the window's handler runs is a run of its own in the log.
  const auto refuse = [&] {
    LoggedRun run(sv, f.LogPath, f.LogPathIsDefault, CommandName(l.command));
    Outcome refused = RefusedOutcome(RunRefusal::Precondition);
    refused.message = refusal + u"\n未做任何更改。";
    refused.message_icon = MessageIcon::Error;
    ShowOutcome(run.Sv().ui, refused);
    run.End(EndingOf(refused));
    return refused;
  };
  ui.SetYes(l.yes);
  ui.SetSecureFolder(l.secure_folder);
  if (l.log) {
    f.LogPath = *l.log;
    f.LogPathIsDefault = false;
  }
  // Every command ends in an outcome; the window's runs leave theirs on the form.
  const auto run_command = [&]() -> Outcome {
    switch (l.command) {
      case Command::Window:
      case Command::Usage:
        ui.Say(UsageText());
        return CompletedOutcome();
      case Command::Status: {
        Outcome status = StatusOf(sv, f.FPath);
        ShowOutcome(ui, status);
        return status;
      }
      case Command::Green:
        if (!ApplyGreenSwitches(f, l, refusal)) return refuse();
        f.ButtonGreenClick();
        return f.LastOutcome;
      case Command::UnGreen:
        if (!SetBox(f.CheckBoxHelp, l.help,
                    u"帮助文档不可用（需要安装 Microsoft Windows Document Explorer，并且本文件夹中"
                    u"有 Help\\Doc\\H2Reg.exe）：/help:on",
                    refusal))
          return refuse();
        f.ButtonUnGreenClick();
        return f.LastOutcome;
      case Command::Backup:
        if (!ApplyBackupSwitches(f, l, refusal)) return refuse();
        if (l.to) {
          if (!sv.files.DirectoryExists(*l.to)) {
            refusal = u"备份的目标文件夹不存在：" + *l.to;
            return refuse();
          }
          ui.SetSaveFolder(*l.to);
        }
        f.ButtonBackupClick();
        return f.LastOutcome;
      case Command::Restore:
        if (!sv.files.FileExists(l.restore_file)) {
          refusal = u"备份文件不存在：" + l.restore_file;
          return refuse();
        }
        ui.SetOpenFile(l.restore_file);
        f.ComboBoxRestore.SetItemIndex(l.fresh ? 1 : 0);
        f.ButtonRestoreClick();
        return f.LastOutcome;
      case Command::Capture: {
        LoggedRun run(sv, f.LogPath, f.LogPathIsDefault, u"捕获注册表映像");
        Outcome captured = CaptureInstalledImage(run.Sv());
        ShowOutcome(run.Sv().ui, captured);
        run.End(EndingOf(captured));
        return captured;
      }
    }
    throw std::logic_error("a command without a run");
  };
  try {
    return ExitCodeOf(run_command());
  } catch (const Error& e) {
    ui.Say(u"运行中出错：" + e.Message());
  } catch (const std::exception& e) {
    ui.Say(u"运行中出错：" + FromUtf8(e.what()));
  }
  return kExitFatal;
}

}  // namespace fl
