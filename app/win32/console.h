// The console of the program that started this one, for the texts of unattended use: a
// redirected standard output when there is one, otherwise the parent's console window,
// otherwise nowhere.
#pragma once

#include <windows.h>

#include "system/text.h"

namespace fl {

class ParentConsole {
 public:
  ParentConsole();
  ~ParentConsole();
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

  // Line ends become CR LF; a console gets UTF-16, a file or pipe UTF-8.
  void Write(TextView text);

 private:
  HANDLE out_ = nullptr;
  bool console_ = false;
  bool owned_ = false;
};

}  // namespace fl
