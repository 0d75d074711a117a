// The registry seam against Wine's registry.
#include <algorithm>
#include <cstring>

#include "tests/win/win_support.h"

namespace fl {
namespace {

using test::UniqueName;

// A key of its own under HKCU\Software for each test, deleted at the end.
class RegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::wstring wide = ToWide(path_);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &raw_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (raw_) RegCloseKey(raw_);
  }

  void SetRaw(const wchar_t* name, DWORD type, const void* data, size_t size) {
    ASSERT_EQ(RegSetValueExW(raw_, name, 0, type, static_cast<const BYTE*>(data),
                             static_cast<DWORD>(size)),
              ERROR_SUCCESS);
  }
  void SetRawText(const wchar_t* name, DWORD type, std::wstring_view text) {
    // Stored with the terminating NUL, as the system's own tools store strings.
    SetRaw(name, type, text.data(), (text.size() + 1) * sizeof(wchar_t));
  }
  void MakeSubKey(const std::wstring& name) {
    HKEY sub = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(raw_, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
        ERROR_SUCCESS);
    RegCloseKey(sub);
  }
  std::unique_ptr<RegistryKey> Open(RegAccess access = RegAccess::ReadOnly) {
    return registry_.Open(RegRoot::CurrentUser, path_, access);
  }

  Win32Registry registry_;
  test::ScratchKey scratch_{u"reg"};
  const Text path_ = scratch_.path();
  HKEY raw_ = nullptr;
};

TEST_F(RegistryTest, OpenFindsExistingKeysAndNeverCreates) {
  EXPECT_NE(Open(RegAccess::ReadOnly), nullptr);
  EXPECT_NE(Open(RegAccess::Full), nullptr);
  const Text missing = path_ + u"\\Missing";
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, missing, RegAccess::Full), nullptr);
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, missing, RegAccess::ReadOnly), nullptr);
  HKEY probe = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(missing).c_str(), 0, KEY_READ, &probe),
            ERROR_FILE_NOT_FOUND);
  // The other roots are reached too.
  EXPECT_NE(registry_.Open(RegRoot::LocalMachine, u"SOFTWARE", RegAccess::ReadOnly), nullptr);
  EXPECT_NE(registry_.Open(RegRoot::ClassesRoot, u"CLSID", RegAccess::ReadOnly), nullptr);
  // A key that cannot be opened is a failure with its code and the key's name, never a
  // missing key; one who only asks is told no.
  const Text unnamable = path_ + Text(u"\\a\0b", 4);
  try {
    registry_.Open(RegRoot::CurrentUser, unnamable, RegAccess::ReadOnly);
    ADD_FAILURE() << "did not throw";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_INVALID_NAME));
    EXPECT_EQ(e.Path(), u"HKEY_CURRENT_USER\\" + unnamable);
  }
  EXPECT_EQ(registry_.OpenIfAllowed(RegRoot::CurrentUser, unnamable, RegAccess::ReadOnly), nullptr);
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites) {
  auto key = Open(RegAccess::ReadOnly);
  ASSERT_NE(key, nullptr);
  try {
    key->WriteString(u"x", u"y");
    ADD_FAILURE() << "a read-only key took a write";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(e.Message().empty());
  }
}

