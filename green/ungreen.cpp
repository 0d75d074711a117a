#include <optional>

#include "green/components.h"
#include "green/config_files.h"
#include "green/effects.h"
#include "green/folder_record.h"
#include "green/folder_trust.h"
#include "green/procedures.h"
#include "green/removal.h"
#include "green/scripts.h"
#include "green/shortcuts.h"
#include "green/user_settings.h"
#include "system/folders.h"
#include "system/running_programs.h"

namespace fl {

namespace {

// Deleting what is already gone is no failure, so only the commands whose failure means
// something left behind are counted by their callers.
int32_t Run(const ProcedureContext& ctx, TextView command) {
  return ExitCodeOf(RunHidden(ctx.Program(), command));
}

constexpr TextView kUnGreenQuestion =
    u"卸载将删除绿化时写入的注册表项、文件关联、InterBase服务、字体、样式和桌面快捷方式，"
    u"注销组件，并把配置文件恢复为原样。\n确定要卸载吗？";

}  // namespace

Text NotGreenedText(TextView folder) {
  return u"“" + Text(folder) +
         u"”没有被本程序绿化过：注册表中没有它的绿化标记（HKEY_LOCAL_MACHINE\\" + Text(kMarkKey) +
         u"），也没有早期版本的绿化记录。卸载没有做任何更改。";
}

namespace {

Text NoRecordQuestion(const RecordFinding& found, const VersionInfo& version) {
  Text why;
  switch (found.trust) {
    case RecordTrust::Missing:
      why = u"绿化标记指向的绿化前记录不存在：\n" + found.path;
      break;
    case RecordTrust::Altered:
      why = u"绿化前记录与绿化标记中的SHA-256不符，可能已被改动：\n" + found.path +
            u"\n它不会被使用，将移到一旁保留。";
      break;
    case RecordTrust::Foreign:
      why = u"绿化前记录不属于这个文件夹：\n" + found.path + u"\n它不会被使用，将移到一旁保留。";
      break;
    case RecordTrust::None:
    case RecordTrust::Trusted:
      why = found.earlier ? u"这个文件夹是由早期版本绿化的，没有找到可信的绿化前记录。"
                          : u"没有找到这个文件夹的绿化前记录。";
      break;
  }
  return u"没有找到可信的绿化前记录。" + why +
         u"\n\n无法把机器恢复为绿化前的样子。卸载将只删除绿化本身写入的内容：\n"
         u"· 仍是绿化时写入的值、且指向本文件夹或属于" +
         Text(version.product) + u"（" + Text(BdsNumber(version)) +
         u"）的注册表项，以及因此变空的键；\n"
         u"· 与本文件夹中副本完全相同的InterBase客户端库、字体和IDE样式；\n"
         u"· 指向本文件夹中bds.exe的桌面快捷方式；\n"
         u"· 本文件夹的InterBase服务、帮助和组件注册，并恢复配置文件。\n"
         u"InterBase、Borland Shared等共享的注册表项，其他版本的键和文件关联，"
         u"以及不是本程序创建的快捷方式都会保留。\n\n是否继续卸载？";
}

}  // namespace

namespace {

// One ungreen run, one function per step. With a record of the prior state, the steps that
// remove what greening wrote leave it to the last step, which puts the record back; without
// one they remove only what greening writes; after an ungreening that put the record back
// there is nothing of greening's left to remove.
class UnGreenRun {
 public:
  UnGreenRun(const ProcedureContext& ctx, bool help, RecordFinding found, Text set_aside)
      : ctx_(ctx), help_(help), found_(std::move(found)), set_aside_(std::move(set_aside)) {
    has_record_ = found_.Trusted();
    removal_ = !has_record_;
    // What greening registered, as its record lists it; without the list each file by its
    // kind now, the assembly cache whatever the mode was.
    if (has_record_ && found_.state.registrations_listed)
      plan_ = ComponentPlan::Recorded(ctx_, found_.state.registrations);
    else
      plan_ = ComponentPlan::ByKind(ctx_, RegisterMode::Unregister, true);
  }

  std::vector<ProcedureStep> Steps() {
    const size_t registrations = plan_.CommandCount();
    return {
        {u"备份用户设置", 0, [this] { BackUpSettings(); }},
        {u"删除注册表", 1, [this] { RemoveMainRegistry(); }},
        {u"删除InterBase服务", 0, [this] { RemoveInterBase(); }},
        {u"删除文件关联", 1, [this] { RemoveAssociations(); }},
        {u"恢复配置文件", int(ShippedConfigFiles().size()), [this] { RestoreConfigFiles(); }},
        {u"注销帮助", 1, [this] { UnregisterHelp(); }},
        {u"删除系统文件", 1, [this] { DeleteSystemLibraries(); }},
        {u"删除字体", 1, [this] { DeleteFonts(); }},
        {u"注销组件", int(registrations), [this] { UnregisterComponents(); }},
        {u"删除公共文档", 1, [this] { RemovePublicDocuments(); }},
        {u"删除桌面快捷方式", 1, [this] { DeleteShortcuts(); }},
        {u"恢复绿化前状态", 0, [this] { PutBack(); }},
    };
  }

