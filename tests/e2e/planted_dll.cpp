// A library planted beside a program under a system library's name (VERSION.dll,
// UxTheme.dll). It leaves traces next to itself: NAME.loaded when its DllMain runs, and
// NAME.called-by-CALLER (CALLER: the file name of the calling module) when one of its
// functions is called. Its functions do nothing and fail.
#include <windows.h>

namespace {

HMODULE g_self = nullptr;

void Trace(const wchar_t* suffix, const wchar_t* caller) {
  wchar_t path[2 * MAX_PATH + 32];
  const DWORD n = GetModuleFileNameW(g_self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  lstrcatW(path, suffix);
  if (caller != nullptr) lstrcatW(path, caller);
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void TraceCall(void* return_address) {
  HMODULE caller = nullptr;
  wchar_t name[MAX_PATH] = L"unknown";
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(return_address), &caller)) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(caller, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
      const wchar_t* base = path;
      for (const wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') base = p + 1;
      lstrcpyW(name, base);
    }
  }
  Trace(L".called-by-", name);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_self = self;
    Trace(L".loaded", nullptr);
  }
  return TRUE;
}

// The functions the program takes from the two libraries, exported under their own names
// by planted_dll.def.
#define FL_PLANTED(name, ...)                          \
  extern "C" DWORD WINAPI Planted##name(__VA_ARGS__) { \
    TraceCall(__builtin_return_address(0));            \
    SetLastError(ERROR_ACCESS_DENIED);                 \
    return 0;                                          \
  }
FL_PLANTED(GetFileVersionInfoSizeW, LPCWSTR, LPDWORD)
FL_PLANTED(GetFileVersionInfoW, LPCWSTR, DWORD, DWORD, LPVOID)
FL_PLANTED(VerQueryValueW, LPCVOID, LPCWSTR, LPVOID*, PUINT)
FL_PLANTED(IsThemeActive)
FL_PLANTED(IsAppThemed)
FL_PLANTED(OpenThemeData, HWND, LPCWSTR)
FL_PLANTED(CloseThemeData, HANDLE)
FL_PLANTED(GetThemePartSize, HANDLE, HDC, int, int, LPCRECT, int, SIZE*)
FL_PLANTED(DrawThemeBackground, HANDLE, HDC, int, int, LPCRECT, LPCRECT)
