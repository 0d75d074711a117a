// fl_regname: makes and removes keys under HKEY_CURRENT_USER whose names hold characters no
// command-line tool can pass, for the e2e bench.
//
//   fl_regname.exe add PATH NAME DATA   creates PATH and sets the REG_SZ value NAME to DATA
//   fl_regname.exe delete PATH          deletes PATH with everything below it
//
// In PATH and NAME, \r and \n stand for CR and LF (other backslashes separate keys).
// Exit code 0 on success, 1 otherwise.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::wstring Unescape(const wchar_t* s) {
  std::wstring out;
  for (; *s != L'\0'; ++s) {
    if (s[0] == L'\\' && (s[1] == L'r' || s[1] == L'n')) {
      out.push_back(s[1] == L'r' ? L'\r' : L'\n');
      ++s;
    } else {
      out.push_back(*s);
    }
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wcscmp(argv[1], L"add") == 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Unescape(argv[2]).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
      return 1;
    const std::wstring name = Unescape(argv[3]), data = argv[4];
    const LONG rc =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? 0 : 1;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"delete") == 0)
    return RegDeleteTreeW(HKEY_CURRENT_USER, Unescape(argv[2]).c_str()) == ERROR_SUCCESS ? 0 : 1;
  return 1;
}
