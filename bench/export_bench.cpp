// Export speed: TraversingReg (with the file written as the backup writes it) against
// `regedit /e` of the same branch and against a bare walk of the branch with the registry
// API, which is the least any exporter has to do. Run under Wine with bench/run.sh.
#include "system/win32/win32_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/reg_writer.h"
#include "system/text_files.h"

namespace fl {
namespace {

constexpr wchar_t kHead[] = L"Software\\FernlightBench\\BDS\\";
constexpr wchar_t kKey[] = L"22.0";
constexpr int kKeys = 3500;
constexpr int kValues = 15000;
constexpr int kRounds = 7;

uint32_t g_seed = 12345;
uint32_t Next() {
  g_seed = g_seed * 1664525u + 1013904223u;
  return g_seed >> 8;
}

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// A tree shaped like the IDE's settings: a few wide levels, values mostly strings.
void BuildBranch() {
  const std::wstring root = std::wstring(kHead) + kKey;
  RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  std::vector<std::wstring> keys{root};
  for (int i = 1; i < kKeys; ++i) {
    const std::wstring& parent = keys[Next() % keys.size()];
    keys.push_back(parent + L"\\Key " + std::to_wstring(i));
  }
  std::vector<HKEY> handles;
  for (const std::wstring& k : keys) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, k.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
      std::fprintf(stderr, "cannot create a key\n");
      std::exit(2);
    }
    handles.push_back(h);
  }
  std::vector<BYTE> bytes(256);
  for (int v = 0; v < kValues; ++v) {
    HKEY h = handles[v < kKeys ? v : Next() % handles.size()];
    const std::wstring name = L"Value" + std::to_wstring(v);
    const uint32_t kind = Next() % 100;
    if (kind < 70) {
      std::wstring text = L"C:\\Users\\Public\\Documents\\Embarcadero\\Studio\\22.0\\";
      text.resize(5 + Next() % 90, L'a');
      text += L"\"q\"";
      RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD((text.size() + 1) * 2));
    } else if (kind < 85) {
      const DWORD d = Next();
      RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&d), 4);
    } else if (kind < 95) {
      for (BYTE& b : bytes)
        b = BYTE(Next());
      RegSetValueExW(h, name.c_str(), 0, REG_BINARY, bytes.data(), 10 + Next() % 120);
    } else {
      const std::wstring text = L"$(BDS)\\lib\\win32\\release;%PATH%";
      RegSetValueExW(h, name.c_str(), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     DWORD((text.size() + 1) * 2));
    }
  }
  for (HKEY h : handles)
    RegCloseKey(h);
}

struct Counts {
  long keys = 0, values = 0;
};

// The floor: open every key, enumerate its values with their data and its subkeys.
void Walk(HKEY parent, const std::wstring& path, Counts& counts, std::vector<wchar_t>& name,
          std::vector<BYTE>& data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  ++counts.keys;
  for (DWORD i = 0;; ++i) {
    DWORD len = DWORD(name.size()), size = DWORD(data.size()), type = 0;
    const LONG rc = RegEnumValueW(key, i, name.data(), &len, nullptr, &type, data.data(), &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) ++counts.values;
  }
  std::vector<std::wstring> subs;
  for (DWORD i = 0;; ++i) {
    DWORD len = DWORD(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    subs.emplace_back(name.data(), len);
  }
  for (const std::wstring& s : subs)
    Walk(key, s, counts, name, data);
  RegCloseKey(key);
}

Counts Floor() {
  Counts counts;
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  Walk(HKEY_CURRENT_USER, std::wstring(kHead) + kKey, counts, name, data);
  return counts;
}

// What the backup does for one row; the time of writing the file is kept apart too.
size_t Ours(Registry& registry, FileSystem& files, const Text& path, double& write_ms) {
  std::vector<Text> lines{Text(kRegHeader)};
  TraversingReg(registry, RegRoot::CurrentUser, FromWide(kKey), lines, FromWide(kHead));
  const double t = Now();
  SaveUnicodeText(files, path, JoinLinesCrLf(lines));
  write_ms = Now() - t;
  return lines.size();
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long FileSize(const Text& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &a)) return -1;
  return long(a.nFileSizeLow);
}

int Run() {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const Text ours_file = FromWide(temp) + u"fl-bench-ours.reg";
  const Text regedit_file = FromWide(temp) + u"fl-bench-regedit.reg";

  std::printf("building the branch...\n");
  BuildBranch();
  const Counts counts = Floor();
  std::printf("branch: %ld keys, %ld values\n", counts.keys, counts.values);

  Win32Registry registry;
  Win32FileSystem files;
  Win32Processes processes;
  // The registry editor the program itself runs: the system folder's, else the Windows one's.
  Win32Environment env;
  Text regedit = env.SystemFolder() + u"\\regedit.exe";
  if (!files.FileExists(regedit)) regedit = env.WindowsFolder() + u"\\regedit.exe";
  const Text command = u"\"" + regedit + u"\" /e \"" + regedit_file + u"\" \"HKEY_CURRENT_USER\\" +
                       FromWide(kHead) + FromWide(kKey) + u"\"";
  std::vector<double> floor_ms, ours_ms, write_ms, regedit_ms;
  size_t lines = 0;
  // Rounds interleave the three so that a slow moment of the machine hits all alike.
  for (int round = 0; round <= kRounds; ++round) {
    double t = Now();
    Floor();
    const double f = Now() - t;
    t = Now();
    double w = 0;
    lines = Ours(registry, files, ours_file, w);
    const double o = Now() - t;
    t = Now();
    processes.RunAndWait(command, u"", SW_HIDE, false);
    const double r = Now() - t;
    if (round == 0) continue;  // warm-up
    floor_ms.push_back(f);
    ours_ms.push_back(o);
    write_ms.push_back(w);
    regedit_ms.push_back(r);
  }
  // The fastest round is the cost itself; the median shows how much the machine added.
  const double f = Min(floor_ms), o = Min(ours_ms), r = Min(regedit_ms);
  std::printf("            fastest    median   (%d rounds)\n", kRounds);
  std::printf("ours:     %8.1f  %8.1f ms  (%zu lines, %ld bytes; writing the file %.1f ms)\n", o,
              Median(ours_ms), lines, FileSize(ours_file), Min(write_ms));
  std::printf("regedit:  %8.1f  %8.1f ms  (%ld bytes)\n", r, Median(regedit_ms),
              FileSize(regedit_file));
  std::printf("floor:    %8.1f  %8.1f ms\n", f, Median(floor_ms));
  std::printf("ours / regedit: %.2fx  (median %.2fx; target <= 1.0x)  %s\n", o / r,
              Median(ours_ms) / Median(regedit_ms), o <= r ? "met" : "MISSED");
  std::printf("ours / floor:   %.2fx  (median %.2fx; target <= 1.5x)  %s\n", o / f,
              Median(ours_ms) / Median(floor_ms), o <= 1.5 * f ? "met" : "MISSED");

  DeleteFileW(ToWide(ours_file).c_str());
  DeleteFileW(ToWide(regedit_file).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\FernlightBench");
  return 0;
}

}  // namespace
}  // namespace fl

int wmain() {
  try {
    return fl::Run();
  } catch (const fl::SystemError& e) {
    std::fprintf(stderr, "error %u: %s\n", e.Code(), fl::ToUtf8(e.Message()).c_str());
    return 1;
  }
}
