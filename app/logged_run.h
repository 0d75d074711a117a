// One run (green, ungreen, backup, restore, capture; from the window or the command line) as
// the administrator's log keeps it: the header when it starts, its lines and every message
// it shows while it runs, the footer with the duration and the ending when it is over.
#pragma once

#include <memory>

#include "system/log_file.h"

namespace fl {

class LoggedRun {
 public:
  // in_protected_folder: log_path is the default place (DefaultLogPath).
  LoggedRun(Services& sv, TextView log_path, bool in_protected_folder, TextView what);
  // A run that did not reach End ended by an error: the footer says so.
  ~LoggedRun();
  LoggedRun(const LoggedRun&) = delete;
  LoggedRun& operator=(const LoggedRun&) = delete;

  // The machine as the run sees it: the same, but every message shown is logged too.
  Services& Sv() { return sv_; }
  LogFile& Log() { return log_; }
  void End(Ending ending);

 private:
  class LoggingInterface;

  LogFile log_;
  std::unique_ptr<LoggingInterface> ui_;
  Services sv_;
  bool ended_ = false;
};

}  // namespace fl
