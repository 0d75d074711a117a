// Backup and restore against Wine's registry and regedit: what the exporter writes must
// come back value for value, and a fresh restore must never leave less than there was.
#include "tests/win/win_support.h"

#include <map>
#include <tuple>

#include "backup/backup.h"
#include "backup/restore.h"
#include "system/protected_folder.h"
#include "system/reg_writer.h"
#include "system/text_files.h"
#include "tests/support/fake_ui.h"

namespace fl {
namespace {

using test::TempDir;

// A value as the registry holds it.
struct RawValue {
  DWORD type;
  std::vector<BYTE> data;
  bool operator==(const RawValue& o) const { return type == o.type && data == o.data; }
};
// Key path (upper-cased, relative to the branch) -> value name (upper-cased) -> value.
using Snapshot = std::map<std::wstring, std::map<std::wstring, std::pair<std::wstring, RawValue>>>;

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s)
    c = static_cast<wchar_t>(towupper(c));
  return s;
}

// Reads a branch with the plain API; Cache subtrees are left out when asked.
void Snap(HKEY parent, const std::wstring& path, const std::wstring& rel, bool skip_caches,
          Snapshot& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  auto& values = out[Upper(rel)];
  std::vector<wchar_t> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    DWORD name_len = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG rc =
        RegEnumValueW(key, i, name.data(), &name_len, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) break;
    const std::wstring n(name.data(), name_len);
    values[Upper(n)] = {n, RawValue{type, std::vector<BYTE>(data.begin(), data.begin() + size)}};
  }
  std::vector<std::wstring> subs;
  for (DWORD i = 0;; ++i) {
    DWORD len = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    subs.emplace_back(name.data(), len);
  }
  RegCloseKey(key);
  for (const std::wstring& sub : subs) {
    if (skip_caches && sub.find(L"Cache") != std::wstring::npos) continue;
    Snap(parent, path + L"\\" + sub, rel + L"\\" + sub, skip_caches, out);
  }
}

Snapshot SnapBranch(const Text& branch, bool skip_caches) {
  Snapshot s;
  Snap(HKEY_CURRENT_USER, ToWide(branch), L"", skip_caches, s);
  return s;
}

void ExpectSame(const Snapshot& want, const Snapshot& got) {
  for (const auto& [key, values] : want) {
    auto k = got.find(key);
    if (k == got.end()) {
      ADD_FAILURE() << "key missing: " << ToUtf8(FromWide(key));
      continue;
    }
    for (const auto& [upper, value] : values) {
      auto v = k->second.find(upper);
      if (v == k->second.end()) {
        ADD_FAILURE() << "value missing: " << ToUtf8(FromWide(key)) << " / "
                      << ToUtf8(FromWide(value.first));
        continue;
      }
      EXPECT_EQ(v->second.first, value.first) << "name case of " << ToUtf8(FromWide(value.first));
      EXPECT_EQ(v->second.second.type, value.second.type) << ToUtf8(FromWide(value.first));
      EXPECT_EQ(v->second.second.data, value.second.data) << ToUtf8(FromWide(value.first));
    }
    for (const auto& [upper, value] : k->second)
      EXPECT_TRUE(values.count(upper)) << "extra value " << ToUtf8(FromWide(value.first));
  }
  for (const auto& [key, values] : got)
    EXPECT_TRUE(want.count(key)) << "extra key " << ToUtf8(FromWide(key));
}

class Branch {
 public:
  explicit Branch(TextView path) : key_(test::ScratchKey::At(path)) {}

