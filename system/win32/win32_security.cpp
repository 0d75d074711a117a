// Security descriptors, the protected folder and the run lock against Windows.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "system/win32/win32_handles.h"
#include "system/win32/win32_services.h"

namespace fl {

namespace {

// Gives the S-1-... form, or empty text when the SID is null, invalid or cannot be converted;
// DescriptorText takes empty as unreadable. The system allocates the string, so it is copied
// before LocalFree.
Text SidText(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return Text();
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return Text();
  Text out = FromWide(text);
  LocalFree(text);
  return out;
}

// The flags of an ACE as the string form writes them.
Text AceFlagsText(BYTE flags) {
  // The codes are joined without separators: flags 0x13 (object inherit, container inherit,
  // inherited) give "OICIID".
  Text out;
  if (flags & OBJECT_INHERIT_ACE) out += u"OI";
  if (flags & CONTAINER_INHERIT_ACE) out += u"CI";
  if (flags & NO_PROPAGATE_INHERIT_ACE) out += u"NP";
  if (flags & INHERIT_ONLY_ACE) out += u"IO";
  if (flags & INHERITED_ACE) out += u"ID";
  if (flags & SUCCESSFUL_ACCESS_ACE_FLAG) out += u"SA";
  if (flags & FAILED_ACCESS_ACE_FLAG) out += u"FA";
  return out;
}

// A descriptor string that fails the check: for what cannot be written out.
constexpr TextView kUnreadable = u"?";

// An ACE kind whose SID stands where the plain allowed and denied ACEs have it.
bool PlainLayout(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE ||
         type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_ACE_TYPE;
}

// Owns the descriptor parsed from a string for the length of one create call. Copying is deleted
// because two destructors would free the same block. The pointer from attributes() leads into this
// object, so the object must outlive the call that uses it.
class LocalDescriptor {
 public:
  explicit LocalDescriptor(TextView text) {
    const std::wstring wide = ToWide(text);
    if (HasNul(text) || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            wide.c_str(), SDDL_REVISION_1, &descriptor_, nullptr))
      throw LastSystemError();
  }
  ~LocalDescriptor() { LocalFree(descriptor_); }
  LocalDescriptor(const LocalDescriptor&) = delete;
  LocalDescriptor& operator=(const LocalDescriptor&) = delete;
  SECURITY_ATTRIBUTES* attributes() {
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return &attributes_;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Keeps the handle opened by HoldFile; the file stays locked against other writers for as long as
// that handle is open.
class Win32HeldFile : public HeldFile {
 public:
  explicit Win32HeldFile(UniqueHandle file) : file_(std::move(file)) {}

 private:
  UniqueHandle file_;
};

// A read error ends the loop like the end of the file, and what was read so far is returned. The
// size is tested after each block, so up to 69632 bytes can come back: 65536 does not stop the
// loop, the next full block does.
Bytes ReadAll(HANDLE file) {
  Bytes data;
  uint8_t buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    data.insert(data.end(), buffer, buffer + got);
    if (data.size() > 65536) break;  // a lock file holds a line or two
  }
  return data;
}

}  // namespace

// Builds text such as "O:S-1-5-18D:P(A;OICI;0x120089;;;S-1-5-32-544)". One part that cannot be
// read turns the whole result into "?", so a caller never gets a partial list that looks complete.
// The owner, DACL and ACE pointers all lead into the descriptor, which stays the caller's to free.
Text DescriptorText(PSECURITY_DESCRIPTOR descriptor) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return Text(kUnreadable);
  Text out;
  if (owner != nullptr) {
    const Text sid = SidText(owner);
    if (sid.empty()) return Text(kUnreadable);
    out = u"O:" + sid;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return Text(kUnreadable);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision)) return Text(kUnreadable);
  out += u"D:";
  // A missing or null DACL grants everyone full access, while an empty one grants nobody any. The
  // first is therefore spelled out, and the second ends as "D:" with its flags and no entries.
  if (!present || dacl == nullptr) return out + u"NO_ACCESS_CONTROL";
  if (control & SE_DACL_PROTECTED) out += u"P";
  if (control & SE_DACL_AUTO_INHERITED) out += u"AI";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(dacl, i, &raw)) return Text(kUnreadable);
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    // The object kinds carry their SID behind GUIDs: written as what the check cannot read.
    if (!PlainLayout(header->AceType)) return Text(kUnreadable);
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    // SidStart is only the first DWORD of the SID, which runs on past the struct, so its address
    // is passed and not its value.
    const Text sid = SidText(const_cast<DWORD*>(&ace->SidStart));
    if (sid.empty()) return Text(kUnreadable);
    const bool allow = header->AceType == ACCESS_ALLOWED_ACE_TYPE ||
                       header->AceType == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
    out += Text(allow ? u"(A;" : u"(D;") + AceFlagsText(header->AceFlags) + u";" + u"0x" +
           HexText(ace->Mask, 0, false) + u";;;" + sid + u")";
  }
  return out;
}

