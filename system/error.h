// The one kind of failure the program words for its user. The boundaries (the step runner,
// the window, the command line) catch Error once and show Message().
#pragma once

#include <cstdint>
#include <stdexcept>

#include "system/text.h"

namespace fl {

class Error : public std::runtime_error {
 public:
  explicit Error(Text message, Text advice = {});
  const Text& Message() const { return message_; }
  // What the user can do about it, when the failure knows better than the step; else empty.
  const Text& Advice() const { return advice_; }

 private:
  Text message_;
  Text advice_;
};

// A failed system call: the Windows error code, the system's text for it and the path it
// was about. The Windows layer gives these facts; the sentence is worded here.
class SystemError : public Error {
 public:
  // What the failure found at the path, when that says more than the system's text.
  enum class Cause {
    Code,          // the system's text for the code says it
    IsFolder,      // a file was wanted, a folder stands there (or above it: IsFile)
    IsFile,        // a folder was wanted, a file stands at the path or above it
    ReparsePoint,  // a write refused: the name is a link
    HardLinks,     // a write refused: the file has `links` names
    Link,          // a walk refused: at, on the way to the path, is a link
  };
  // A failure already worded (the fakes, the portable code).
  SystemError(uint32_t code, Text message);
  // A failure about a path; at is where the cause was found (the path or a folder above).
  SystemError(uint32_t code, TextView system_text, TextView path, Cause cause = Cause::Code,
              TextView at = {}, uint32_t links = 0);
  uint32_t Code() const { return code_; }
  const Text& Path() const { return path_; }

 private:
  uint32_t code_;
  Text path_;
};

}  // namespace fl
