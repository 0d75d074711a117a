/* A sample COM server: its registration entry points write and remove the key
   HKLM\SOFTWARE\FernlightSample Server <its file name> in the registry view of its
   bitness, as a real server writes its classes. One key below an existing one, so that
   servers unregistered side by side leave nothing behind. */
#include <windows.h>
#include <olectl.h>

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

static void KeyPath(wchar_t* out, size_t size) {
  wchar_t module[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, module, MAX_PATH);
  const wchar_t* name = module;
  for (DWORD i = 0; i < n; ++i)
    if (module[i] == L'\\' || module[i] == L'/') name = module + i + 1;
  lstrcpynW(out, L"SOFTWARE\\FernlightSample Server ", (int)size);
  lstrcpynW(out + lstrlenW(out), name, (int)(size - (size_t)lstrlenW(out)));
}

__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  wchar_t path[MAX_PATH * 2];
  HKEY key;
  DWORD bits = sizeof(void*) * 8;
  KeyPath(path, MAX_PATH * 2);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, NULL, 0, KEY_SET_VALUE, NULL, &key, NULL) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  RegSetValueExW(key, L"Bits", 0, REG_DWORD, (const BYTE*)&bits, sizeof bits);
  RegCloseKey(key);
  return S_OK;
}

__declspec(dllexport) HRESULT __stdcall DllUnregisterServer(void) {
  wchar_t path[MAX_PATH * 2];
  LONG r;
  KeyPath(path, MAX_PATH * 2);
  r = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path);
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
