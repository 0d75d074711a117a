// The registration tools as stand-ins that refuse what the real ones refuse: regasm exits
// with 100 on a file that is no assembly, gacutil refuses an assembly without a strong
// name, tregsvr loads the library and calls its DllRegisterServer or DllUnregisterServer
// (a type library it registers through the system). What regasm and gacutil register shows
// as keys HKLM\SOFTWARE\FernlightSample Assembly NAME and ... GAC NAME, in the registry view
// of the tool's bitness.
#include "regtool.h"

#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

namespace {

// Reads the whole file into memory. A file that can't be opened, is 64 MiB or larger, or fails to
// read gives an empty vector, so ReadAssembly rejects it by size and needs no separate error path.
// A short read leaves only the bytes that arrived.
std::vector<unsigned char> ReadAll(const std::wstring& path) {
  std::vector<unsigned char> data;
  HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return data;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(f, &size) && size.QuadPart < (64 << 20)) {
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr)) got = 0;
    data.resize(got);
  }
  CloseHandle(f);
  return data;
}

// Little-endian read that gives 0 past the end of the buffer, so the header walk in ReadAssembly
// can follow offsets taken from the file and test for 0 instead of checking each one. The bytes 4D
// 5A 90 00 give 0x00905A4D. The top byte is widened first because shifting it as an int could
// reach the sign bit.
uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<unsigned char>& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return uint16_t(b[at] | (b[at + 1] << 8));
}

// Gacutil needs both flags, RegAsm only valid. ReadAssembly sets strong only after the CLR header
// was found.
struct Assembly {
  bool valid = false;
  bool strong = false;
};

// An assembly as the runtime would load it: a CLR header whose metadata has its signature.
Assembly ReadAssembly(const std::wstring& path) {
  Assembly a;
  const auto b = ReadAll(path);
  if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return a;
  const size_t pe = U32(b, 0x3C);
  if (U32(b, pe) != 0x00004550) return a;
  const uint16_t sections = U16(b, pe + 6), optional = U16(b, pe + 20);
  const size_t opt = pe + 24;
  // The data directories start 112 bytes into a PE32+ optional header (magic 0x20B) and 96 bytes
  // into a PE32 one.
  const size_t dirs = U16(b, opt) == 0x20B ? opt + 112 : opt + 96;
  // Turns an address in the loaded image into a file offset through the 40-byte section headers.
  // With va 0x2000, raw size 0x600 and file position 0x200, rva 0x2008 gives 0x208. 0 means no
  // section holds it; real data is never there, as the MZ header is.
  auto offset = [&](uint32_t rva) -> size_t {
    for (uint16_t i = 0; i < sections; ++i) {
      const size_t s = opt + optional + size_t(i) * 40;
      const uint32_t va = U32(b, s + 12), raw = U32(b, s + 16), at = U32(b, s + 20);
      if (rva >= va && rva - va < raw) return at + (rva - va);
    }
    return 0;
  };
  // Directory 14 is the CLR header; an ordinary native library has 0 here and stays invalid.
  const uint32_t clr_rva = U32(b, dirs + 14 * 8);
  if (clr_rva == 0) return a;
  const size_t clr = offset(clr_rva);
  if (clr == 0) return a;
  const size_t metadata = offset(U32(b, clr + 8));
  a.valid = metadata != 0 && U32(b, metadata) == 0x424A5342;  // "BSJB"
  // Strong takes both the strong-name-signed flag (0x8) and a signature of non-zero size, so
  // setting the flag alone isn't enough.
  a.strong = (U32(b, clr + 16) & 0x8) != 0 && U32(b, clr + 36) != 0;
  return a;
}

bool EndsWithNoCase(const std::wstring& s, const wchar_t* tail) {
  const size_t n = lstrlenW(tail);
  return s.size() >= n && lstrcmpiW(s.c_str() + s.size() - n, tail) == 0;
}

