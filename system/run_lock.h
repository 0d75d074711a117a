// One run at a time: every run that changes the machine (green, ungreen, restore, capture)
// holds a lock file in the protected folder for as long as it works. Only the trusted
// accounts can open that file, so no ordinary user can take the lock first.
#pragma once

#include <memory>

#include "system/protected_folder.h"

namespace fl {

// Why a run did not get under way, for those who map it to an exit code.
enum class RunRefusal {
  None,
  Busy,             // another run holds the lock
  UntrustedFolder,  // the protected folder cannot be used
  NotGreened,       // ungreening a folder that has no mark of greening
  NotConfirmed,     // the question before ungreening without a record was answered no
  Precondition,     // another check before the first change refused
  Cancelled,        // the user cancelled a dialog the run needs
};

inline constexpr TextView kRunLockName = u"run.lock";

// Who holds the lock, as its file says.
struct RunLockHolder {
  Text folder;
  uint32_t pid = 0;
};

Bytes RunLockContent(TextView folder, uint32_t pid);
RunLockHolder ParseRunLockContent(const Bytes& content);
// What a second run says: another Fernlight is at work, in which folder, nothing changed.
Text BusyMessage(const RunLockHolder& holder);

class RunLock {
 public:
  // Takes the lock for a run in program_folder, or finds it held. Throws
  // ProtectedFolderError when the protected folder cannot be trusted, SystemError when the
  // lock file cannot be opened.
  RunLock(FileSystem& files, Environment& env, TextView program_folder);
  bool Taken() const { return held_ != nullptr; }
  // Who holds it, when not taken.
  const RunLockHolder& Holder() const { return holder_; }

 private:
  std::unique_ptr<HeldFile> held_;
  RunLockHolder holder_;
};

// Takes the lock for a run, or shows why it cannot run (held by another, or the protected
// folder refused; error icon) and says which. Null with the reason when not taken.
std::unique_ptr<RunLock> TakeRunLock(Services& sv, TextView program_folder, RunRefusal& refusal);

}  // namespace fl
