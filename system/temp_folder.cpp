#include "system/temp_folder.h"

#include "system/protected_folder.h"
#include "system/text.h"

namespace fl {
namespace {

// Names only: the folder is ours and no one else may write in it.
void RemoveTree(FileSystem& files, const Text& dir) {
  for (const DirEntry& e : files.ListDirectory(dir)) {
    const Text path = dir + u"\\" + e.name;
    if (e.is_directory)
      RemoveTree(files, path);
    else
      files.RemoveFile(path);
  }
  files.RemoveEmptyDirectory(dir);
}

}  // namespace

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  try {
    RemoveTree(files_, path_);
  } catch (const std::exception&) {
    // What cannot be removed stays, in a folder only administrators can write.
  }
}

const Text& TempFolder::Path() {
  if (!path_.empty()) return path_;
  const Text base = WithoutTrailingBackslashes(env_.TempFolder());
  if (base.empty())
    throw SystemError(3, u"The system could not find the temporary folder of the user.");
  const Text descriptor = ProtectedFolderDescriptor(env_.UserSid());
  const Text stem = base + u"\\Fernlight-" + ToText(env_.ProcessId()) + u"-";
  for (uint32_t n = 1; n <= kTempFolderTries; ++n) {
    const Text candidate = stem + ToText(n);
    if (files_.CreateFolderWithSecurity(candidate, descriptor)) {
      path_ = candidate;
      return path_;
    }
  }
  throw SystemError(183, u"Cannot create a temporary folder below \"" + base + u"\".");
}

}  // namespace fl