TEST_F(RegistryTest, CreateMakesEveryLevelAndWritesRegSz) {
  const Text deep = path_ + u"\\A\\B\\C";
  auto key = registry_.Create(RegRoot::CurrentUser, deep);
  ASSERT_NE(key, nullptr);
  key->WriteString(u"Name", u"C:\\RAD\\bin\\");
  key->WriteString(u"", u"default");
  key.reset();

  HKEY raw = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(deep).c_str(), 0, KEY_READ, &raw),
            ERROR_SUCCESS);
  wchar_t data[64] = {};
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(raw, L"Name", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, sizeof(L"C:\\RAD\\bin\\"));  // the terminator is stored
  EXPECT_STREQ(data, L"C:\\RAD\\bin\\");
  size = sizeof data;
  ASSERT_EQ(RegQueryValueExW(raw, L"", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(data, L"default");
  RegCloseKey(raw);

  // Creating an existing key opens it, values intact.
  auto again = registry_.Create(RegRoot::CurrentUser, deep);
  EXPECT_EQ(again->ReadString(u"Name"), u"C:\\RAD\\bin\\");
}

TEST_F(RegistryTest, CreateThrowsWhenTheSystemRefuses) {
  // Key names are at most 255 characters long.
  EXPECT_THROW(registry_.Create(RegRoot::CurrentUser, path_ + u"\\" + Text(300, u'k')),
               SystemError);
}

struct ValueCase {
  const char* label;
  DWORD type;
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> WideBytes(std::wstring_view text) {
  std::vector<uint8_t> out(text.size() * sizeof(wchar_t));
  std::memcpy(out.data(), text.data(), out.size());
  return out;
}

TEST_F(RegistryTest, QueryValueAndReadBytesGiveTypeSizeAndData) {
  const std::vector<ValueCase> cases = {
      {"sz", REG_SZ, WideBytes(std::wstring_view(L"abc", 4))},
      {"expand", REG_EXPAND_SZ, WideBytes(std::wstring_view(L"%WINDIR%\\x", 11))},
      {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {"binary", REG_BINARY, {0x00, 0xff, 0x10, 0x00, 0x7f}},
      {"multi", REG_MULTI_SZ, WideBytes(std::wstring_view(L"one\0two\0\0", 9))},
      {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"empty binary", REG_BINARY, {}},
  };
  for (const auto& c : cases) {
    const std::wstring name = ToWide(FromUtf8(c.label));
    SetRaw(name.c_str(), c.type, c.bytes.data(), c.bytes.size());
  }
  auto key = Open();
  ASSERT_NE(key, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t type = 99, size = 99;
    ASSERT_TRUE(key->QueryValue(FromUtf8(c.label), type, size));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.bytes.size());
    EXPECT_EQ(key->ReadBytes(FromUtf8(c.label), size), c.bytes);
  }
  uint32_t type = 99, size = 99;
  EXPECT_FALSE(key->QueryValue(u"missing", type, size));
  EXPECT_THROW(key->ReadBytes(u"missing", 4), SystemError);
  // Asking for fewer bytes than the value holds is an error, not a cut.
  EXPECT_THROW(key->ReadBytes(u"binary", 2), SystemError);
}

TEST_F(RegistryTest, ReadStringStopsAtTheFirstNulAndDoesNotExpand) {
  SetRawText(L"plain", REG_SZ, L"C:\\Program Files\\x");
  SetRaw(L"nul inside", REG_SZ, L"left\0right", sizeof(L"left\0right"));
  SetRaw(L"no terminator", REG_SZ, L"abc", 3 * sizeof(wchar_t));
  SetRawText(L"expand", REG_EXPAND_SZ, L"%WINDIR%\\system32");
  SetRaw(L"empty", REG_SZ, L"", sizeof(wchar_t));
  const std::wstring long_text(5000, L'x');
  SetRawText(L"long", REG_SZ, long_text);
  auto key = Open();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString(u"plain"), u"C:\\Program Files\\x");
  EXPECT_EQ(key->ReadString(u"nul inside"), u"left");
  EXPECT_EQ(key->ReadString(u"no terminator"), u"abc");
  EXPECT_EQ(key->ReadString(u"expand"), u"%WINDIR%\\system32");
  EXPECT_EQ(key->ReadString(u"empty"), u"");
  EXPECT_EQ(key->ReadString(u"long"), FromWide(long_text));
  EXPECT_EQ(key->ReadString(u"missing"), u"");
}

TEST_F(RegistryTest, ReadIntegerReadsDwordsAndThrowsOtherwise) {
  const DWORD value = 0x89abcdef;
  SetRaw(L"dword", REG_DWORD, &value, sizeof value);
  SetRawText(L"text", REG_SZ, L"12");
  auto key = Open();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadInteger(u"dword"), 0x89abcdefu);
  try {
    key->ReadInteger(u"missing");
    ADD_FAILURE() << "no error for a missing value";
  } catch (const SystemError& e) {
    EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(e.Path(), u"HKEY_CURRENT_USER\\" + path_) << "the error names the key";
  }
  EXPECT_THROW(key->ReadInteger(u"text"), SystemError);
}

