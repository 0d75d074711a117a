#include "green/folder_trust.h"

#include <algorithm>

#include "green/components.h"
#include "green/effects.h"
#include "green/folder_record.h"

namespace fl {

namespace {

// Below the program folder, relative: the tools greening starts from the folder (a tool
// named without a folder is looked for in the folder, then in its bin), the service's
// images, the help's registration and the targets of the associations and shortcuts.
constexpr TextView kRunFiles[] = {
    u"instsvc.exe",
    u"instreg.exe",
    u"gacutil.exe",
    u"bin\\instsvc.exe",
    u"bin\\instreg.exe",
    u"bin\\gacutil.exe",
    u"bin\\tregsvr.exe",
    u"bin64\\tregsvr.exe",
    u"Help\\Doc\\H2Reg.exe",
    u"InterBase2020\\bin\\ibguard.exe",
    u"InterBase2020\\bin\\ibserver.exe",
    u"bin\\bds.exe",
    u"bin\\BDSLauncher.exe",
};

bool Below(TextView path, TextView folder) {
  return path.size() > folder.size() && path[folder.size()] == u'\\' &&
         EqualsNoCase(path.substr(0, folder.size()), folder);
}

bool Contains(const std::vector<Text>& list, TextView path) {
  return std::any_of(list.begin(), list.end(),
                     [&](const Text& p) { return EqualsNoCase(p, path); });
}

// Depth first; links are not entered. The first link found, empty when none.
Text FindLink(FileSystem& files, const Text& folder) {
  for (const DirEntry& e : files.ListDirectory(folder)) {
    Text path = folder + u"\\" + e.name;
    if (e.link) return path;
    if (e.is_directory) {
      Text found = FindLink(files, path);
      if (!found.empty()) return found;
    }
  }
  return Text();
}

Text Reason(const FolderCheck& check) {
  switch (check.verdict) {
    case FolderVerdict::ForeignOwner:
      return u"所有者是" + check.sid + u"，不是SYSTEM、Administrators或TrustedInstaller";
    case FolderVerdict::OthersMayWrite:
      return check.sid + u"可以写入（权限0x" + HexText(check.mask, 8, false) + u"）";
    case FolderVerdict::Unreadable:
      return u"无法完整读取它的安全设置";
    default:
      return Text();
  }
}

Text UnsafeList(const FolderFinding& finding) {
  Text list;
  for (size_t i = 0; i < finding.unsafe.size() && i < 10; ++i)
    list += u"\n" + finding.unsafe[i].path + u"：" + Reason(finding.unsafe[i].check);
  if (finding.unsafe.size() > 10) list += u"\n……（共" + ToText(finding.unsafe.size()) + u"处）";
  return list;
}

constexpr TextView kRisk = u"能更改这些文件的任何用户都能以SYSTEM身份运行代码。";

bool IsIdeWritten(TextView program_folder, TextView path) {
  for (TextView f : kIdeWrittenFolders) {
    const Text folder = Text(program_folder) + u"\\" + Text(f);
    if (EqualsNoCase(path, folder) || Below(path, folder)) return true;
  }
  return false;
}

Text ReadDescriptor(FileSystem& files, TextView path) {
  const PathSecurity s = files.ReadSecurity(path);
  if (s.kind == PathSecurity::Missing || s.reparse_point)
    throw StepError(u"无法保护“" + Text(path) + u"”：它不存在或是一个链接。");
  return s.descriptor;
}

// Reads each path's descriptor before anything changes, then changes them in turn; what was
// read goes to keep before the first change.
template <typename Keep>
std::vector<RecordedSecurity> Apply(FileSystem& files, const std::vector<SecurityChange>& changes,
                                    const Keep& keep) {
  std::vector<RecordedSecurity> before;
  before.reserve(changes.size());
  for (const SecurityChange& c : changes)
    before.push_back({c.path, ReadDescriptor(files, c.path)});
  keep(before);
  for (const SecurityChange& c : changes)
    files.WriteSecurity(c.path, c.descriptor);
  return before;
}

// Gives back what was read before, last first; what could not be given back, one line each.
std::vector<Text> GiveBack(FileSystem& files, const std::vector<RecordedSecurity>& before) {
  std::vector<Text> problems;
  for (auto s = before.rbegin(); s != before.rend(); ++s) {
    Text descriptor;
    try {
      if (!RestoringDescriptor(s->descriptor, descriptor)) {
        problems.push_back(u"权限：" + s->path);
        continue;
      }
      files.WriteSecurity(s->path, descriptor);
    } catch (const SystemError& e) {
      problems.push_back(u"权限：" + s->path + u"：" + e.Message());
    }
  }
  return problems;
}

// Judged again: a file system that takes the rights and keeps others would leave the folder
// as open as before. Then what was changed goes back and the run ends.
void CheckTaken(const ProcedureContext& ctx, const FolderDecision& decision,
                const std::vector<RecordedSecurity>& before) {
  const FolderFinding after =
      JudgeFolder(ctx.sv.files, ctx.program_folder, decision.elevated_files, false);
  if (after.unsafe.empty()) return;
  Text detail =
      u"保护本文件夹后，其他用户仍能更改以下文件或文件夹（这个文件系统可能不保存权限）：" +
      UnsafeList(after);
  const std::vector<Text> problems = GiveBack(ctx.sv.files, before);
  detail +=
      problems.empty() ? Text(u"\n原来的权限已恢复。") : u"\n以下权限未能恢复：" + problems[0];
  throw StepError(detail);
}

}  // namespace

std::vector<Text> ElevatedFiles(const ProcedureContext& ctx) {
  std::vector<Text> out;
  const Text& root = ctx.program_folder;
  for (TextView f : kRunFiles)
    out.push_back(root + u"\\" + Text(f));
  // Every file the registration scripts list, whatever its kind turns out to be.
  const ComponentPlan plan = ComponentPlan::ByKind(ctx, RegisterMode::Register, true);
  for (const ComponentPlan::File& f : plan.Files())
    out.push_back(root + u"\\" + f.path);
  // What the copy steps put into the Windows folders (the styles go to the public documents,
  // which any user may change anyway), every file of their folders, whatever the mask.
  for (const CopyStep& step : kCopySteps) {
    if (step.into == CopyInto::PublicDocuments) continue;
    // The folder itself, whatever it holds.
    const Text dir = root + u"\\" + Text(step.source);
    out.push_back(dir + u"\\*");
    if (!ctx.sv.files.DirectoryExists(dir)) continue;
    for (const DirEntry& e : ctx.sv.files.ListDirectory(dir + u"\\"))
      if (!e.is_directory) out.push_back(dir + u"\\" + e.name);
  }
  return out;
}

std::vector<Text> JudgedPaths(TextView program_folder, const std::vector<Text>& files) {
  std::vector<Text> out{Text(program_folder)};
  for (const Text& file : files) {
    if (!Below(file, program_folder)) continue;
    // Each folder on the way down, then the file.
    for (size_t at = program_folder.size() + 1; at <= file.size(); ++at) {
      if (at < file.size() && file[at] != u'\\') continue;
      const Text path = file.substr(0, at);
      if (EndsWith(path, u"\\*")) break;
      if (!Contains(out, path)) out.push_back(path);
    }
  }
  return out;
}

FolderFinding JudgeFolder(FileSystem& files, TextView program_folder,
                          const std::vector<Text>& elevated_files, bool walk) {
  FolderFinding finding;
  finding.keeps_rights = files.KeepsAccessRights(program_folder);
  for (const Text& path : JudgedPaths(program_folder, elevated_files)) {
    const PathSecurity security = files.ReadSecurity(path);
    const FolderCheck check = CheckWriters(security);
    if (check.verdict == FolderVerdict::ReparsePoint) {
      if (finding.link.empty()) finding.link = path;
    } else if (check.verdict != FolderVerdict::Sound && check.verdict != FolderVerdict::Missing) {
      finding.unsafe.push_back({path, check});
    }
  }
  if (walk && finding.link.empty()) finding.link = FindLink(files, Text(program_folder));
  return finding;
}

Text FolderQuestion(TextView program_folder, const FolderFinding& finding, TextView what) {
  const Text w(what);
  const Text folder = u"“" + Text(program_folder) + u"”";
  if (!finding.keeps_rights)
    return folder + u"所在的文件系统不保存访问权限（ACL），任何用户都能更改其中" + w +
           u"要以管理员身份运行、注册为组件或服务、或复制到Windows文件夹的文件。" + Text(kRisk) +
           u"\n这个文件系统上无法保护本文件夹。\n\n否：照原样" + w +
           u"。\n是或取消：不做任何更改。";
  return folder + u"中" + w +
         u"要以管理员身份运行、注册为组件或服务、或复制到Windows文件夹的文件，"
         u"除SYSTEM、Administrators和TrustedInstaller以外的用户也能更改：" +
         UnsafeList(finding) + u"\n" + Text(kRisk) + u"\n\n是：像安装程序一样保护本文件夹，然后" +
         w +
         u"（所有者改为Administrators；SYSTEM和Administrators完全控制，Users读取和执行；"
         u"IDE写入的Extra\\dbExpress、Extra\\FireDAC、Extra\\Samples、Extra\\CatalogRepository"
         u"保留原有权限）。" +
         (w == u"卸载" ? Text(u"原来的权限在卸载结束时恢复。")
                       : Text(u"原来的权限先记录下来，卸载时恢复。")) +
         u"\n否：不更改权限，照原样" + w + u"。\n取消：不做任何更改。";
}

Text LinkRefusal(const FolderFinding& finding, TextView what) {
  return u"“" + finding.link +
         u"”是一个链接（符号链接、目录联接或装载点）。本程序不在含有链接的文件夹中" + Text(what) +
         u"：链接可能把以管理员身份进行的写入和运行引到别处。请移走它后再试。";
}

std::vector<SecurityChange> SecuringChanges(FileSystem& files, TextView program_folder,
                                            const FolderFinding& finding) {
  std::vector<SecurityChange> changes;
  for (TextView f : kIdeWrittenFolders) {
    const Text folder = Text(program_folder) + u"\\" + Text(f);
    const PathSecurity s = files.ReadSecurity(folder);
    if (s.kind != PathSecurity::Folder || s.reparse_point) continue;
    Text keeping;
    if (!KeepingDescriptor(s.descriptor, keeping))
      throw StepError(u"无法完整读取“" + folder + u"”的安全设置，没有更改权限。");
    changes.push_back({folder, keeping});
  }
  changes.push_back({Text(program_folder), SecuredFolderDescriptor()});
  for (const UnsafePath& u : finding.unsafe)
    if (!EqualsNoCase(u.path, program_folder) && !IsIdeWritten(program_folder, u.path))
      changes.push_back({u.path, InheritingDescriptor()});
  return changes;
}

bool DecideFolderSecurity(const ProcedureContext& ctx, TextView what, FolderDecision& decision) {
  UserInterface& ui = ctx.sv.ui;
  decision = FolderDecision();
  decision.elevated_files = ElevatedFiles(ctx);
  const FolderFinding finding =
      JudgeFolder(ctx.sv.files, ctx.program_folder, decision.elevated_files);
  if (!finding.link.empty()) {
    ui.ShowMessage(LinkRefusal(finding, what), MessageIcon::Error);
    return false;
  }
  if (finding.Sound()) return true;
  const Answer answer = ui.AskYesNoCancel(FolderQuestion(ctx.program_folder, finding, what));
  if (answer == Answer::No) return true;
  if (answer == Answer::Cancel) return false;
  if (!finding.keeps_rights) {
    ui.ShowMessage(u"“" + ctx.program_folder +
                       u"”所在的文件系统不保存访问权限，无法保护本文件夹。未做任何更改。",
                   MessageIcon::Error);
    return false;
  }
  decision.secure = true;
  return true;
}

void SecureProgramFolder(const ProcedureContext& ctx, const FolderDecision& decision) {
  if (!decision.secure) return;
  FileSystem& files = ctx.sv.files;
  const FolderFinding finding =
      JudgeFolder(files, ctx.program_folder, decision.elevated_files, false);
  const auto before = Apply(files, SecuringChanges(files, ctx.program_folder, finding),
                            [&](const std::vector<RecordedSecurity>& read) {
                              if (!RecordSecurities(ctx, read))
                                throw StepError(
                                    u"没有可信的绿化前记录，无法保存本文件夹原来的权限，"
                                    u"因此没有更改权限。");
                            });
  CheckTaken(ctx, decision, before);
}

void RunSecuring::Secure(const ProcedureContext& ctx, const FolderDecision& decision,
                         const PriorState* record) {
  if (!decision.secure) return;
  FileSystem& files = ctx.sv.files;
  const FolderFinding finding =
      JudgeFolder(files, ctx.program_folder, decision.elevated_files, false);
  const auto before = Apply(
      files, SecuringChanges(files, ctx.program_folder, finding),
      [&](const std::vector<RecordedSecurity>& read) {
        for (const RecordedSecurity& s : read) {
          // What the record holds goes back to the state before greening with its replay.
          const bool recorded =
              record != nullptr &&
              std::any_of(record->securities.begin(), record->securities.end(),
                          [&](const RecordedSecurity& r) { return EqualsNoCase(r.path, s.path); });
          if (!recorded) before_.push_back(s);
        }
      });
  try {
    CheckTaken(ctx, decision, before);
  } catch (...) {
    before_.clear();  // given back already
    throw;
  }
}

std::vector<Text> RunSecuring::Restore(FileSystem& files) {
  std::vector<Text> problems = GiveBack(files, before_);
  before_.clear();
  return problems;
}

}  // namespace fl
