// The line list the green procedure rewrites configuration files through. It keeps the
// encoding it loaded (byte-order mark included) and ends every saved line with CR LF.
#pragma once

#include <vector>

#include "system/services.h"
#include "system/text_files.h"

namespace fl {

class WorkList {
 public:
  explicit WorkList(Services& sv) : sv_(sv) {}

  // Throws SystemError when the file cannot be read. The encoding comes from the
  // byte-order mark (UTF-16 either way, or UTF-8: Utf8Marked); a file without one is read in
  // the ANSI code page, as the IDE reads its configuration files.
  void LoadFromFile(TextView path);
  // Every occurrence, letters compared without case.
  void Replace(TextView pattern, TextView replacement);
  // Creates or replaces the file; throws SystemError when it cannot be written.
  void SaveToFile(TextView path) const;
  void Clear();

  const std::vector<Text>& Lines() const { return lines_; }
  TextEncoding Encoding() const { return encoding_; }

 private:
  Services& sv_;
  std::vector<Text> lines_;
  TextEncoding encoding_ = TextEncoding::Ansi;
};

}  // namespace fl
