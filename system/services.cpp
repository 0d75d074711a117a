#include "system/services.h"

#include <algorithm>

namespace fl {

Bytes FileSystem::ReadFilePart(TextView path, uint64_t offset, size_t size) {
  const Bytes all = ReadFile(path);
  if (offset >= all.size()) return Bytes();
  const size_t from = static_cast<size_t>(offset);
  return Bytes(all.begin() + from, all.begin() + from + std::min(size, all.size() - from));
}

void FileSystem::CreateFolder(TextView path) {
  throw SystemError(50, u"Cannot create folder \"" + Text(path) + u"\". Not supported.");
}

std::vector<RegValue> RegistryKey::ReadValues() {
  std::vector<RegValue> values;
  for (Text& name : ValueNames()) {
    RegValue v{std::move(name), 0, {}};
    uint32_t size = 0;
    if (!QueryValue(v.name, v.type, size)) continue;
    try {
      v.data = ReadBytes(v.name, size);
    } catch (const SystemError&) {
      // A string that changed since it was listed is read as it is now.
      if (v.type != kRegSz && v.type != kRegExpandSz) throw;
      AppendUtf16(v.data, ReadString(v.name));
    }
    values.push_back(std::move(v));
  }
  return values;
}

std::unique_ptr<RegistryKey> Registry::OpenIfAllowed(RegRoot root, TextView path,
                                                     RegAccess access) {
  try {
    return Open(root, path, access);
  } catch (const SystemError&) {
    return nullptr;  // the caller asked whether it may, and it may not
  }
}

// Implementations of the seam that do not offer these refuse them loudly.
void RegistryKey::WriteValue(TextView, uint32_t, const Bytes&) {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool RegistryKey::DeleteValue(TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
std::vector<RunningProgram> Processes::RunningPrograms() {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool UserInterface::Ask(TextView, Question) { return false; }
Answer UserInterface::AskYesNoCancel(TextView) { return Answer::Cancel; }
bool Shell::ReadShellLink(TextView, ShellLinkData&) { return false; }
bool FileSystem::MakeDirectory(TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool FileSystem::RemoveEmptyDirectory(TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool FileSystem::RenameFile(TextView, TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
PathSecurity FileSystem::ReadSecurity(TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool FileSystem::CreateFolderWithSecurity(TextView, TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
void FileSystem::WriteFileWithSecurity(TextView, const Bytes&, TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
void FileSystem::WriteSecurity(TextView, TextView) {
  throw SystemError(120, u"This function is not supported on this system.");
}
bool FileSystem::KeepsAccessRights(TextView) { return true; }
std::unique_ptr<HeldFile> FileSystem::HoldFile(TextView, TextView, const Bytes&, Bytes&) {
  throw SystemError(120, u"This function is not supported on this system.");
}

namespace {

// The folder that the first set one of two variables names, without trailing backslashes.
Text FolderVariable(Environment& env, TextView name, TextView fallback) {
  Text base = env.Variable(name);
  if (base.empty()) base = env.Variable(fallback);
  base = WithoutTrailingBackslashes(base);
  return base;
}

}  // namespace

Text Environment::ProgramDataFolder() {
  return FolderVariable(*this, u"ProgramData", u"ALLUSERSPROFILE");
}

Text Environment::PublicDocumentsFolder() {
  throw SystemError(120, u"This function is not supported on this system.");
}

Text Environment::AppDataFolder() { return FolderVariable(*this, u"APPDATA", u"APPDATA"); }

Text Environment::TempFolder() { return FolderVariable(*this, u"TEMP", u"TMP"); }

void FileSystem::AppendFile(TextView path, const Bytes& data) {
  Bytes whole = FileExists(path) ? ReadFile(path) : Bytes();
  whole.insert(whole.end(), data.begin(), data.end());
  WriteFile(path, whole);
}

bool FileSystem::FileSize(TextView path, uint64_t& size) {
  if (!FileExists(path)) return false;
  try {
    size = ReadFile(path).size();
  } catch (const SystemError&) {
    return false;
  }
  return true;
}

uint32_t Processes::StartHidden(TextView, TextView command_line, TextView working_dir) {
  const RunResult r = RunAndWait(command_line, working_dir, 0, false);
  if (!r.started) return 0;
  finished_.push_back({++next_id_, static_cast<int32_t>(r.exit_code)});
  return next_id_;
}

Processes::Ended Processes::WaitForAny(const std::vector<uint32_t>& ids) {
  for (auto it = finished_.begin(); it != finished_.end(); ++it) {
    if (std::find(ids.begin(), ids.end(), it->id) == ids.end()) continue;
    const Ended ended = *it;
    finished_.erase(it);
    return ended;
  }
  throw std::logic_error("WaitForAny: no started process among the ids");
}

}  // namespace fl
