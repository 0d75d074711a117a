// The temporary files of a run (registry scripts, batches, tool output) lie in a folder of
// their own: made new, with a unique name, below the temporary folder of the user the
// program runs as, with the protected folder's DACL (for SYSTEM that parent is the Windows
// temporary folder, where every user can create files). Never in the program folder, which
// ordinary users may write.
#pragma once

#include "system/services.h"

namespace fl {

class TempFolder {
 public:
  TempFolder(FileSystem& files, Environment& env) : files_(files), env_(env) {}
  // Removes what the folder holds, and the folder, once it was made.
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without trailing backslash; made on first use. A name where something
  // stands already is passed over, never used. Throws SystemError when none can be made.
  const Text& Path();

 private:
  FileSystem& files_;
  Environment& env_;
  Text path_;
};

// How many names are tried before giving up.
inline constexpr uint32_t kTempFolderTries = 1000;

}  // namespace fl