  // The success text of the final message, naming the backup files of the user's settings.
  Text SuccessText() const {
    Text text = u"卸载成功！";
    if (!has_record_) text += u"\n没有可信的绿化前记录，只删除了绿化本身写入的内容。";
    if (!set_aside_.empty()) text += u"\n与绿化标记不符的记录没有使用，已移到：\n" + set_aside_;
    if (!backups_.empty()) {
      text += u"\nRAD Studio 11的用户设置已先备份到：";
      for (const Text& b : backups_)
        text += u"\n" + b;
    }
    return text;
  }

 private:
  // Written before any step can remove or replace the settings.
  void BackUpSettings() {
    if (has_record_ || removal_)
      backups_ = BackUpUserSettings(ctx_, has_record_ ? &found_.state : nullptr);
  }

  void RemoveMainRegistry() {
    if (removal_) {
      ctx_.Expect(
          ApplyRegText(ctx_.Program(), RemovalWithoutRecord(ctx_, MainRemovalText(ctx_.texts))),
          u"删除注册表（regedit）");
      // The version key no longer leading here is what shows that the removal took effect;
      // the key itself goes once empty.
      auto key = ctx_.sv.registry.Open(RegRoot::LocalMachine, ProductKey(ctx_.store.Version()),
                                       RegAccess::ReadOnly);
      if (key &&
          EqualsNoCase(NormalizeDirPath(key->ReadString(u"RootDir"), false), ctx_.program_folder))
        ctx_.Failed(
            u"删除注册表：HKEY_LOCAL_MACHINE\\SOFTWARE\\Embarcadero\\BDS\\22."
            u"0的RootDir仍然指向本文件夹");
    }
    ctx_.Advance();
  }

  void RemoveInterBase() {
    // Without a record, only a service that runs the server of this folder.
    if (removal_ && !InterBaseServiceIsOurs(ctx_)) return;
    RunTool(ctx_, u"instsvc.exe", u" remove gds_db", u"删除InterBase服务（instsvc）");
    RunTool(ctx_, u"instreg.exe", u" remove gds_db", u"删除InterBase实例登记（instreg）");
  }

  // One removal text covers every association greening can have made.
  void RemoveAssociations() {
    if (removal_) {
      const Text file_del = ctx_.store.Get(kAssociationRemoval);
      ctx_.Expect(ApplyRegText(ctx_.Program(), RemovalWithoutRecord(ctx_, file_del)),
                  u"删除文件关联");
      Note(RemoveEmptyGreenedKeys(ctx_));
    }
    ctx_.Advance();
  }

  // The as-shipped files go back, so that the folder can be greened again elsewhere.
  // Copied by the program itself, the folders on both sides held: no link in the folder
  // takes the copy elsewhere.
  void RestoreConfigFiles() {
    FileSystem& files = ctx_.sv.files;
    for (const auto& [name, destination] : ShippedConfigFiles()) {
      const Text from = ctx_.program_folder + u"\\Extra\\ConfigOrg\\" + name;
      const Text to = ctx_.program_folder + u"\\" + Text(destination.substr(2)) + name;
      try {
        const auto source = HoldFolderOf(files, ctx_.program_folder, from);
        const auto target = HoldFolderOf(files, ctx_.program_folder, to);
        if (!files.CopyFileTo(from, to, false)) {
          Text failure = u"恢复 " + name + u"：无法复制：";
          failure += from;
          failure += u" → ";
          failure += to;
          ctx_.Failed(failure);
        }
      } catch (const Error& e) {
        ctx_.Failed(u"恢复 " + name + u"：" + e.Message());
      }
      ctx_.Advance();
    }
  }

  void UnregisterHelp() {
    // Quoted, as when greening.
    if (help_)
      ctx_.Expect(Run(ctx_, u"\"" + ctx_.program_folder +
                                u"\\Help\\Doc\\H2Reg.exe\" -u -q CmdFile=H2Reg.ini"),
                  u"注销帮助（H2Reg）");
    ctx_.Advance();
  }