  void Set(const std::wstring& sub, const std::wstring& name, DWORD type, const void* data,
           size_t size) {
    HKEY key = nullptr;
    const std::wstring full = sub.empty() ? path_ : path_ + L"\\" + sub;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const bool only_key = type == REG_NONE && size == 0 && name.empty() && data == nullptr;
    const LONG rc = only_key ? ERROR_SUCCESS
                             : RegSetValueExW(key, name.c_str(), 0, type,
                                              static_cast<const BYTE*>(data), DWORD(size));
    RegCloseKey(key);
    ASSERT_EQ(rc, ERROR_SUCCESS) << ToUtf8(FromWide(name));
  }
  void SetText(const std::wstring& sub, const std::wstring& name, DWORD type,
               const std::wstring& text) {
    Set(sub, name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  void Key(const std::wstring& sub) { Set(sub, L"", REG_NONE, nullptr, 0); }

 private:
  test::ScratchKey key_;
  std::wstring path_ = ToWide(key_.path());
};

// Every value kind and edge case the exporter has a form for.
void FillEverything(Branch& b) {
  b.SetText(L"", L"", REG_SZ, L"默认值 default");
  b.SetText(L"", L"@", REG_SZ, L"named at");
  b.SetText(L"", L"back\\slash \"quoted\" name", REG_SZ, L"C:\\Studio\\22.0\\ \"q\" \\\"");
  b.SetText(L"", L"名称", REG_SZ, L"数据 ✓ \U0001D11E");
  b.SetText(L"", L"Empty", REG_SZ, L"");
  b.SetText(L"", L"Lines", REG_SZ, L"first\r\nsecond\rthird\nfourth\r\n");
  // String data that cannot stand in quotes keeps its bytes: a NUL inside, no terminator,
  // line breaks. (Odd lengths: OddStringData.)
  b.Set(L"", L"SzNul", REG_SZ, L"before\0after", sizeof L"before\0after");
  b.Set(L"", L"SzNoNul", REG_SZ, L"abc", 3 * sizeof(wchar_t));
  b.Set(L"", L"SzNuls", REG_SZ, L"x\0\0", sizeof L"x\0\0");
  b.Set(L"", L"ExpandNul", REG_EXPAND_SZ, L"%A%\0%B%", sizeof L"%A%\0%B%");
  b.SetText(L"", L"ExpandLines", REG_EXPAND_SZ, L"%A%\r\n%B%\n");
  b.SetText(L"", L"Long", REG_SZ, std::wstring(3000, L'x') + L"end");
  b.SetText(L"", L"Expand", REG_EXPAND_SZ, L"%SystemRoot%\\中文;%PATH%");
  b.SetText(L"", L"ExpandEmpty", REG_EXPAND_SZ, L"");
  b.SetText(L"", L"Expand13", REG_EXPAND_SZ, L"abcdefghijklm");
  b.SetText(L"", L"Expand25", REG_EXPAND_SZ, std::wstring(25, L'y'));
  const DWORD thirty = 30, max = 0xFFFFFFFF, zero = 0;
  b.Set(L"", L"Thirty", REG_DWORD, &thirty, 4);
  b.Set(L"", L"Max", REG_DWORD, &max, 4);
  b.Set(L"", L"Zero", REG_DWORD, &zero, 4);
  const WORD short_dword = 0x0102;
  b.Set(L"", L"ShortDword", REG_DWORD, &short_dword, 2);
  b.Set(L"", L"BigEndian", REG_DWORD_BIG_ENDIAN, &thirty, 4);
  const unsigned long long q = 0x0123456789ABCDEFull;
  b.Set(L"", L"Qword", REG_QWORD, &q, 8);
  const wchar_t multi[] = L"one\0二\0\0";
  b.Set(L"", L"Multi", REG_MULTI_SZ, multi, sizeof multi - sizeof(wchar_t));
  b.Set(L"", L"MultiEmpty", REG_MULTI_SZ, L"\0", 2);
  b.Set(L"", L"None", REG_NONE, nullptr, 0);
  b.Set(L"", L"NoneBytes", REG_NONE, "\x01\x02", 2);
  b.Set(L"", L"BinaryEmpty", REG_BINARY, nullptr, 0);
  std::vector<BYTE> bytes(777);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<BYTE>(i * 7);
  for (size_t n : {1u, 26u, 27u, 51u, 777u}) {
    b.Set(L"", L"Binary" + std::to_wstring(n), REG_BINARY, bytes.data(), n);
  }
  b.Set(L"", L"Odd kind", 0x1234, "\xAA\xBB", 2);
  b.Key(L"Empty Key");
  b.SetText(L"Sub\\Deeper\\Deepest", L"d", REG_SZ, L"deep");
  b.SetText(L"中文键", L"键值", REG_SZ, L"值");
  b.SetText(L"diskcache", L"kept", REG_SZ, L"lower-case cache is exported");
  b.SetText(L"Cache", L"lost", REG_SZ, L"x");
  b.SetText(L"Sub\\SymbolCache\\Inner", L"lost", REG_SZ, L"x");
}

struct Machine {
  Win32Registry registry;
  Win32FileSystem files;
  Win32Processes processes;
  Win32Shell shell;
  Win32Environment env;
  test::FakeUserInterface ui;
  Services sv{registry, files, processes, shell, env, ui};
};

// The safety copies in the protected folder, which the tests of one prefix share.
std::vector<Text> SafetyFiles(Machine& m, const Text& folder) {
  std::vector<Text> names;
  for (const DirEntry& e : m.files.ListDirectory(folder))
    if (e.name.find(u"恢复前备份") == 0) names.push_back(e.name);
  return names;
}

// Delphi 6's branch: no other test touches it, and the prefix is thrown away after the run.
constexpr char16_t kBranch[] = u"Software\\Borland\\Delphi\\6.0";
// Its row of the backup table, found by the branch.
const size_t kDelphi6Row = [] {
  const BackupRow& row = VersionBackupRow(u"Borland\\Delphi\\6.0");
  return size_t(&row - BackupTable().data());
}();

TEST(BackupRoundTrip, RegeditImportsTheExportValueForValue) {
  ASSERT_EQ(Text(BackupTable()[kDelphi6Row].suffix), u"-Delphi 6");
  Branch branch(kBranch);
  FillEverything(branch);
  const Snapshot original = SnapBranch(kBranch, true);
  ASSERT_GT(original.size(), 5u);
  ASSERT_EQ(original.count(L"\\CACHE"), 0u);

  Machine m;
  TempDir dir;
  const ProgramContext ctx{m.sv, dir.path(), u""};
  m.ui.save_answer = dir / u"rt.reg";
  const Outcome backed_up = BackupSettings(
      ctx, [](size_t i) { return i == kDelphi6Row; }, [](TextView) { return Text(); }, dir.path());
  const Text file = dir / u"rt-Delphi 6.reg";
  ASSERT_EQ(EndingOf(backed_up), Ending::Done);
  ASSERT_EQ(backed_up.message, u"备份成功\n已写入：\n" + file);
  ASSERT_TRUE(m.files.FileExists(file));
  const Text text = LoadUnicodeText(m.files, file);
  EXPECT_NE(text.find(u"\"Lines\"=hex(1):"), Text::npos);
  EXPECT_NE(text.find(u"\"Qword\"=hex(b):EF,CD,AB,89,67,45,23,01"), Text::npos);
  EXPECT_EQ(text.find(u"SymbolCache"), Text::npos);

  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(kBranch).c_str()), ERROR_SUCCESS);
  ASSERT_TRUE(SnapBranch(kBranch, false).empty());
  ImportRegFile(ctx, file);
  ExpectSame(original, SnapBranch(kBranch, false));
}

