#include "system/win32/system_library.h"

#include <string>

namespace fl {
namespace {

// Windows 7 knows these only with its update KB2533623; the values are fixed.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

}  // namespace

bool RestrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set = kernel == nullptr
                       ? nullptr
                       : reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                             GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set != nullptr && set(kSearchSystem32)) return true;
  // Without it, at least the current folder leaves the search.
  SetDllDirectoryW(L"");
  return false;
}

HMODULE SystemLibrary(const wchar_t* name) {
  // Only plain names: a folder in the name would lead elsewhere.
  if (name == nullptr || *name == L'\0' || wcspbrk(name, L"\\/:") != nullptr) return nullptr;
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  // The full path, not the name: a module of that name loaded from elsewhere (by another
  // library's import) is not taken for the system's own.
  std::wstring path(folder, n);
  if (path.back() != L'\\') path += L'\\';
  path += name;
  if (HMODULE m = LoadLibraryExW(path.c_str(), nullptr, kSearchSystem32)) return m;
  // ERROR_INVALID_PARAMETER: a system that does not know the flag; the library's own
  // imports are then looked for beside it, in the system folder.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace fl
