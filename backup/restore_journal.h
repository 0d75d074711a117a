// The journal of a restore that removes settings: written in the protected folder before
// anything is removed and cleared once the import is verified, so that a restore cut off in
// between (killed, a power cut) is found at the next start and its safety copy offered back
// to the user whose settings it removed.
#pragma once

#include <vector>

#include "system/services.h"

namespace fl {

struct RestoreJournal {
  Text path;     // the journal file itself (not part of its text)
  Text version;  // the row's name, "RAD Studio 11"
  Text branch;   // below HKEY_CURRENT_USER, "Software\" and the row's branch
  Text file;     // the backup file being restored
  Text safety;   // the safety copy of the branch as it was
  Text sid;      // the user whose settings they are
};

// The entry as its file holds it, and back; false for a text that is no complete entry.
Text JournalText(const RestoreJournal& entry);
bool ReadJournalText(TextView text, RestoreJournal& entry);

// Writes the entry as a new kept file of the protected folder ("恢复记录-<time><suffix>
// .journal") and returns its path. Throws ProtectedFolderError or SystemError when it
// cannot.
Text WriteRestoreJournal(FileSystem& files, Environment& env, const RestoreJournal& entry,
                         TextView suffix);

// The entries cut-off restores left for the user with that SID, oldest first, read from the
// protected folder without making it (none when it is missing or cannot be trusted). An
// entry whose safety copy does not lie in the protected folder itself is passed over.
std::vector<RestoreJournal> PendingRestores(FileSystem& files, Environment& env, TextView sid);

}  // namespace fl
