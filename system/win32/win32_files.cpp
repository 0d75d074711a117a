#include "system/win32/win32_services.h"

#include <algorithm>
#include <string>

#include "system/text.h"
#include "system/win32/win32_handles.h"

namespace fl {

namespace {

// A path the system can be given whole; a NUL inside would name another file.
std::wstring PathArg(TextView path) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  return ToWide(path);
}

Text StripTrailingSeparators(TextView path) {
  Text out(path);
  while (!out.empty() && (out.back() == u'\\' || out.back() == u'/'))
    out.pop_back();
  return out;
}

DWORD Attributes(TextView path) {
  if (HasNul(path)) return INVALID_FILE_ATTRIBUTES;
  const std::wstring wide = ToWide(path);
  return GetFileAttributesW(wide.c_str());
}

// A failed read, write or folder creation, with the path in the message. When the path, or
// a folder above it, exists but is of the other kind, the message says that instead of the
// system's text, which would not name it ("access denied", "path not found").
SystemError PathError(TextView path, DWORD code, bool want_folder) {
  using Cause = SystemError::Cause;
  Text at(path);
  for (bool whole = true; !at.empty(); whole = false) {
    const DWORD attributes = Attributes(at);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (folder && whole && !want_folder) return SystemError(code, u"", path, Cause::IsFolder, at);
      if (!folder && (!whole || want_folder))
        return SystemError(code, u"", path, Cause::IsFile, at);
      break;
    }
    const size_t slash = at.find_last_of(u"\\/");
    if (slash == Text::npos || slash == 0 || at[slash - 1] == u':') break;
    at.resize(slash);
  }
  return SystemError(code, SystemErrorFromCode(code).Message(), path);
}

// What stands at a name, looked at without following a link there.
struct AtName {
  bool exists = false;
  bool reparse_point = false;
  DWORD links = 0;
};

AtName LookAt(const std::wstring& path) {
  UniqueHandle h(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return AtName{};
    throw SystemErrorFromCode(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) throw LastSystemError();
  return AtName{true, (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                info.nNumberOfLinks};
}

// A link at the name would take the write elsewhere, and a file with a second name is
// shared with whoever made that name: neither is written.
void RefuseLinked(TextView path, const AtName& at) {
  using Cause = SystemError::Cause;
  if (at.reparse_point) throw SystemError(ERROR_ACCESS_DENIED, u"", path, Cause::ReparsePoint);
  if (at.links > 1)
    throw SystemError(ERROR_ACCESS_DENIED, u"", path, Cause::HardLinks, {}, at.links);
}

// A name-surrogate reparse point: symbolic link, junction, mount point. Wine shows a Unix
// symbolic link to a folder as a reparse point without a tag: a link too.
bool IsLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == 0 || IsReparseTagNameSurrogate(tag));
}

class Win32HeldFolders final : public HeldFolders {
 public:
  std::vector<UniqueHandle> handles;
};