std::wstring FileName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The key a tool keeps for what it registered, HKLM\SOFTWARE\FernlightSample KIND NAME, in
// the view of the tool's own bitness.
bool Mark(const std::wstring& kind, const std::wstring& name, bool wide, bool add) {
  const std::wstring path = L"SOFTWARE\\FernlightSample " + kind + L" " + name;
  const REGSAM view = wide ? KEY_WOW64_64KEY : 0;
  // A key that is already gone counts as removed, so unregistering twice succeeds.
  if (!add) {
    const LONG r = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
  }
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The file is checked before unregistering too, so removing an assembly that no longer exists on
// disk also exits with 100.
int RegAsm(const std::wstring& self, const std::vector<std::wstring>& args) {
  bool unregister = false;
  std::wstring file;
  for (size_t i = 1; i < args.size(); ++i) {
    if (lstrcmpiW(args[i].c_str(), L"/unregister") == 0 || lstrcmpiW(args[i].c_str(), L"/u") == 0)
      unregister = true;
    else
      file = args[i];
  }
  if (!ReadAssembly(file).valid) {
    std::printf(
        "RegAsm : error RA0000 : Failed to load '%ls' because it is not a valid .NET "
        "assembly\n",
        file.c_str());
    return 100;
  }
  // The tool's bitness is judged by its own path: a copy under a Framework64 folder marks the
  // 64-bit registry view.
  const bool wide = self.find(L"Framework64") != std::wstring::npos;
  return Mark(L"Assembly", FileName(file), wide, !unregister) ? 0 : 100;
}

int Gacutil(const std::vector<std::wstring>& args) {
  if (args.size() < 3) return 1;
  // Removal takes the assembly's name, not a file, and exits with 0 whether or not the key was
  // there.
  if (lstrcmpiW(args[1].c_str(), L"/uf") == 0) {
    Mark(L"GAC", args[2], false, false);
    return 0;
  }
  const Assembly a = ReadAssembly(args[2]);
  if (!a.valid) {
    std::printf(
        "Failure adding assembly to the cache: The module was expected to contain an "
        "assembly manifest.\n");
    return 1;
  }
  if (!a.strong) {
    std::printf(
        "Failure adding assembly to the cache: Attempt to install an assembly without a "
        "strong name\n");
    return 1;
  }
  // Drops the folder and last extension: C:\x\Foo.Bar.dll is marked as Foo.Bar, the name /uf must
  // be given to find the same key.
  std::wstring name = FileName(args[2]);
  name = name.substr(0, name.find_last_of(L'.'));
  return Mark(L"GAC", name, false, true) ? 0 : 1;
}

// Exits with 0 on success, 1 when the file can't be loaded, 2 when the library lacks the entry
// point and 3 when registration or unregistration itself fails.
int TRegSvr(const std::vector<std::wstring>& args) {
  bool unregister = false;
  std::wstring file;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == L"-u")
      unregister = true;
    else if (args[i] != L"-q")
      file = args[i];
  }
  wchar_t full[MAX_PATH * 2];
  if (file.empty() || GetFullPathNameW(file.c_str(), MAX_PATH * 2, full, nullptr) == 0) return 1;
  if (EndsWithNoCase(file, L".tlb")) {
    ITypeLib* lib = nullptr;
    // REGKIND_REGISTER registers during the load itself. For -u the library is loaded without
    // registering, only to read the identity that UnRegisterTypeLib needs.
    if (FAILED(LoadTypeLibEx(full, unregister ? REGKIND_NONE : REGKIND_REGISTER, &lib))) {
      std::printf("Cannot load type library %ls\n", full);
      return 1;
    }
    HRESULT hr = S_OK;
    if (unregister) {
      TLIBATTR* attr = nullptr;
      hr = lib->GetLibAttr(&attr);
      if (SUCCEEDED(hr)) {
        hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                               attr->syskind);
        lib->ReleaseTLibAttr(attr);
      }
    }
    lib->Release();
    return SUCCEEDED(hr) ? 0 : 3;
  }
  HMODULE module = LoadLibraryW(full);
  if (module == nullptr) {
    std::printf("Cannot load %ls (error %lu)\n", full, GetLastError());
    return 1;
  }
  using Entry = HRESULT(__stdcall*)();
  const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(
      GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer")));
  int code = 2;
  if (entry != nullptr)
    code = SUCCEEDED(entry()) ? 0 : 3;
  else
    std::printf("%ls has no registration entry point\n", full);
  FreeLibrary(module);
  return code;
}

}  // namespace

// Picks the tool by the name passed in, ignoring case; a name it doesn't know does nothing and
// exits with 0. The arguments come from the process command line, with the program at index 0,
// which is why the tools start at 1.
int ActAsRegistrationTool(const std::wstring& name, const std::wstring& self) {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  if (lstrcmpiW(name.c_str(), L"regasm.exe") == 0) return RegAsm(self, args);
  if (lstrcmpiW(name.c_str(), L"gacutil.exe") == 0) return Gacutil(args);
  if (lstrcmpiW(name.c_str(), L"tregsvr.exe") == 0) {
    // COM is set up around TRegSvr alone, since the type library calls and a library's own
    // registration code may rely on it; the other two tools only touch files and the registry.
    CoInitialize(nullptr);
    const int code = TRegSvr(args);
    CoUninitialize();
    return code;
  }
  return 0;
}
