#include "system/win32/win32_services.h"

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "system/win32/system_library.h"
#include "system/win32/win32_handles.h"

namespace fl {

namespace {

// The shell function takes no buffer length and expects room for MAX_PATH characters. An item
// outside the file system, such as a virtual folder, gives empty text, which callers take as
// failure.
Text PathOf(LPCITEMIDLIST pidl) {
  wchar_t path[MAX_PATH + 1] = {};
  if (!SHGetPathFromIDListW(pidl, path)) return Text();
  return FromWide(path);
}

// version.dll is no KnownDLL: taken from the system folder when first needed.
struct VersionFunctions {
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
  using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  SizeFn size = SystemFunction<SizeFn>(L"version.dll", "GetFileVersionInfoSizeW");
  InfoFn info = SystemFunction<InfoFn>(L"version.dll", "GetFileVersionInfoW");
  QueryFn query = SystemFunction<QueryFn>(L"version.dll", "VerQueryValueW");
  bool loaded() const { return size != nullptr && info != nullptr && query != nullptr; }
};

const VersionFunctions& Version() {
  // Initialised on the first call and then kept, failures included, so a lookup that failed is not
  // tried again.
  static const VersionFunctions functions;
  return functions;
}

}  // namespace

Text Win32Shell::DesktopFolder() {
  ItemIdList pidl;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, pidl.put())) ||
      !pidl.get())
    return Text();
  return PathOf(pidl.get());
}

bool Win32Shell::WriteShellLink(TextView link_path, const ShellLinkData& link) {
  ComPtr<IShellLinkW> shell_link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                shell_link.out());
  if (FAILED(hr)) throw SystemErrorFromCode(static_cast<DWORD>(hr));
  ComPtr<IPersistStream> persist;
  hr = shell_link->QueryInterface(IID_IPersistStream, persist.out());
  if (FAILED(hr)) throw SystemErrorFromCode(static_cast<DWORD>(hr));
  if (HasNul(link_path)) return false;
  const std::wstring target = ToWide(link.target);
  const std::wstring folder = ToWide(link.working_directory);
  const std::wstring arguments = ToWide(link.arguments);
  // The settings are not checked: a target that does not exist yet is still linked to.
  shell_link->SetPath(target.c_str());
  shell_link->SetWorkingDirectory(folder.c_str());
  shell_link->SetArguments(arguments.c_str());
  // The link's bytes are made in memory and written as every file is (a new file moved over
  // the name): a link or a second hard link at the name is refused, never written through.
  ComPtr<IStream> memory;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.put())) ||
      FAILED(persist->Save(memory.get(), TRUE)))
    return false;
  STATSTG stat{};
  HGLOBAL global = nullptr;
  if (FAILED(memory->Stat(&stat, STATFLAG_NONAME)) ||
      FAILED(GetHGlobalFromStream(memory.get(), &global)))
    return false;
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(global));
  if (bytes == nullptr) return false;
  const Bytes data(bytes, bytes + stat.cbSize.LowPart);
  GlobalUnlock(global);
  try {
    WriteFileReplacing(link_path, data, nullptr);
  } catch (const SystemError&) {
    return false;
  }
  return true;
}

bool Win32Shell::ReadShellLink(TextView link_path, ShellLinkData& link) {
  if (HasNul(link_path)) return false;
  ComPtr<IShellLinkW> shell_link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              shell_link.out())))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(shell_link->QueryInterface(IID_IPersistFile, file.out()))) return false;
  const std::wstring path = ToWide(link_path);
  if (FAILED(file->Load(path.c_str(), STGM_READ))) return false;
  wchar_t buffer[MAX_PATH * 4] = {};
  // The path as it was stored, without resolving the link to wherever its target went.
  if (FAILED(shell_link->GetPath(buffer, MAX_PATH * 4, nullptr, SLGP_RAWPATH))) return false;
  link.target = FromWide(buffer);
  buffer[0] = 0;
  shell_link->GetArguments(buffer, MAX_PATH * 4);
  link.arguments = FromWide(buffer);
  buffer[0] = 0;
  shell_link->GetWorkingDirectory(buffer, MAX_PATH * 4);
  link.working_directory = FromWide(buffer);
  return true;
}

bool Win32Shell::PickFolder(TextView title, TextView root, Text& path) {
  path.clear();
  ItemIdList root_pidl;
  if (!root.empty()) {
    ComPtr<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.put())) && !HasNul(root)) {
      std::wstring wide_root = ToWide(root);
      // When parsing fails the list stays null, and a null pidlRoot lets the dialog start at the
      // desktop instead of failing.
      desktop->ParseDisplayName(owner_, nullptr, wide_root.data(), nullptr, root_pidl.put(),
                                nullptr);
    }
  }
  const std::wstring wide_title = ToWide(title);
  wchar_t display_name[MAX_PATH + 1] = {};
  BROWSEINFOW info{};
  info.hwndOwner = owner_;
  info.pidlRoot = root_pidl.get();
  info.pszDisplayName = display_name;
  info.lpszTitle = wide_title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  ItemIdList chosen;
  chosen.reset(SHBrowseForFolderW(&info));
  if (!chosen.get()) return false;
  path = PathOf(chosen.get());
  return !path.empty();
}

VersionQuery Win32Shell::FileVersion(TextView path, uint32_t& ms, uint32_t& ls) {
  // The whole name goes to the system; one it cannot have is a file without information.
  if (HasNul(path)) return VersionQuery::NoInfo;
  // Without the system's library nothing can be read, which is not "no information".
  const VersionFunctions& v = Version();
  if (!v.loaded()) return VersionQuery::Error;
  const std::wstring wide = ToWide(path);
  DWORD ignored = 0;
  const DWORD size = v.size(wide.c_str(), &ignored);
  // Zero stands for a file that cannot be found as well as for one without version data.
  if (size == 0) return VersionQuery::NoInfo;
  std::vector<BYTE> data(size);
  if (!v.info(wide.c_str(), 0, size, data.data())) return VersionQuery::Error;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!v.query(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO))
    return VersionQuery::NoInfo;
  ms = fixed->dwFileVersionMS;
  ls = fixed->dwFileVersionLS;
  return VersionQuery::Ok;
}

}  // namespace fl