// A folder opened for listing without delete sharing: while the handle lasts it cannot be
// renamed or deleted; follow_link false opens a link itself, not what it leads to.
UniqueHandle OpenHeld(const std::wstring& path, bool follow_link) {
  return UniqueHandle(CreateFileW(
      path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
}

// A new file beside the target, under a name that nothing stands at (a link there included).
UniqueHandle CreateNewBeside(TextView path, const std::wstring& target, std::wstring& name,
                             SECURITY_ATTRIBUTES* attributes) {
  for (DWORD n = 1; n <= 1000; ++n) {
    name = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n) +
           L".new";
    UniqueHandle h(CreateFileW(name.c_str(), GENERIC_WRITE, 0, attributes, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h) return h;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      throw PathError(path, error, false);
  }
  throw PathError(path, ERROR_FILE_EXISTS, false);
}

// Shared for writing too: a file another program still writes (its output) can be read.
UniqueHandle OpenForReading(TextView path) {
  const std::wstring wide = PathArg(path);
  return UniqueHandle(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Moves bytes in as many calls as the file takes: step(done, want, moved) moves up to want of
// the count - done still to go. Returns how many moved before a call moved none.
template <typename Step>
size_t MoveInChunks(size_t count, Step step) {
  size_t done = 0;
  while (done < count) {
    DWORD moved = 0;
    if (!step(done, static_cast<DWORD>(count - done), &moved)) throw LastSystemError();
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

}  // namespace

Bytes ReadUpTo(HANDLE file, size_t count) {
  Bytes data(count);
  data.resize(MoveInChunks(count, [&](size_t done, DWORD want, DWORD* got) {
    return ::ReadFile(file, data.data() + done, want, got, nullptr);
  }));
  return data;
}

void WriteAll(HANDLE file, const Bytes& data) {
  const size_t put = MoveInChunks(data.size(), [&](size_t done, DWORD want, DWORD* moved) {
    return ::WriteFile(file, data.data() + done, want, moved, nullptr);
  });
  if (put < data.size()) throw SystemErrorFromCode(ERROR_WRITE_FAULT);
}

bool Win32FileSystem::FileExists(TextView path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::DirectoryExists(TextView path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Bytes Win32FileSystem::ReadFile(TextView path) {
  UniqueHandle file = OpenForReading(path);
  if (!file) throw PathError(path, GetLastError(), false);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) throw LastSystemError();
  if (size.QuadPart > 0x7fffffff) throw SystemErrorFromCode(ERROR_FILE_TOO_LARGE);
  return ReadUpTo(file.get(), static_cast<size_t>(size.QuadPart));
}

Bytes Win32FileSystem::ReadFilePart(TextView path, uint64_t offset, size_t size) {
  UniqueHandle file = OpenForReading(path);
  if (!file) throw LastSystemError();
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file.get(), &length)) throw LastSystemError();
  if (offset >= static_cast<uint64_t>(length.QuadPart)) return Bytes();
  if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN)) throw LastSystemError();
  return ReadUpTo(file.get(), static_cast<size_t>(std::min<uint64_t>(
                                  size, static_cast<uint64_t>(length.QuadPart) - offset)));
}

// Written as a new file and moved over the name: the move replaces a link at the name, never
// what it points to, and readers see the old file or the new one whole. The moved file keeps
// the security it was made with.
void WriteFileReplacing(TextView path, const Bytes& data, SECURITY_ATTRIBUTES* attributes) {
  const std::wstring wide = PathArg(path);
  RefuseLinked(path, LookAt(wide));
  std::wstring fresh;
  {
    UniqueHandle file = CreateNewBeside(path, wide, fresh, attributes);
    try {
      WriteAll(file.get(), data);
    } catch (...) {
      file.reset();
      DeleteFileW(fresh.c_str());
      throw;
    }
  }
  if (!MoveFileExW(fresh.c_str(), wide.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const SystemError error = PathError(path, GetLastError(), false);
    DeleteFileW(fresh.c_str());
    throw error;
  }
}

void Win32FileSystem::WriteFile(TextView path, const Bytes& data) {
  WriteFileReplacing(path, data, nullptr);
}

// The bytes, written as WriteFile writes; a link or a second hard link at the target is
// refused (false), and so is any name there with fail_if_exists.
bool Win32FileSystem::CopyFileTo(TextView from, TextView to, bool fail_if_exists) {
  if (HasNul(from) || HasNul(to)) return false;
  try {
    if (fail_if_exists && LookAt(ToWide(to)).exists) return false;
    WriteFile(to, ReadFile(from));
    // A copy keeps its source's write time, as the system's own copy does.
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (GetFileAttributesExW(ToWide(from).c_str(), GetFileExInfoStandard, &source)) {
      const UniqueHandle copy(CreateFileW(ToWide(to).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
      if (copy.valid()) SetFileTime(copy.get(), nullptr, nullptr, &source.ftLastWriteTime);
    }
    return true;
  } catch (const SystemError& e) {
    SetLastError(e.Code());
    return false;
  }
}

bool Win32FileSystem::RemoveFile(TextView path) {
  if (HasNul(path)) return false;
  const std::wstring wide = ToWide(path);
  return DeleteFileW(wide.c_str()) != FALSE;
}

std::vector<DirEntry> Win32FileSystem::ListDirectory(TextView dir) {
  std::wstring pattern = PathArg(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  std::vector<DirEntry> entries;
  WIN32_FIND_DATAW found{};
  const FindHandle find(FindFirstFileW(pattern.c_str(), &found));
  if (!find.valid()) {
    const DWORD error = GetLastError();
    // A drive root has no "." entry, so an empty one lists nothing at all.
    if (error == ERROR_FILE_NOT_FOUND && DirectoryExists(dir)) return entries;
    throw SystemErrorFromCode(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  }
  for (;;) {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..")
      entries.push_back({FromWide(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         IsLink(found.dwFileAttributes, found.dwReserved0)});
    if (!FindNextFileW(find.get(), &found)) break;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES) throw SystemErrorFromCode(error);
  return entries;
}

std::unique_ptr<HeldFolders> Win32FileSystem::HoldFolders(TextView root, TextView folder,
                                                          bool create) {
  using Cause = SystemError::Cause;
  auto held = std::make_unique<Win32HeldFolders>();
  Text path = StripTrailingSeparators(root);
  const Text target = StripTrailingSeparators(folder);
  if (target.size() < path.size() || !EqualsNoCase(TextView(target).substr(0, path.size()), path) ||
      (target.size() > path.size() && target[path.size()] != u'\\'))
    throw SystemError(ERROR_INVALID_NAME, u"", folder);
  // A drive root is named with its backslash; "C:" alone is the drive's working folder.
  UniqueHandle handle =
      OpenHeld(PathArg(path.size() == 2 && path[1] == u':' ? path + u"\\" : path), true);
  if (!handle) throw PathError(path, GetLastError(), true);
  held->handles.push_back(std::move(handle));
  for (size_t at = path.size(); at < target.size();) {
    const size_t next = std::min(target.find(u'\\', at + 1), target.size());
    path = target.substr(0, next);
    at = next;
    const std::wstring wide = PathArg(path);
    handle = OpenHeld(wide, false);
    if (!handle) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        throw PathError(path, error, true);
      if (!create) return nullptr;
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw PathError(path, GetLastError(), true);
      handle = OpenHeld(wide, false);
      if (!handle) throw PathError(path, GetLastError(), true);
    }
    // Asked of the handle and, now that the name cannot change, of the name: Wine shows a
    // link only to the second.
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag))
      throw PathError(path, GetLastError(), true);
    WIN32_FIND_DATAW found{};
    const FindHandle find(FindFirstFileW(wide.c_str(), &found));
    if (IsLink(tag.FileAttributes, tag.ReparseTag) ||
        (find.valid() && IsLink(found.dwFileAttributes, found.dwReserved0)))
      throw SystemError(ERROR_ACCESS_DENIED, u"", folder, Cause::Link, path);
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      throw SystemError(ERROR_DIRECTORY, u"", folder, Cause::IsFile, path);
    held->handles.push_back(std::move(handle));
  }
  return held;
}

bool Win32FileSystem::MakeDirectory(TextView path) {
  if (HasNul(path) || path.empty()) return false;
  if (DirectoryExists(path)) return true;
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == u'\\' || path[end - 1] == u'/'))
    --end;
  const TextView trimmed = path.substr(0, end);
  const size_t slash = trimmed.find_last_of(u"\\/");
  // Stops at a drive root ("C:") or a share, which CreateDirectoryW cannot make.
  if (slash != TextView::npos && slash > 0 && trimmed[slash - 1] != u':' &&
      trimmed[slash - 1] != u'\\')
    if (!MakeDirectory(trimmed.substr(0, slash))) return false;
  const std::wstring wide = ToWide(trimmed);
  return CreateDirectoryW(wide.c_str(), nullptr) != FALSE || DirectoryExists(trimmed);
}

bool Win32FileSystem::RemoveEmptyDirectory(TextView path) {
  if (HasNul(path)) return false;
  if (!DirectoryExists(path)) return true;
  const std::wstring wide = ToWide(path);
  return RemoveDirectoryW(wide.c_str()) != FALSE;
}

void Win32FileSystem::AppendFile(TextView path, const Bytes& data) {
  const std::wstring wide = PathArg(path);
  // Opened at the name itself: a reparse point is not followed but seen and refused, and a
  // file with another hard link would change under that other name too.
  UniqueHandle file(CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) throw LastSystemError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) throw LastSystemError();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks > 1)
    throw SystemErrorFromCode(ERROR_CANT_ACCESS_FILE);
  WriteAll(file.get(), data);
}

bool Win32FileSystem::FileSize(TextView path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (HasNul(path)) return false;
  const std::wstring wide = ToWide(path);
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool Win32FileSystem::RenameFile(TextView from, TextView to) {
  if (HasNul(from) || HasNul(to)) return false;
  const std::wstring source = ToWide(from), target = ToWide(to);
  return MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

void Win32FileSystem::CreateFolder(TextView path) {
  Text folder(path);
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/'))
    folder.pop_back();
  if (folder.empty() || DirectoryExists(folder)) return;
  const size_t sep = folder.find_last_of(u"\\/");
  // Stops at a drive ("C:") or a share root, which exist or cannot be made.
  if (sep != Text::npos && sep > 0 && folder[sep - 1] != u':' && folder[sep - 1] != u'\\')
    CreateFolder(TextView(folder).substr(0, sep));
  const std::wstring wide = PathArg(folder);
  // A file of that name is no folder: the caller would go on to write into nothing.
  if (CreateDirectoryW(wide.c_str(), nullptr)) return;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS || !DirectoryExists(folder))
    throw PathError(folder, error, true);
}

}  // namespace fl
