#include "system/run_lock.h"

namespace fl {

Bytes RunLockContent(TextView folder, uint32_t pid) {
  const std::string text = ToUtf8(folder) + "\r\n" + std::to_string(pid) + "\r\n";
  return Bytes(text.begin(), text.end());
}

RunLockHolder ParseRunLockContent(const Bytes& content) {
  const std::vector<Text> lines = SplitLines(
      FromUtf8(std::string_view(reinterpret_cast<const char*>(content.data()), content.size())));
  RunLockHolder holder;
  if (!lines.empty()) holder.folder = lines[0];
  if (lines.size() > 1) {
    uint64_t pid = 0;
    for (char16_t c : lines[1]) {
      if (c < u'0' || c > u'9' || pid > 0xffffffffu / 10) {
        pid = 0;
        break;
      }
      pid = pid * 10 + (c - u'0');
    }
    holder.pid = pid > 0xffffffffu ? 0 : static_cast<uint32_t>(pid);
  }
  return holder;
}

Text BusyMessage(const RunLockHolder& holder) {
  Text text = u"另一个Fernlight正在工作";
  if (holder.pid != 0) text += u"（进程号" + ToText(holder.pid) + u"）";
  text += holder.folder.empty() ? Text(u"。") : u"，它处理的文件夹是：\n" + holder.folder + u"\n";
  text += u"请等它结束后再试。本次没有做任何更改。";
  return text;
}

RunLock::RunLock(FileSystem& files, Environment& env, TextView program_folder) {
  const Text path = ProtectedFolder(files, env) + u"\\" + Text(kRunLockName);
  Bytes holder;
  held_ = files.HoldFile(path, AdminOnlyFileDescriptor(),
                         RunLockContent(program_folder, env.ProcessId()), holder);
  if (!held_) holder_ = ParseRunLockContent(holder);
}

std::unique_ptr<RunLock> TakeRunLock(Services& sv, TextView program_folder, RunRefusal& refusal) {
  try {
    auto lock = std::make_unique<RunLock>(sv.files, sv.env, program_folder);
    if (lock->Taken()) {
      refusal = RunRefusal::None;
      return lock;
    }
    refusal = RunRefusal::Busy;
    sv.ui.ShowMessage(BusyMessage(lock->Holder()), MessageIcon::Error);
  } catch (const ProtectedFolderError& e) {
    refusal = RunRefusal::UntrustedFolder;
    sv.ui.ShowMessage(e.Message(), MessageIcon::Error);
  } catch (const SystemError& e) {
    refusal = RunRefusal::UntrustedFolder;
    sv.ui.ShowMessage(u"无法使用本程序的受保护文件夹“" + sv.env.ProgramDataFolder() + u"\\" +
                          Text(kProtectedFolderName) + u"”或其中的运行锁：" + e.Message() +
                          u"\n本次没有做任何更改。",
                      MessageIcon::Error);
  }
  return nullptr;
}

}  // namespace fl