  // A library of the same name that another product put there stays.
  void DeleteSystemLibraries() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Libraries));
    ctx_.Advance();
  }

  // Only the fonts greening copied, and only while they are the program folder's copies.
  void DeleteFonts() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Fonts));
    ctx_.Advance();
  }

  void UnregisterComponents() { RunPlan(ctx_, plan_); }

  // The styles greening copied; the rest of the public IDE folder is the user's.
  void RemovePublicDocuments() {
    if (removal_) Note(DeleteCopiesWithoutRecord(ctx_, CopyKind::Styles));
    ctx_.Advance();
  }

  void DeleteShortcuts() {
    if (removal_) Note(DeleteOwnLinks(ctx_.sv, ctx_.program_folder));
    ctx_.Advance();
  }

  // What could not be put back ends the run with its list; the record stays for another try.
  void PutBack() {
    if (!has_record_) {
      // Done when nothing was left: a later ungreening then finds the folder not greened.
      if (ctx_.log == nullptr || ctx_.log->Result().failures.empty())
        if (!RemoveMark(ctx_.sv.registry, ctx_.program_folder))
          ctx_.Failed(u"无法删除绿化标记：HKEY_LOCAL_MACHINE\\" + Text(kMarkKey));
      return;
    }
    const std::vector<Text> problems = PutBackPriorState(ctx_, found_);
    if (problems.empty()) return;
    Text detail = u"以下内容未能恢复为绿化前的状态（绿化前的记录已保留，可再次卸载）：";
    for (size_t i = 0; i < problems.size() && i < 10; ++i)
      detail += u"\n" + problems[i];
    if (problems.size() > 10) detail += u"\n……";
    throw StepError(detail);
  }

  // Counted as failures of the run; it goes on.
  void Note(const std::vector<Text>& problems) {
    for (const Text& p : problems)
      ctx_.Failed(u"无法删除：" + p);
  }

  const ProcedureContext& ctx_;
  const bool help_;
  const RecordFinding found_;
  const Text set_aside_;
  bool has_record_ = false;
  bool removal_ = false;
  std::vector<Text> backups_;
  ComponentPlan plan_;
};

}  // namespace

namespace {

class UnGreenProcedure final : public ProcedureBody {
 public:
  explicit UnGreenProcedure(bool help) : help_(help) {}

  bool Check(const ProcedureContext& outer, RunRefusal& refusal) override {
    UserInterface& ui = outer.sv.ui;
    if (!outer.sv.files.FileExists(outer.win_dir + Text(kRegAsm4))) {
      ui.ShowMessage(u"没有安装Microsoft .NET Framework 4.5，无法进行卸载。",
                     MessageIcon::Information);
      return false;
    }
    if (!FolderFitsAnsi(outer, u"卸载")) return false;
    // Only a folder this program greened; without a record it can trust, the question says
    // what will go, and stands in for the general one.
    found_ = FindRecord(outer);
    if (!found_.Greened()) {
      ui.ShowMessage(NotGreenedText(outer.program_folder), MessageIcon::Error);
      refusal = RunRefusal::NotGreened;
      return false;
    }
    // With a trusted record the question only confirms what the user chose (a command line
    // that gives it answers it); without one it asks about what the program found.
    if (!ui.Ask(found_.Trusted() ? Text(kUnGreenQuestion)
                                 : NoRecordQuestion(found_, outer.store.Version()),
                found_.Trusted() ? Question::Confirm : Question::YesNo)) {
      refusal = RunRefusal::NotConfirmed;
      return false;
    }
    // Files the IDE holds open cannot be put back, and its libraries cannot be unregistered.
    if (!FolderProgramsEnded(outer.sv, outer.program_folder, u"卸载")) return false;
    // What runs elevated from the folder must be the administrators' to change.
    if (!DecideFolderSecurity(outer, u"卸载", folder_)) return false;
    if (found_.trust == RecordTrust::Altered || found_.trust == RecordTrust::Foreign)
      set_aside_ = SetRecordAside(outer, found_.path);
    return true;
  }

  void Begin(const ProcedureContext& ctx, RunLog& log) override {
    log.Line(u"程序目录：" + ctx.program_folder + (ctx.is64 ? u"，64位Windows" : u"，32位Windows"));
    log.Line(Text(u"选项：帮助 ") + (help_ ? u"是" : u"否"));
    run_.emplace(ctx, help_, found_, set_aside_);
    ctx_ = &ctx;
  }

  std::vector<ProcedureStep> Steps() override {
    std::vector<ProcedureStep> steps = run_->Steps();
    steps.insert(steps.begin(), {u"保护程序文件夹", 0, [this] {
                                   securing_.Secure(*ctx_, folder_,
                                                    found_.Trusted() ? &found_.state : nullptr);
                                 }});
    return steps;
  }
  // The folder secured for this run gets its rights back, however the run ends.
  void Release() override {
    for (const Text& p : securing_.Restore(ctx_->sv.files))
      ctx_->Failed(u"无法恢复：" + p);
  }
  Text SuccessText() override { return run_->SuccessText(); }

 private:
  const bool help_;
  RecordFinding found_;
  Text set_aside_;
  FolderDecision folder_;
  RunSecuring securing_;
  const ProcedureContext* ctx_ = nullptr;
  std::optional<UnGreenRun> run_;
};

}  // namespace

Outcome UnGreen(const ProcedureContext& outer, bool help) {
  UnGreenProcedure procedure(help);
  return RunProcedure(outer, u"卸载", procedure);
}

}  // namespace fl
