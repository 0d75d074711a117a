// loadlib NAME: loads a library by its plain name, as a program that trusts the search
// order would, and calls its IsAppThemed or GetFileVersionInfoSizeW; exits 0 when it was
// loaded.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HMODULE m = LoadLibraryW(argv[1]);
  if (m == nullptr) return 1;
  using ThemedFn = BOOL(WINAPI*)();
  using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
  if (auto themed =
          reinterpret_cast<ThemedFn>(reinterpret_cast<void*>(GetProcAddress(m, "IsAppThemed"))))
    themed();
  if (auto size = reinterpret_cast<SizeFn>(
          reinterpret_cast<void*>(GetProcAddress(m, "GetFileVersionInfoSizeW")))) {
    DWORD ignored = 0;
    size(argv[0], &ignored);
  }
  return 0;
}