// What the registry itself lists, through the raw calls.
std::vector<Text> RawNames(HKEY key, bool values) {
  std::vector<Text> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[20000];
    DWORD length = 20000;
    const LONG rc = values
                        ? RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)
                        : RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    names.push_back(FromWide(std::wstring_view(name, length)));
  }
  return names;
}

TEST_F(RegistryTest, NamesAreListedWholeInTheRegistrysOrder) {
  // Longest names the registry takes, so the buffers must come from the key's own sizes.
  const std::wstring long_value(16383, L'v');
  const std::wstring long_key(255, L'k');
  const std::vector<std::wstring> values = {L"zeta",    L"Alpha",   L"",
                                            L"mid dle", long_value, L"beta"};
  for (const auto& name : values)
    SetRawText(name.c_str(), REG_SZ, L"x");
  const std::vector<std::wstring> keys = {L"Zulu", L"alpha", long_key, L"Bravo"};
  for (const auto& name : keys)
    MakeSubKey(name);

  auto key = Open();
  ASSERT_NE(key, nullptr);
  const std::vector<Text> value_names = key->ValueNames();
  const std::vector<Text> key_names = key->SubKeyNames();
  EXPECT_EQ(value_names, RawNames(raw_, true));
  EXPECT_EQ(key_names, RawNames(raw_, false));

  std::vector<Text> expected_values, expected_keys;
  for (const auto& name : values)
    expected_values.push_back(FromWide(name));
  for (const auto& name : keys)
    expected_keys.push_back(FromWide(name));
  auto sorted = [](std::vector<Text> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(value_names), sorted(expected_values));
  EXPECT_EQ(sorted(key_names), sorted(expected_keys));
  EXPECT_TRUE(key->HasSubKeys());
}

TEST_F(RegistryTest, EmptyKeyListsNothing) {
  auto key = Open();
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->ValueNames().empty());
  EXPECT_TRUE(key->SubKeyNames().empty());
  EXPECT_FALSE(key->HasSubKeys());
  SetRawText(L"value only", REG_SZ, L"x");
  EXPECT_FALSE(key->HasSubKeys());
}

TEST_F(RegistryTest, DeleteTreeRemovesSubkeysAndValues) {
  const Text tree = path_ + u"\\Tree";
  {
    auto key = registry_.Create(RegRoot::CurrentUser, tree + u"\\One\\Two");
    key->WriteString(u"deep", u"1");
    registry_.Create(RegRoot::CurrentUser, tree + u"\\Three")->WriteString(u"v", u"2");
    registry_.Create(RegRoot::CurrentUser, tree)->WriteString(u"top", u"3");
  }
  MakeSubKey(L"Sibling");
  EXPECT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, tree));
  EXPECT_EQ(registry_.Open(RegRoot::CurrentUser, tree, RegAccess::ReadOnly), nullptr);
  // Only the tree went: its parent and the sibling stay.
  auto parent = Open();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubKeyNames(), std::vector<Text>{u"Sibling"});
  // A missing tree is no error.
  EXPECT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, tree));
  EXPECT_TRUE(registry_.DeleteTree(RegRoot::CurrentUser, path_ + u"\\No\\Such\\Key"));
}

TEST_F(RegistryTest, DeleteTreeRefusesToEmptyARoot) {
  EXPECT_FALSE(registry_.DeleteTree(RegRoot::CurrentUser, u""));
  EXPECT_NE(registry_.Open(RegRoot::CurrentUser, u"Software", RegAccess::ReadOnly), nullptr);
  EXPECT_NE(Open(), nullptr);
}

// A 32-bit process sees HKLM\SOFTWARE through the 32-bit view on a 64-bit system.
class RegistryViewTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& path : cleanup_) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_64KEY, 0);
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), KEY_WOW64_32KEY, 0);
    }
  }
  static bool Exists(const Text& path, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ToWide(path).c_str(), 0, KEY_READ | view, &key) !=
        ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  Win32Registry registry_;
  std::vector<std::wstring> cleanup_;
};

