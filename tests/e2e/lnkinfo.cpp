// fl_lnkinfo: reads shortcut files back through the shell link interface, for the e2e
// bench.
//
//   fl_lnkinfo.exe OUTFILE LNK...
//
// writes, for each LNK, four lines (UTF-8) to OUTFILE:
//   file="..."  target="..."  arguments="..."  workdir="..."
// A shortcut that cannot be loaded gives file="..." followed by error=HRESULT. Exit code 0
// when every file loaded, 1 otherwise.

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

#include "wide_text.h"

namespace {

std::string Hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// One shortcut; false when it could not be loaded.
bool Describe(const wchar_t* path, std::string& out) {
  out += "file=\"" + Utf8(path) + "\"\n";
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) {
    out += "error=" + Hex(hr) + "\n";
    return false;
  }
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) hr = file->Load(path, STGM_READ);
  bool ok = SUCCEEDED(hr);
  if (ok) {
    wchar_t buf[4096];
    // SLGP_RAWPATH: the path as stored, not resolved against what exists now.
    buf[0] = L'\0';
    link->GetPath(buf, 4096, nullptr, SLGP_RAWPATH);
    out += "target=\"" + Utf8(buf) + "\"\n";
    buf[0] = L'\0';
    link->GetArguments(buf, 4096);
    out += "arguments=\"" + Utf8(buf) + "\"\n";
    buf[0] = L'\0';
    link->GetWorkingDirectory(buf, 4096);
    out += "workdir=\"" + Utf8(buf) + "\"\n";
  } else {
    out += "error=" + Hex(hr) + "\n";
  }
  if (file) file->Release();
  link->Release();
  return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fl_lnkinfo OUTFILE LNK...\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  std::string out;
  bool all = true;
  for (int i = 2; i < argc; ++i)
    all = Describe(argv[i], out) && all;
  CoUninitialize();
  HANDLE f = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  BOOL wrote = WriteFile(f, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  CloseHandle(f);
  if (!wrote || written != out.size()) return 2;
  return all ? 0 : 1;
}
