#include "system/win32/win32_services.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "system/win32/win32_handles.h"

namespace fl {

Text Win32Environment::Variable(TextView name) {
  if (name.empty() || HasNul(name)) return Text();
  const std::wstring wide = ToWide(name);
  std::wstring value(64, L'\0');
  for (;;) {
    const DWORD n =
        GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return Text();  // unset, or set to the empty text
    if (n < value.size()) return FromWide(std::wstring_view(value.data(), n));
    value.assign(n, L'\0');  // n counts the terminator when the buffer was too small
  }
}

// Text the system cannot expand is given back as it stands.
Text Win32Environment::Expand(TextView text) {
  if (text.empty() || HasNul(text)) return Text(text);
  const std::wstring wide = ToWide(text);
  std::wstring out(wide.size() + 64, L'\0');
  for (;;) {
    const DWORD n =
        ExpandEnvironmentStringsW(wide.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n == 0) return Text(text);
    if (n <= out.size()) return FromWide(std::wstring_view(out.data(), n - 1));
    out.assign(n, L'\0');
  }
}

std::string Win32Environment::ToAnsi(TextView text) {
  if (text.empty()) return std::string();
  const std::wstring wide = ToWide(text);
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) throw LastSystemError();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

Text Win32Environment::FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return Text();
  const int n =
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) throw LastSystemError();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return FromWide(out);
}

LocalTime Win32Environment::Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  LocalTime now;
  now.year = t.wYear;
  now.month = t.wMonth;
  now.day = t.wDay;
  now.hour = t.wHour;
  now.minute = t.wMinute;
  now.second = t.wSecond;
  now.millisecond = t.wMilliseconds;
  return now;
}

Text Win32Environment::ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return Text();
    if (n < path.size()) return FromWide(std::wstring_view(path.data(), n));
    path.assign(path.size() * 2, L'\0');  // cut short: try a larger buffer
  }
}

namespace {

// A folder the system names through a call that takes a buffer and gives the length.
template <typename Get>
Text SystemPath(Get get) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const UINT n = get(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0) throw LastSystemError();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n + 1);
  }
  while (!buffer.empty() && buffer.back() == L'\\')
    buffer.pop_back();
  return FromWide(buffer);
}

}  // namespace

// The shared Windows folder: on a terminal server GetWindowsDirectory gives a private one.
Text Win32Environment::WindowsFolder() { return SystemPath(GetSystemWindowsDirectoryW); }

Text Win32Environment::SystemFolder() { return SystemPath(GetSystemDirectoryW); }

namespace {

// A known folder as the system has it now, without trailing backslash.
Text KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(raw, CoTaskMemFree);
  if (FAILED(hr)) throw SystemErrorFromCode(static_cast<DWORD>(hr));
  return WithoutTrailingBackslashes(FromWide(raw));
}

bool UnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

Text Win32Environment::FontsFolder() { return KnownFolder(FOLDERID_Fonts); }

// 32-bit Windows has no such folder: the call is not implemented there.
Text Win32Environment::Wow64SystemFolder() {
  return UnderWow64() ? SystemPath(GetSystemWow64DirectoryW) : Text();
}

// The name the redirection leaves alone: a 32-bit program asking for System32 gets SysWOW64.
Text Win32Environment::NativeSystemFolder() {
  return UnderWow64() ? WindowsFolder() + u"\\Sysnative" : Text();
}

// GetTempPath reads the environment of the process, which an elevated program gets from its
// own account, never from the user who started it.
Text Win32Environment::TempFolder() {
  return SystemPath([](wchar_t* buffer, UINT size) { return UINT(GetTempPathW(size, buffer)); });
}

}  // namespace fl

namespace fl {

uint64_t Win32Environment::TickMilliseconds() { return GetTickCount64(); }

Text Win32Environment::CommandLine() { return FromWide(GetCommandLineW()); }

namespace {

// The process token's information of one class, empty when it cannot be read.
std::vector<BYTE> TokenInformation(TOKEN_INFORMATION_CLASS what) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  UniqueHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), what, nullptr, 0, &size);
  std::vector<BYTE> data(size);
  if (size == 0 || !GetTokenInformation(token.get(), what, data.data(), size, &size)) return {};
  return data;
}

}  // namespace

Text Win32Environment::UserName() {
  const std::vector<BYTE> data = TokenInformation(TokenUser);
  if (data.empty()) return Text();
  PSID sid = reinterpret_cast<const TOKEN_USER*>(data.data())->User.Sid;
  wchar_t name[256], domain[256];
  DWORD name_size = 256, domain_size = 256;
  SID_NAME_USE use;
  if (!LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) return Text();
  return FromWide(domain) + u"\\" + FromWide(name);
}

bool Win32Environment::Elevated() {
  const std::vector<BYTE> data = TokenInformation(TokenElevation);
  return data.size() >= sizeof(TOKEN_ELEVATION) &&
         reinterpret_cast<const TOKEN_ELEVATION*>(data.data())->TokenIsElevated != 0;
}

}  // namespace fl