// Returns a default PathSecurity when nothing exists at the path and throws on other failures.
// Attributes and descriptor are read through one handle, so both describe the same object even if
// the name is changed meanwhile. Backup semantics are needed to open a folder at all.
PathSecurity Win32FileSystem::ReadSecurity(TextView path) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  PathSecurity security;
  // The name itself, not what a link there leads to.
  UniqueHandle handle(
      CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return security;
    throw SystemErrorFromCode(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) throw LastSystemError();
  security.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathSecurity::Folder
                                                                     : PathSecurity::File;
  security.reparse_point = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The four null outputs would only point into the descriptor, which DescriptorText takes apart
  // itself. The block is allocated by the system and freed with LocalFree.
  const DWORD error = GetSecurityInfo(handle.get(), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) throw SystemErrorFromCode(error);
  security.descriptor = DescriptorText(descriptor);
  LocalFree(descriptor);
  return security;
}

// The descriptor is given at creation, so the folder never exists with merely inherited rights.
// False means the name is already taken, by a folder or a file, and that object's own security is
// left unchanged.
bool Win32FileSystem::CreateFolderWithSecurity(TextView path, TextView descriptor) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  LocalDescriptor sd(descriptor);
  if (CreateDirectoryW(wide.c_str(), sd.attributes())) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return false;
  throw SystemErrorFromCode(error);
}

void Win32FileSystem::WriteFileWithSecurity(TextView path, const Bytes& data, TextView descriptor) {
  LocalDescriptor sd(descriptor);
  WriteFileReplacing(path, data, sd.attributes());
}

void Win32FileSystem::WriteSecurity(TextView path, TextView descriptor) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  const std::wstring text = ToWide(descriptor);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (HasNul(descriptor) || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                                text.c_str(), SDDL_REVISION_1, &sd, nullptr))
    throw LastSystemError();
  const std::unique_ptr<void, decltype(&LocalFree)> owned(sd, &LocalFree);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) ||
      !GetSecurityDescriptorControl(sd, &control, &revision))
    throw LastSystemError();
  // The name itself: a link there is refused rather than followed. Shared, so that the
  // rights passed on reach what lies below.
  UniqueHandle handle(
      CreateFileW(wide.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) throw LastSystemError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) throw LastSystemError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    throw SystemError(ERROR_CANT_ACCESS_FILE,
                      u"拒绝更改“" + Text(path) + u"”的权限：那里是一个链接（重解析点）。");
  SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
  what |= (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                        : UNPROTECTED_DACL_SECURITY_INFORMATION;
  if (owner != nullptr) what |= OWNER_SECURITY_INFORMATION;
  const DWORD error = SetSecurityInfo(handle.get(), SE_FILE_OBJECT, what, owner, nullptr,
                                      present ? dacl : nullptr, nullptr);
  if (error != ERROR_SUCCESS) throw SystemErrorFromCode(error);
}

bool Win32FileSystem::KeepsAccessRights(TextView path) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  wchar_t volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH)) throw LastSystemError();
  DWORD flags = 0;
  if (!GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    throw LastSystemError();
  return (flags & FILE_PERSISTENT_ACLS) != 0;
}

// The open handle is the lock: while it lives, another call's open for writing fails with a
// sharing violation. That call then gets null, with the current file content in holder. The winner
// replaces the old content with its own and keeps the handle in the returned object. The
// descriptor takes effect only when this open creates the file.
std::unique_ptr<HeldFile> Win32FileSystem::HoldFile(TextView path, TextView descriptor,
                                                    const Bytes& content, Bytes& holder) {
  if (HasNul(path)) throw SystemErrorFromCode(ERROR_INVALID_NAME);
  const std::wstring wide = ToWide(path);
  LocalDescriptor sd(descriptor);
  // Shared for reading only, so that a second run can say who holds it.
  UniqueHandle file(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                sd.attributes(), OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) throw SystemErrorFromCode(error);
    // The reader has to share writing, because the holder's handle has write access and the open
    // would otherwise fail too. If the file still cannot be opened, holder is left empty and the
    // result is null all the same.
    UniqueHandle reader(CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    holder = reader ? ReadAll(reader.get()) : Bytes();
    return nullptr;
  }
  // OPEN_ALWAYS keeps what an earlier run left. The position is still 0 here, so this cuts the
  // file to nothing, and shorter new content leaves no old tail behind.
  if (!SetEndOfFile(file.get())) throw LastSystemError();
  WriteAll(file.get(), content);
  FlushFileBuffers(file.get());
  return std::make_unique<Win32HeldFile>(std::move(file));
}

namespace {

// A folder as the shell names it from the machine's and the user's settings.
Text CommonFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  const HRESULT hr = SHGetFolderPathW(nullptr, csidl, nullptr, 0, buffer);
  if (FAILED(hr)) throw SystemErrorFromCode(static_cast<DWORD>(hr));
  return WithoutTrailingBackslashes(FromWide(buffer));
}

}  // namespace

Text Win32Environment::ProgramDataFolder() { return CommonFolder(CSIDL_COMMON_APPDATA); }

Text Win32Environment::PublicDocumentsFolder() { return CommonFolder(CSIDL_COMMON_DOCUMENTS); }

Text Win32Environment::AppDataFolder() { return CommonFolder(CSIDL_APPDATA); }

// Empty text stands for any failure on the way. The SID in TOKEN_USER points into buffer, so it is
// turned into text before the buffer goes.
Text Win32Environment::UserSid() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return Text();
  DWORD size = 0;
  // Called without a buffer, this is expected to fail; only the needed size it reports matters.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return Text();
  std::vector<uint8_t> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return Text();
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

uint32_t Win32Environment::ProcessId() { return GetCurrentProcessId(); }

}  // namespace fl