TEST_F(RegistryViewTest, KeyOfThe64BitViewOnlyIsNotSeen) {
  if (!test::IsWow64()) GTEST_SKIP() << "one view only on a 32-bit system";
  const Text path = u"SOFTWARE\\" + UniqueName(u"FernlightView64");
  cleanup_.push_back(ToWide(path));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ToWide(path).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_TRUE(Exists(path, KEY_WOW64_64KEY));
  EXPECT_EQ(registry_.Open(RegRoot::LocalMachine, path, RegAccess::ReadOnly), nullptr);
  EXPECT_EQ(registry_.Open(RegRoot::LocalMachine, path, RegAccess::Full), nullptr);
}

TEST_F(RegistryViewTest, CreatedKeyLandsInThe32BitView) {
  const Text name = UniqueName(u"FernlightView32");
  const Text path = u"SOFTWARE\\" + name;
  cleanup_.push_back(ToWide(path));
  registry_.Create(RegRoot::LocalMachine, path)->WriteString(u"v", u"32");
  EXPECT_NE(registry_.Open(RegRoot::LocalMachine, path, RegAccess::ReadOnly), nullptr);
  EXPECT_TRUE(Exists(path, KEY_WOW64_32KEY));
  if (test::IsWow64()) {
    EXPECT_FALSE(Exists(path, KEY_WOW64_64KEY));
    EXPECT_TRUE(Exists(u"SOFTWARE\\Wow6432Node\\" + name, KEY_WOW64_64KEY));
  }
  EXPECT_TRUE(registry_.DeleteTree(RegRoot::LocalMachine, path));
  EXPECT_FALSE(Exists(path, KEY_WOW64_32KEY));
}

}  // namespace
}  // namespace fl

namespace fl {
namespace {

// What putting a recorded value back needs: any type with its exact bytes, and deletion.
TEST(RegistryRestore, WriteValueKeepsTypeAndBytesAndDeleteValueRemovesOnlyThatValue) {
  Win32Registry registry;
  const Text path = u"Software\\FernlightTest\\" + test::UniqueName(u"restore");
  auto key = registry.Create(RegRoot::CurrentUser, path);
  const Bytes odd{'a', 0, 'b'};                 // a string of odd length
  const Bytes nul{'x', 0, 0, 0, 'y', 0, 0, 0};  // a NUL inside the text
  const Bytes none{};                           // no data at all
  key->WriteValue(u"odd", kRegSz, odd);
  key->WriteValue(u"nul", kRegExpandSz, nul);
  key->WriteValue(u"", 0x1234, none);
  key->WriteValue(u"keep", kRegDword, Bytes{1, 2, 3, 4});
  auto read = registry.Open(RegRoot::CurrentUser, path, RegAccess::ReadOnly);
  struct Want {
    const char16_t* name;
    uint32_t type;
    const Bytes& data;
  };
  for (const Want& w :
       {Want{u"odd", kRegSz, odd}, Want{u"nul", kRegExpandSz, nul}, Want{u"", 0x1234, none}}) {
    uint32_t type = 0, size = 0;
    ASSERT_TRUE(read->QueryValue(w.name, type, size)) << ToUtf8(w.name);
    EXPECT_EQ(type, w.type);
    EXPECT_EQ(read->ReadBytes(w.name, size), w.data) << ToUtf8(w.name);
  }
  EXPECT_TRUE(key->DeleteValue(u"odd"));
  EXPECT_TRUE(key->DeleteValue(u"never there"));
  uint32_t type = 0, size = 0;
  EXPECT_FALSE(read->QueryValue(u"odd", type, size));
  EXPECT_TRUE(read->QueryValue(u"keep", type, size));
  EXPECT_FALSE(read->DeleteValue(u"keep"));  // opened read-only
  read.reset();
  key.reset();
  EXPECT_TRUE(registry.DeleteTree(RegRoot::CurrentUser, path));
}

}  // namespace
}  // namespace fl