TEST(BackupRoundTrip, RestoreInBothModes) {
  Branch branch(kBranch);
  FillEverything(branch);
  const Snapshot original = SnapBranch(kBranch, true);
  Machine m;
  TempDir dir;
  const ProgramContext ctx{m.sv, dir.path(), u""};
  m.ui.save_answer = dir / u"modes.reg";
  BackupSettings(
      ctx, [](size_t i) { return i == kDelphi6Row; }, [](TextView) { return Text(); }, dir.path());
  m.ui.open_answer = dir / u"modes-Delphi 6.reg";
  const Text kept = ProtectedFolder(m.files, m.env);
  const std::vector<Text> safety_before = SafetyFiles(m, kept);

  // Overwrite: what the file does not mention stays.
  branch.SetText(L"Added Later", L"extra", REG_SZ, L"stays");
  branch.SetText(L"", L"Expand", REG_SZ, L"changed");
  ShowOutcome(m.ui, RestoreSettings(ctx, RestoreMode::Overwrite, dir.path()));
  Snapshot after_overwrite = SnapBranch(kBranch, true);
  ASSERT_EQ(after_overwrite.count(L"\\ADDED LATER"), 1u);
  const RawValue& extra = after_overwrite[L"\\ADDED LATER"][L"EXTRA"].second;
  EXPECT_EQ(extra.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(extra.data.size(), sizeof L"stays");
  after_overwrite.erase(L"\\ADDED LATER");
  ExpectSame(original, after_overwrite);
  EXPECT_EQ(m.ui.messages.back().text, u"恢复完毕！");

  // Fresh: only what the file holds, the Cache subtrees too are gone.
  ShowOutcome(m.ui, RestoreSettings(ctx, RestoreMode::Fresh, dir.path()));
  ExpectSame(original, SnapBranch(kBranch, false));
  EXPECT_EQ(m.ui.messages.back().text, u"恢复完毕！");
  EXPECT_EQ(m.ui.messages.back().icon, MessageIcon::Information);
  // The safety file went with the success; none lies in the program folder.
  EXPECT_EQ(SafetyFiles(m, kept), safety_before);
  for (const DirEntry& e : m.files.ListDirectory(dir.path()))
    EXPECT_NE(e.name.find(u"恢复前备份"), 0u) << ToUtf8(e.name);
}

TEST(BackupRoundTrip, FreshRestorePutsTheBranchBackWhenRegeditImportsNothing) {
  Branch branch(kBranch);
  FillEverything(branch);
  // Caches included: the deletion removes them, so the safety copy holds them too.
  const Snapshot original = SnapBranch(kBranch, false);
  Machine m;
  TempDir dir;
  const ProgramContext ctx{m.sv, dir.path(), u""};
  // Accepted by the file check, refused by Wine's regedit: a blank line before the header.
  const Text refused = dir / u"refused.reg";
  SaveUnicodeText(m.files, refused,
                  u"\r\nWindows Registry Editor Version 5.00\r\n\r\n"
                  u"[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\6.0]\r\n\"only\"=\"this\"\r\n");
  m.ui.open_answer = refused;
  ShowOutcome(m.ui, RestoreSettings(ctx, RestoreMode::Fresh, dir.path()));

  ExpectSame(original, SnapBranch(kBranch, false));
  ASSERT_EQ(m.ui.messages.size(), 1u);
  EXPECT_EQ(m.ui.messages[0].icon, MessageIcon::Error);
  const Text& message = m.ui.messages[0].text;
  const Text lead = u"恢复失败，已用恢复前的备份还原原有设置。备份文件：";
  ASSERT_EQ(message.rfind(lead, 0), 0u) << ToUtf8(message);
  const Text safety = message.substr(lead.size());
  // Kept in the protected folder, where no ordinary user can change it.
  const Text kept = ProtectedFolder(m.files, m.env) + u"\\";
  EXPECT_TRUE(EqualsNoCase(safety.substr(0, kept.size()), kept)) << ToUtf8(safety);
  EXPECT_TRUE(m.files.FileExists(safety)) << ToUtf8(safety);
}

// String data of odd length is written byte for byte. Wine's regedit, importing hex(1) or
// hex(2) data whose last whole character is not NUL, writes a NUL character over the odd
// byte. A fresh restore therefore never deletes such data (its copy might not come back
// whole), and notices when the editor changed what it imported.
TEST(BackupRoundTrip, OddStringData) {
  Machine m;
  TempDir dir;
  const ProgramContext ctx{m.sv, dir.path(), u""};
  const Text file = dir / u"odd-Delphi 6.reg";
  Snapshot odd;
  {
    Branch branch(kBranch);
    branch.Set(L"", L"SzOdd", REG_SZ, "a\0b\0c", 5);
    branch.Set(L"", L"ExpandOdd", REG_EXPAND_SZ, "%\0A\0%", 5);
    branch.SetText(L"Sub", L"plain", REG_SZ, L"text");
    odd = SnapBranch(kBranch, false);
    m.ui.save_answer = dir / u"odd.reg";
    // Shown as the window shows it: the first of the messages.
    ShowOutcome(m.ui, BackupSettings(
                          ctx, [](size_t i) { return i == kDelphi6Row; },
                          [](TextView) { return Text(); }, dir.path()));
    const Text text = LoadUnicodeText(m.files, file);
    EXPECT_NE(text.find(u"\"SzOdd\"=hex(1):61,00,62,00,63\r\n"), Text::npos) << ToUtf8(text);
    EXPECT_NE(text.find(u"\"ExpandOdd\"=hex(2):25,00,41,00,25\r\n"), Text::npos) << ToUtf8(text);

    m.ui.open_answer = file;
    ShowOutcome(m.ui, RestoreSettings(ctx, RestoreMode::Fresh, dir.path()));
    ExpectSame(odd, SnapBranch(kBranch, false));
    ASSERT_EQ(m.ui.messages.size(), 2u);
    EXPECT_EQ(m.ui.messages[1].text.rfind(u"现有的Delphi 6设置无法完整备份（（根项） 的值 \"", 0),
              0u)
        << ToUtf8(m.ui.messages[1].text);
  }

  // Restoring the file over plain settings: the branch ends as the file says, or as before.
  Branch branch(kBranch);
  branch.SetText(L"", L"before", REG_SZ, L"1");
  const Snapshot plain = SnapBranch(kBranch, false);
  ShowOutcome(m.ui, RestoreSettings(ctx, RestoreMode::Fresh, dir.path()));
  ASSERT_EQ(m.ui.messages.size(), 3u);
  const Text& message = m.ui.messages[2].text;
  if (message == u"恢复完毕！") {
    ExpectSame(odd, SnapBranch(kBranch, false));
  } else {
    ExpectSame(plain, SnapBranch(kBranch, false));
    const Text lead = u"恢复失败，已用恢复前的备份还原原有设置。备份文件：";
    ASSERT_EQ(message.rfind(lead, 0), 0u) << ToUtf8(message);
    EXPECT_TRUE(m.files.FileExists(message.substr(lead.size())));
  }
}

// A value name holding a NUL: only the native call takes a counted name.
void SetValueWithNulInName(const std::wstring& key_path, const std::wstring& name) {
  using NtSetValueKeyFn = LONG(WINAPI*)(HANDLE, void*, ULONG, ULONG, const void*, ULONG);
  struct CountedName {
    USHORT length, maximum;
    const wchar_t* buffer;
  } counted{USHORT(name.size() * sizeof(wchar_t)), USHORT(name.size() * sizeof(wchar_t)),
            name.data()};
  const auto set = reinterpret_cast<NtSetValueKeyFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
  ASSERT_NE(set, nullptr);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  const DWORD data = 7;
  const LONG status = set(key, &counted, 0, REG_DWORD, &data, sizeof data);
  RegCloseKey(key);
  ASSERT_EQ(status, 0);
}

bool HklmKeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(BackupRoundTrip, NamesNoScriptCanCarryAreLeftOutAndNothingElseIsLost) {
  Branch branch(kBranch);
  FillEverything(branch);
  const Snapshot original = SnapBranch(kBranch, true);
  // A key name that, written as it is, would end its key line and start one of HKLM.
  branch.SetText(L"x\r\n[HKEY_LOCAL_MACHINE\\Software\\FernlightPlanted", L"v", REG_SZ, L"1");
  branch.SetText(L"Sub", L"line\r\nbreak", REG_SZ, L"2");
  SetValueWithNulInName(ToWide(kBranch), std::wstring(L"nul\0name", 8));
  ASSERT_FALSE(HklmKeyExists(L"Software\\FernlightPlanted"));

  Machine m;
  TempDir dir;
  const ProgramContext ctx{m.sv, dir.path(), u""};
  m.ui.save_answer = dir / u"names.reg";
  const Outcome backed_up = BackupSettings(
      ctx, [](size_t i) { return i == kDelphi6Row; }, [](TextView) { return Text(); }, dir.path());
  EXPECT_EQ(EndingOf(backed_up), Ending::DoneWithFailures);
  EXPECT_EQ(backed_up.message_icon, MessageIcon::Error);
  const Text& message = backed_up.message;
  const Text lead =
      u"备份未能完整完成：有3项的名称含换行符或空字符，注册表文件无法记录，已略去。第一项：";
  EXPECT_EQ(message.rfind(lead, 0), 0u) << ToUtf8(message);

  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, ToWide(kBranch).c_str()), ERROR_SUCCESS);
  ASSERT_TRUE(ImportRegFile(ctx, dir / u"names-Delphi 6.reg").started);
  EXPECT_FALSE(HklmKeyExists(L"Software\\FernlightPlanted"));
  ExpectSame(original, SnapBranch(kBranch, false));
}

}  // namespace
}  // namespace fl
