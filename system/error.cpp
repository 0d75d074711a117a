#include "system/error.h"

namespace fl {

namespace {

Text Worded(TextView system_text, TextView path, SystemError::Cause cause, TextView at,
            uint32_t links) {
  using Cause = SystemError::Cause;
  const Text where(at.empty() ? path : at);
  switch (cause) {
    case Cause::IsFolder:
      return u"“" + where + u"”是文件夹，不是文件。";
    case Cause::IsFile:
      return u"“" + where + u"”是文件，不是文件夹。";
    case Cause::ReparsePoint:
      return u"拒绝写入“" + Text(path) + u"”：那里是一个链接（重解析点），不会经由它写入。";
    case Cause::HardLinks:
      return u"拒绝写入“" + Text(path) + u"”：这个文件有" + ToText(links) +
             u"个硬链接，不会改写与别处共用的文件。";
    case Cause::Link:
      return u"拒绝经由“" + where + (where == path ? Text() : u"”操作“" + Text(path)) +
             u"”：那里是一个链接（符号链接、目录联接或装入点），不会经由它写入、复制、列出或删除。";
    case Cause::Code:
      break;
  }
  return path.empty() ? Text(system_text) : Text(system_text) + u"（" + Text(path) + u"）";
}

}  // namespace

Error::Error(Text message, Text advice)
    : std::runtime_error(ToUtf8(message)),
      message_(std::move(message)),
      advice_(std::move(advice)) {}

SystemError::SystemError(uint32_t code, Text message) : Error(std::move(message)), code_(code) {}

SystemError::SystemError(uint32_t code, TextView system_text, TextView path, Cause cause,
                         TextView at, uint32_t links)
    : Error(Worded(system_text, path, cause, at, links),
            cause == Cause::Link ? Text(u"请删除这个链接，或把它换成普通的文件夹，然后再试一次。")
                                 : Text()),
      code_(code),
      path_(path) {}

}  // namespace fl
