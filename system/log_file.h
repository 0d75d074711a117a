// The log an administrator keeps: every run appends its lines to one file, each with the
// local time; a run begins with a header (program version, command line, user, elevation)
// and ends with a footer (duration, outcome). Nothing overwrites it: past kLogRotateBytes the
// default log is renamed to its name + ".1" (one such file is kept) when the next run
// begins, once its protected folder is found sound; a log /log: names is only appended to,
// its folders held from the drive down for the run. Appends never follow a link at the log's
// name, nor one on the way to a /log: file.
#pragma once

#include <cstdint>
#include <memory>

#include "system/ending.h"
#include "system/services.h"

namespace fl {

inline constexpr uint64_t kLogRotateBytes = uint64_t{10} * 1024 * 1024;

// "2026-12-22 09:05:07.123", the form every log line begins with.
Text LogTimeStamp(const LocalTime& t);

// The footer's words for an ending.
Text EndingText(Ending ending);

// The log's default place: the protected folder below ProgramData, which only
// administrators and the system write.
Text DefaultLogPath(Environment& env);

class LogFile {
 public:
  // in_protected_folder: path is DefaultLogPath, whose folder Begin creates or checks
  // (ProtectedFolder); when it cannot be trusted nothing is written there.
  LogFile(FileSystem& files, Environment& env, Text path, bool in_protected_folder);

  // Checks the protected folder and rotates the default log past the limit, then writes the
  // header of a run of what ("绿化").
  void Begin(TextView what, TextView program_version);
  void Line(TextView text);
  // The footer: the duration since Begin and the ending.
  void End(Ending ending);

  const Text& Path() const { return path_; }
  // Every write so far reached the file.
  bool Ok() const { return ok_; }

 private:
  void Append(TextView text);
  void Rotate();

  FileSystem& files_;
  Environment& env_;
  Text path_;
  bool make_folder_;
  std::unique_ptr<HeldFolders> held_;  // the folders down to a log /log: names
  bool ok_ = true;
  bool refused_ = false;  // the protected folder, or the folders of a /log: file, refused
  bool wrote_ = false;
  uint64_t started_ = 0;
};

}  // namespace fl
