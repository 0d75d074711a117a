// Files the program keeps for the user who ran it: the safety copies that ungreening and
// restoring write of the user's settings before they remove them. They lie in the protected
// folder, where no ordinary user can put, change or replace one (a restore imports its copy
// again elevated), and the administrators and that user may read them.
#pragma once

#include "system/services.h"

namespace fl {

// The protected folder's path + "\" + stem + extension, numbered "-2", "-3", ... before the
// extension when a file of that name is there, so that an earlier kept file is never
// replaced. Makes the folder when missing; throws ProtectedFolderError when it cannot be
// trusted, SystemError when it cannot be made or read.
Text NewKeptFilePath(FileSystem& files, Environment& env, TextView stem, TextView extension);

// Holds the folder a kept file lies in, walked from ProgramData as the system names it
// (FileSystem::HoldFolders), for its reads, writes and deletes: a link on the way, or one
// swapped in while the hold lasts, is never passed through. Throws SystemError naming the
// link, or the folder when it is missing.
std::unique_ptr<HeldFolders> HoldKeptFolder(FileSystem& files, Environment& env, TextView file);

// SaveUnicodeText for a kept file: written as a new file with ProtectedFileDescriptor, so
// that its user may read it, its folder held (HoldKeptFolder) while it is written. An empty
// text writes nothing.
void SaveKeptUnicodeText(FileSystem& files, Environment& env, TextView path, TextView text);

}  // namespace fl
