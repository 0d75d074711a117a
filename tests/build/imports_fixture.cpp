// An exe that imports version.dll and uxtheme.dll (besides KnownDLLs), on which the
// import check must name exactly those two.
#include <windows.h>

#include <uxtheme.h>

int wmain() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(L"kernel32.dll", &ignored);
  return (size != 0 && IsThemeActive() && MessageBeep(0)) ? 0 : 1;
}
