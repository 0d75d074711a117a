#include "system/log_file.h"

#include "system/copier.h"
#include "system/lookup.h"
#include "system/protected_folder.h"

namespace fl {

namespace {

// "12.345" seconds.
Text Seconds(uint64_t ms) {
  return ToText(static_cast<long long>(ms / 1000)) + u"." +
         ToText(static_cast<long long>(ms % 1000), 3);
}

}  // namespace

Text DefaultLogPath(Environment& env) {
  return env.ProgramDataFolder() + u"\\" + Text(kProtectedFolderName) + u"\\fernlight.log";
}

Text LogTimeStamp(const LocalTime& t) { return DateTimeText(t) + u"." + ToText(t.millisecond, 3); }

constexpr std::pair<Ending, TextView> kEndingTexts[] = {
    {Ending::Done, u"成功"},
    {Ending::DoneWithFailures, u"完成，但有部分没有成功"},
    {Ending::Refused, u"拒绝，未做任何更改"},
    {Ending::Fatal, u"中途失败"},
    {Ending::Busy, u"另一个 Fernlight 正在运行，未做任何更改"},
};

Text EndingText(Ending ending) { return Text(Lookup(kEndingTexts, ending, u"中途失败")); }

LogFile::LogFile(FileSystem& files, Environment& env, Text path, bool make_folder)
    : files_(files), env_(env), path_(std::move(path)), make_folder_(make_folder) {}

void LogFile::Begin(TextView what, TextView program_version) {
  started_ = env_.TickMilliseconds();
  // The folder first: in a folder a user made in advance, links at the log's names would
  // turn the rename into a move of the user's file. A log /log: names is the
  // administrator's own file: appended to, never moved; its folders, which any user may be
  // able to write, are held for the whole run, walked from the drive or share, so that no
  // link put on the way sends the lines elsewhere.
  try {
    if (make_folder_) {
      path_ = ProtectedFolder(files_, env_) + u"\\fernlight.log";
      Rotate();
    } else {
      held_ = HoldNamedFileFolder(files_, path_);
    }
  } catch (const Error&) {
    refused_ = true;
  }
  Append(u"==== Fernlight " + Text(program_version) + u" " + Text(what) + u" ====");
  Append(u"命令行：" + env_.CommandLine());
  const Text user = env_.UserName();
  Append(u"用户：" + (user.empty() ? Text(u"（未知）") : user) +
         (env_.Elevated() ? u"，以管理员权限运行" : u"，没有管理员权限"));
}

void LogFile::Rotate() {
  PathSecurity at;
  try {
    at = files_.ReadSecurity(path_);
  } catch (const SystemError&) {
    return;  // not known to be a plain file: appended to instead
  }
  if (at.kind != PathSecurity::File || at.reparse_point) return;
  uint64_t size = 0;
  if (files_.FileSize(path_, size) && size > kLogRotateBytes &&
      !files_.RenameFile(path_, path_ + u".1"))
    ok_ = false;  // appended to the old one rather than lost
}

void LogFile::Line(TextView text) { Append(text); }

void LogFile::End(Ending ending) {
  Append(u"结束：用时 " + Seconds(env_.TickMilliseconds() - started_) + u" 秒，结果：" +
         EndingText(ending));
}

void LogFile::Append(TextView text) {
  if (refused_) {
    ok_ = false;
    return;
  }
  const Text stamp = LogTimeStamp(env_.Now()) + u"  ";
  std::string bytes;
  // Only the first line of a new file carries the mark; once this run has written, the
  // file is known to hold something.
  uint64_t size = 0;
  if (!wrote_ && (!files_.FileSize(path_, size) || size == 0)) bytes = "\xEF\xBB\xBF";
  // A line of the run never breaks the one-line-one-time form of the log.
  size_t start = 0;
  for (;;) {
    size_t end = text.find_first_of(u"\r\n", start);
    bytes += ToUtf8(stamp + Text(text.substr(start, end == TextView::npos ? end : end - start)));
    bytes += "\r\n";
    if (end == TextView::npos) break;
    if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    start = end + 1;
    if (start >= text.size()) break;
  }
  try {
    files_.AppendFile(path_, Bytes(bytes.begin(), bytes.end()));
    wrote_ = true;
  } catch (const SystemError&) {
    ok_ = false;
  }
}

}  // namespace fl
