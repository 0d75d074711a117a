#include "system/kept_files.h"

#include "system/copier.h"
#include "system/protected_folder.h"
#include "system/text_files.h"

namespace fl {

Text NewKeptFilePath(FileSystem& files, Environment& env, TextView stem, TextView extension) {
  const Text base = ProtectedFolder(files, env) + u"\\" + Text(stem);
  Text path = base + Text(extension);
  const auto held = HoldKeptFolder(files, env, path);
  for (uint32_t n = 2; files.FileExists(path); ++n)
    path = base + u"-" + ToText(n) + Text(extension);
  return path;
}

std::unique_ptr<HeldFolders> HoldKeptFolder(FileSystem& files, Environment& env, TextView file) {
  return HoldFolderOf(files, env.ProgramDataFolder(), file);
}

void SaveKeptUnicodeText(FileSystem& files, Environment& env, TextView path, TextView text) {
  if (text.empty()) return;
  const auto held = HoldKeptFolder(files, env, path);
  files.WriteFileWithSecurity(path, UnicodeTextBytes(text), ProtectedFileDescriptor(env.UserSid()));
}

}  // namespace fl
